/*
 * Checks a graph control by writing curve data through its setters and reading back stored points,
 * styles, axes and copied scenes. A value is first turned into a height by the curve's scale, then
 * stored at the point its position t selects; an array of values is resampled, decimated and
 * floored before taking the same path. Stored points are therefore pixels, so the scale has to be
 * set before the values are written. Expected results are worked out in the tests from the input
 * values. Separate tests hold the effect mutex around calls, or count heap calls to show that
 * repeated work reuses its storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/WDL_Mutex.h"
#include "framework/plugin/IPlugBase.h"
#include "graph/GraphAxis.h"
#include "graph/GraphControl10.h"
#include "graph/GraphScene.h"
#include "tests/heap/HeapCalls.h"

namespace {

using graph::GraphControl10;
using graph::GraphCurve4;
using graph::kUndefinedValue;

// Both sizes are multiples of four, the step Resize cuts to, so resizing to this very size changes
// nothing.
constexpr int kWidth = 460;
constexpr int kHeight = 200;

// Gives four curves of 256 points each, so the valid curve indexes are 0 to 3 and point i sits at
// t = i / 255. Tests that pass a plug declare it before the graph, so that it is destroyed after
// it.
GraphControl10 MakeGraph(IPlugBase* plug = nullptr) {
  return GraphControl10(plug, IRECT(0, 0, kWidth, kHeight), 1, 4, 256, "font.ttf");
}

// Adds nothing to the base class; it gives a test an effect whose mutex can be locked.
class TestPlug : public IPlugBase {
 public:
  TestPlug() : IPlugBase(IPlugConfig{}) {}
};

// ---- Out-of-range curve indexes.

TEST(GraphControl10, SettersIgnoreCurvesOutsideTheGraph) {
  // With four curves, -1 is just below the range, 4 is the first index past it and 1000 is far
  // outside.
  for (int index : {-1, 4, 1000}) {
    // A new graph for each index keeps a stray write from one index from showing up under the
    // next.
    GraphControl10 graph = MakeGraph();
    graph.SetCurveDescription(index, "x", {1, 2, 3, 4});
    graph.SetCurveColor(index, 1, 2, 3);
    graph.SetCurveAlpha(index, 0.5);
    graph.SetCurveLineWidth(index, 3.0);
    graph.SetCurveFill(index, true, 0.5);
    graph.SetCurveFillAlpha(index, 0.5);
    graph.SetCurveYScale(index, true, -10.0, 10.0);
    graph.SetCurveSingleValueH(index, true);
    graph.SetCurveValuePoint(index, 0.0, 1.0);
    graph.SetCurveSingleValue(index, 1.0);
    graph.SetCurveValues(index, WDL_TypedBuf<double>(1024), 2048, 44100.0, 0.25, -120.0);

    EXPECT_EQ(graph.GetCurve(index), nullptr);
    // The four real curves must still have their initial state. A setter that clamped the index
    // instead of ignoring it, turning -1 into 0 or 4 into 3, would be caught here.
    for (int c = 0; c < graph.GetNumCurves(); ++c) {
      const GraphCurve4& curve = *graph.GetCurve(c);
      EXPECT_EQ(curve.GetDescription(), nullptr);
      EXPECT_FALSE(curve.GetStyle().fill);
      EXPECT_FALSE(curve.IsYScaleDB());
      EXPECT_FALSE(curve.GetStyle().singleValueH);
      EXPECT_EQ(curve.GetStyle().lineWidth, 1.0);
      for (int i = 0; i < curve.GetNumValues(); ++i) {
        EXPECT_EQ(curve.GetXValues()[i], 0.0);
        EXPECT_EQ(curve.GetYValues()[i], 0.0);
      }
    }
  }
}

TEST(GraphControl10, SetterChangesOnlyTheCurveItNames) {
  GraphControl10 graph = MakeGraph();
  graph.SetCurveColor(2, 200, 200, 255);
  graph.SetCurveFill(2, true, 0.25);
  // Curves 0, 1 and 3 must keep the defaults: no fill, fill origin 0 and a zero red channel.
  for (int c = 0; c < 4; ++c) {
    const GraphCurve4& curve = *graph.GetCurve(c);
    EXPECT_EQ(curve.GetStyle().fill, c == 2);
    EXPECT_EQ(curve.GetStyle().fillOriginY, c == 2 ? 0.25 : 0.0);
    EXPECT_EQ(curve.GetStyle().color[0], c == 2 ? 200.0f / 255.0f : 0.0f);
  }
}

// ---- Size.

struct ResizeCase {
  // The starting rectangle; its left and top must survive the resize.
  IRECT initial;
  // The size asked for, before it is cut to multiples of four.
  int width, height;
  IRECT expected;
};

class GraphControl10Resize : public testing::TestWithParam<ResizeCase> {};

TEST_P(GraphControl10Resize, CutsToMultiplesOfFour) {
  const ResizeCase c = GetParam();
  GraphControl10 graph(nullptr, c.initial, 1, 4, 256, "");
  // Construction alone requests no image resize, so the flag seen after Resize comes from that
  // call.
  EXPECT_FALSE(graph.IsImageResizePending());

  graph.Resize(c.width, c.height);
  EXPECT_EQ(graph.GetRECT(), c.expected);
  // The target rectangle has to follow the drawn one, or the two would cover different areas after
  // a resize.
  EXPECT_EQ(graph.GetTargetRECT(), c.expected);
  // Starting at -1 makes a GetSize that writes nothing fail, even in the case whose expected size
  // is 0 by 0.
  int w = -1, h = -1;
  graph.GetSize(w, h);
  EXPECT_EQ(w, c.expected.W());
  EXPECT_EQ(h, c.expected.H());
  EXPECT_TRUE(graph.IsImageResizePending());
  EXPECT_TRUE(graph.NeedsRedraw());
}

// Sizes are rounded down, never to the nearest: 463 by 207 becomes 460 by 204, and 3 becomes 0.
// With the origin at 12, 30 a request for 461 by 203 ends at 12 + 460 = 472 and 30 + 200 = 230.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphControl10Resize,
    testing::Values(ResizeCase{IRECT(0, 0, 464, 266), 461, 203, IRECT(0, 0, 460, 200)},
                    ResizeCase{IRECT(0, 0, 464, 266), 1040, 592, IRECT(0, 0, 1040, 592)},
                    ResizeCase{IRECT(0, 0, 464, 266), 463, 207, IRECT(0, 0, 460, 204)},
                    ResizeCase{IRECT(12, 30, 100, 100), 461, 203, IRECT(12, 30, 472, 230)},
                    ResizeCase{IRECT(0, 0, 464, 266), 3, 0, IRECT(0, 0, 0, 0)}));

// ---- Heights.

struct ConvertYCase {
  // Becomes part of the test's name, so it has to be unique and made of characters GoogleTest
  // accepts there.
  const char* name;
  bool dB;
  double yScaleFactor;
  double value;
  // Height above the bottom edge in pixels, so the top of the graph is kHeight.
  double expectedY;
};

class GraphControl10ConvertY : public testing::TestWithParam<ConvertYCase> {};

TEST_P(GraphControl10ConvertY, MapsValueToHeight) {
  const ConvertYCase c = GetParam();
  GraphControl10 graph = MakeGraph();
  // Every case uses the range -120 to 0; a dB curve takes amplitudes and converts them, a linear
  // one takes values already in the range's units.
  graph.SetCurveYScale(0, c.dB, -120.0, 0.0);
  graph.SetYScaleFactor(c.yScaleFactor);
  EXPECT_NEAR(graph.ConvertY(*graph.GetCurve(0), c.value, kHeight), c.expectedY, 1e-9);
}

// The height is (v + 120) / 120 times the scale factor times 200. Amplitude 0.001 is -60 dB,
// giving 0.5 and height 100; a linear -180 gives -0.5 and height -100. Amplitude 1e-17 would be
// -340 dB, but tiny signals go to the bottom edge instead. A negative amplitude has no logarithm
// and is used directly as the fraction. The undefined marker must come back unscaled, or later
// comparisons with it would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphControl10ConvertY,
    testing::Values(
        ConvertYCase{"DBZeroAtBottom", true, 1.0, 0.0, 0.0},
        ConvertYCase{"DBOneAtTop", true, 1.0, 1.0, kHeight},
        ConvertYCase{"DBMinus60AtHalf", true, 1.0, 0.001, kHeight / 2.0},
        ConvertYCase{"DBTwoAboveTop", true, 1.0, 2.0, kHeight*(1.0 + 6.020599913279624 / 120.0)},
        ConvertYCase{"DBBelowSignalThresholdAtBottom", true, 1.0, 1e-17, 0.0},
        ConvertYCase{"DBNegativeIsAFraction", true, 1.0, -0.5, -kHeight / 2.0},
        ConvertYCase{"LinearMinus60AtHalf", false, 1.0, -60.0, kHeight / 2.0},
        ConvertYCase{"LinearFloorAtBottom", false, 1.0, -120.0, 0.0},
        ConvertYCase{"LinearBelowRangeNotClamped", false, 1.0, -180.0, -kHeight / 2.0},
        ConvertYCase{"LinearAboveRangeNotClamped", false, 1.0, 60.0, kHeight * 1.5},
        ConvertYCase{"ScaleFactorApplies", false, 0.5, 0.0, kHeight / 2.0},
        ConvertYCase{"UndefinedStaysOnDB", true, 0.5, kUndefinedValue, kUndefinedValue},
        ConvertYCase{"UndefinedStaysOnLinear", false, 0.5, kUndefinedValue, kUndefinedValue}),
    [](const testing::TestParamInfo<ConvertYCase>& p) { return p.param.name; });

// ---- Single points.

TEST(GraphControl10, PointGoesToTTimesWidthAndConvertedHeight) {
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(3, false, -120.0, 0.0);
  // t = 100 / 255 selects point 100. Its x is 460 * 100 / 255, about 180.4, and its height is (-30
  // + 120) / 120 = 0.75 of 200, or 150.
  graph.SetCurveValuePoint(3, 100.0 / 255, -30.0);
  const GraphCurve4& curve = *graph.GetCurve(3);
  EXPECT_DOUBLE_EQ(curve.GetXValues()[100], kWidth * 100.0 / 255);
  EXPECT_DOUBLE_EQ(curve.GetYValues()[100], kHeight * 0.75);
}

TEST(GraphControl10, ReferenceLineAtHalfHeight) {
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(0, false, -120.0, 0.0);
  graph.SetCurveSingleValueH(0, true);
  // A single value is stored in point 0 at x = 0; -60 is the middle of the range, hence height
  // 100.
  graph.SetCurveSingleValue(0, -60.0);
  const GraphCurve4& curve = *graph.GetCurve(0);
  EXPECT_EQ(curve.GetXValues()[0], 0.0);
  EXPECT_EQ(curve.GetYValues()[0], kHeight / 2.0);
}

// The framework and the effect's reset call in with the effect mutex already held.
TEST(GraphControl10, PointWritesWorkWhileTheCallerHoldsTheEffectMutex) {
  TestPlug plug;
  GraphControl10 graph = MakeGraph(&plug);
  graph.SetCurveYScale(1, false, -120.0, 0.0);
  {
    // The setters run on the thread that already owns the mutex, so one that blocked on it would
    // hang the test here.
    WDL_MutexLock lock(&plug.GetMutex());
    graph.SetCurveSingleValue(1, 0.0);
    graph.SetCurveValues(1, WDL_TypedBuf<double>(1024), 2048, 44100.0, 0.25, -120.0);
  }
  // Zero is the top of the range, and a point that was not written would still read 0, so the full
  // height shows that the array reached the last point.
  EXPECT_EQ(graph.GetCurve(1)->GetYValues()[255], kHeight);
  EXPECT_TRUE(plug.GetMutex().TryEnter());
  // Balances the TryEnter above, so the mutex is not left entered when the plug is destroyed.
  plug.GetMutex().Leave();
}

// ---- Spectrum hand-off.

// Fractional input index that resampled value i of n reads at 44.1 kHz with a 2048 analysis.
double ResampledPosition(int i, int n) {
  // The lowest frequency is one bin's width, about 21.5 Hz, and the highest is half the sample
  // rate; their ratio is exactly 1024.
  const double xMin = 44100.0 / 2048;
  const double xMax = 22050.0;
  // Equal steps of i multiply the frequency by equal factors, from xMin at i = 0 towards xMax at i
  // = n.
  const double f = xMin * std::pow(xMax / xMin, static_cast<double>(i) / n);
  // Maps the frequency linearly back to an input index. For n = 1024 and i = 512 the frequency is
  // about 689 Hz, which reads near index 31: half the output comes from the lowest 3 percent of
  // the input.
  return n * (f - xMin) / (xMax - xMin);
}

class GraphControl10HandOff : public testing::TestWithParam<int> {};

// A falling ramp interpolates to a closed form, and its peak over each group of four is the
// group's first value, so every stored point can be predicted. With 2048 values two decimated
// values share each point and the later one must win.
TEST_P(GraphControl10HandOff, RampLandsOnPredictedPoints) {
  const int n = GetParam();
  // The ramp runs from 0 to just above -100, inside the range -120 to 0, so the floor never alters
  // a value and the closed form holds.
  const double slope = -100.0 / n;
  WDL_TypedBuf<double> values(n);
  for (int k = 0; k < n; ++k) values[k] = slope * k;

  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(3, false, -120.0, 0.0);
  graph.SetCurveValues(3, values, 2048, 44100.0, 0.25, -120.0);

  // The 0.25 passed to SetCurveValues keeps one value for each group of four.
  const int m = n / 4;
  // -1 marks a point that no decimated value reaches.
  std::vector<int> lastWriter(256, -1);
  // Repeats the truncation that picks a point from t and lets later values overwrite earlier ones.
  // For m = 512, j = 0, 1 and 2 give 0, 0.499 and 0.998, so point 0 ends up with value 2.
  for (int j = 0; j < m; ++j)
    lastWriter[static_cast<size_t>(255.0 * (static_cast<double>(j) / (m - 1)))] = j;

  const GraphCurve4& curve = *graph.GetCurve(3);
  for (int i = 0; i < 256; ++i) {
    const int j = lastWriter[static_cast<size_t>(i)];
    // Stops the test before j = -1 could be used to predict a position.
    ASSERT_GE(j, 0) << "point " << i << " not written";
    // Group j starts at resampled value 4 * j, the highest of its four because the ramp falls.
    const double value = slope * ResampledPosition(4 * j, n);
    EXPECT_NEAR(curve.GetXValues()[i], kWidth * static_cast<double>(j) / (m - 1), 1e-9)
        << "point " << i;
    EXPECT_NEAR(curve.GetYValues()[i], (value + 120.0) / 120.0 * kHeight, 1e-9) << "point " << i;
  }
}

// 1024 values give 256 decimated ones, one for each point; 2048 give 512, which makes points be
// written more than once.
INSTANTIATE_TEST_SUITE_P(Sizes, GraphControl10HandOff, testing::Values(1024, 2048));

// The two-step hand-off stores exactly the points of SetCurveValues, for each scale, size and
// count of values (2048 values put two decimated values on each point: the later must win).
TEST(GraphControl10, ComputedThenStoredPointsEqualTheDirectHandOff) {
  const struct {
    int curve;
    bool dB;
    int numValues;
    double sampleRate;
  } cases[] = {{1, true, 1024, 44100.0},
               {3, false, 1024, 96000.0},
               {2, true, 2048, 48000.0},
               {3, false, 3, 44100.0},
               {0, false, 0, 44100.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numValues);
    WDL_TypedBuf<double> values(c.numValues);
    // The dB input swings between about -140 and 100 dB and the linear one climbs from -100 to 29
    // before jumping back, so long inputs go beyond the range and both ways of storing must treat
    // that alike.
    for (int k = 0; k < c.numValues; ++k)
      values[k] = c.dB ? std::pow(10.0, -6.0 * std::sin(0.01 * k) - 1.0) : -100.0 + k % 130;
    TestPlug plug;
    GraphControl10 direct = MakeGraph(&plug);
    GraphControl10 twoSteps = MakeGraph(&plug);
    // The scale is not an argument of either hand-off; it belongs to the curve, so both graphs
    // need the same one before any points are computed.
    for (GraphControl10* g : {&direct, &twoSteps}) g->SetCurveYScale(c.curve, c.dB, -120.0, 0.0);
    direct.SetCurveValues(c.curve, values, 2048, c.sampleRate, 0.25, -120.0);
    GraphControl10::HandOffScratch scratch;
    WDL_TypedBuf<double> xs, ys;
    // The size is passed in here, whereas the direct call uses the graph's own; the two results
    // can match only because kWidth and kHeight are that size.
    twoSteps.ComputeCurvePoints(c.curve, values, 2048, c.sampleRate, 0.25, -120.0, kWidth, kHeight,
                                scratch, xs, ys);
    twoSteps.StoreCurvePoints(c.curve, xs, ys);
    const GraphCurve4& a = *direct.GetCurve(c.curve);
    const GraphCurve4& b = *twoSteps.GetCurve(c.curve);
    for (int i = 0; i < 256; ++i) {
      // Compared exactly, without a tolerance, so both paths must do the same arithmetic in the
      // same order. For 0 and 3 values neither path writes a point, and the initial zeros must
      // agree.
      ASSERT_EQ(a.GetXValues()[i], b.GetXValues()[i]) << i;
      ASSERT_EQ(a.GetYValues()[i], b.GetYValues()[i]) << i;
    }
  }
}

TEST(GraphControl10, HandOffOf1024ValuesSpacesPointsEvenly) {
  WDL_TypedBuf<double> values(1024);
  // A constant input is unchanged by interpolation and by taking peaks, which leaves only the
  // spacing and the scale to check; 0.001 is -60 dB, half the height.
  for (double& v : values) v = 0.001;
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(1, true, -120.0, 0.0);
  graph.SetCurveValues(1, values, 2048, 44100.0, 0.25, -120.0);

  const GraphCurve4& curve = *graph.GetCurve(1);
  for (int j = 0; j < 256; ++j) {
    EXPECT_DOUBLE_EQ(curve.GetXValues()[j], kWidth * j / 255.0) << "point " << j;
    EXPECT_NEAR(curve.GetYValues()[j], kHeight / 2.0, 1e-9) << "point " << j;
  }
}

TEST(GraphControl10, DifferenceBelowFloorLandsOnBottomEdge) {
  WDL_TypedBuf<double> values(1024);
  // ConvertY does not clamp linear values and would give (-300 + 120) / 120 * 200 = -300, so the
  // hand-off itself has to raise them to the floor first.
  for (double& v : values) v = -300.0;
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(3, false, -120.0, 0.0);
  graph.SetCurveValues(3, values, 2048, 44100.0, 0.25, -120.0);

  const GraphCurve4& curve = *graph.GetCurve(3);
  for (int j = 0; j < 256; ++j) {
    // A height of 0 is also what an unwritten point holds; the x positions show that the points
    // were really stored.
    EXPECT_DOUBLE_EQ(curve.GetXValues()[j], kWidth * j / 255.0) << "point " << j;
    EXPECT_EQ(curve.GetYValues()[j], 0.0) << "point " << j;
  }
}

// A peak is drawn at the warped position of its frequency,
// u(F) = ln(F' / xMin) / ln(xMax / xMin) with F' = xMin + F (xMax - xMin) / xMax.
// The peak is a triangle 16 bins wide: near the top of the axis the resampling steps over
// several bins at a time and would miss a single one.
TEST(GraphControl10, PeakIsDrawnAtItsFrequency) {
  const double xMin = 44100.0 / 2048;
  const double xMax = 22050.0;
  // At 44.1 kHz these bins lie near 108, 991, 2003, 9991 and 20004 Hz, spread over the whole axis.
  for (int bin : {5, 46, 93, 464, 929}) {
    WDL_TypedBuf<double> values(1024);
    // The triangle is 1 at the bin, loses 1/8 for each bin away and is 0 from eight bins on; for
    // bin 5 its lower side is cut off at index 0.
    for (int k = 0; k < 1024; ++k) values[k] = std::max(0.0, 1.0 - std::abs(k - bin) / 8.0);
    GraphControl10 graph = MakeGraph();
    graph.SetCurveYScale(1, true, -120.0, 0.0);
    graph.SetCurveValues(1, values, 2048, 44100.0, 0.25, -120.0);

    const GraphCurve4& curve = *graph.GetCurve(1);
    int peak = 0;
    // The strict comparison keeps the first of several equally high points.
    for (int j = 1; j < 256; ++j)
      if (curve.GetYValues()[j] > curve.GetYValues()[peak]) peak = j;
    const double f = bin * 44100.0 / 2048;
    // For bin 46, f is 990.5 Hz and F' about 1011 Hz, so u = ln(46.96) / ln(1024) = 0.555, or x
    // near 255 of 460.
    const double u = std::log((xMin + f * (xMax - xMin) / xMax) / xMin) / std::log(xMax / xMin);
    // The peak can sit only at a stored point, so the tolerance is one and a half point spacings.
    EXPECT_NEAR(curve.GetXValues()[peak] / kWidth, u, 1.5 / 255) << "bin " << bin;
  }
}

struct ShortHandOffCase {
  int numValues;
  // Indexes, in rising order, of the points expected to change.
  std::vector<int> writtenPoints;
};

class GraphControl10ShortHandOff : public testing::TestWithParam<ShortHandOffCase> {};

// Fewer than two decimated values have no positions along the curve.
TEST_P(GraphControl10ShortHandOff, WritesOnlyPositionedPoints) {
  const ShortHandOffCase c = GetParam();
  WDL_TypedBuf<double> values(c.numValues);
  // -30 is stored at height 150, which tells a written point from an untouched one at 0.
  for (double& v : values) v = -30.0;
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(3, false, -120.0, 0.0);
  graph.SetCurveValues(3, values, 2048, 44100.0, 0.25, -120.0);

  const GraphCurve4& curve = *graph.GetCurve(3);
  std::vector<int> written;
  for (int i = 0; i < 256; ++i)
    if (curve.GetYValues()[i] != 0.0) written.push_back(i);
  EXPECT_EQ(written, c.writtenPoints);
}

// 7 values leave one decimated value, for which j / (m - 1) would divide by zero. 8 leave two, at
// t = 0 and 1. 12 leave three, and the middle one at t = 0.5 gives 127.5, cut to point 127.
INSTANTIATE_TEST_SUITE_P(Cases, GraphControl10ShortHandOff,
                         testing::Values(ShortHandOffCase{0, {}}, ShortHandOffCase{3, {}},
                                         ShortHandOffCase{7, {}}, ShortHandOffCase{8, {0, 255}},
                                         ShortHandOffCase{12, {0, 127, 255}}));

TEST(GraphControl10, RepeatedHandOffDoesNotAllocate) {
  TestPlug plug;
  GraphControl10 graph = MakeGraph(&plug);
  graph.SetCurveYScale(1, true, -120.0, 0.0);
  WDL_TypedBuf<double> values(1024);
  for (int k = 0; k < 1024; ++k) values[k] = 1.0 / (k + 1);
  // This first call may allocate: it lets the working buffers grow to their size before counting
  // starts.
  graph.SetCurveValues(1, values, 2048, 44100.0, 0.25, -120.0);

  if (!heap::CountScope::Available()) GTEST_SKIP() << "the sanitizer keeps its own allocator";
  heap::CountScope heapCalls;
  // Changing the sample rate and back makes sure that whatever depends on the rate is also redone
  // in existing storage.
  graph.SetCurveValues(1, values, 2048, 48000.0, 0.25, -120.0);
  graph.SetCurveValues(1, values, 2048, 44100.0, 0.25, -120.0);
  // Counting ends before the checks, whose own strings may use the heap.
  heapCalls.Stop();
  EXPECT_EQ(heapCalls.Calls(), 0) << heapCalls.Summary();
}

// ---- The held curve.

struct HeldCase {
  const char* name;
  bool dB;
  double yScaleFactor;
  int width, height;  // the size the graph is resized to after the hold
};

class GraphControl10Held : public testing::TestWithParam<HeldCase> {};

// Points stored at the graph's first size are held, the graph resized: the scene places each
// held point at t times the new width and at its value's fraction of the range, of the scaled
// new height, computed here from the values written.
TEST_P(GraphControl10Held, PointsArePlacedForTheSizeAtTheCopy) {
  // The case's size is applied only after the points are stored and held, so heights computed for
  // 460 by 200 would be wrong in the scene.
  const HeldCase c = GetParam();
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(3, c.dB, -120.0, 0.0);
  graph.SetYScaleFactor(c.yScaleFactor);
  // Levels from -110 to -10 dB along the curve, written as the curve's units take them.
  const auto level = [](int i) { return -110.0 + 100.0 * i / 255.0; };
  for (int i = 0; i < 256; ++i) {
    // A dB curve takes amplitudes, so the level is converted first: -110 dB is written as about
    // 3.2e-6.
    const double v = c.dB ? std::pow(10.0, level(i) / 20.0) : level(i);
    graph.SetCurveValuePoint(3, i / 255.0, v);
  }
  graph.HoldCurve(3);
  EXPECT_TRUE(graph.HasHeldCurve());
  EXPECT_EQ(graph.GetHeldCurve(), 3);
  graph.Resize(c.width, c.height);
  // Resize may cut the size, so the expectations use the size the graph reports.
  int w = 0, h = 0;
  graph.GetSize(w, h);

  graph::GraphScene scene;
  graph.CopyScene(scene);
  ASSERT_TRUE(scene.hasHeldCurve);
  ASSERT_EQ(scene.heldCurve.xs.size(), 256u);
  ASSERT_EQ(scene.heldCurve.ys.size(), 256u);
  EXPECT_EQ(scene.curves.size(), 4u) << "not one of the curves";
  for (int i = 0; i < 256; ++i) {
    const size_t k = static_cast<size_t>(i);
    EXPECT_NEAR(scene.heldCurve.xs[k], w * (i / 255.0), 1e-9) << i;
    // For LinearToBig the first level, -110, gives 10 / 120 * 524 = 43.7 and the last, -10, gives
    // 480.3.
    EXPECT_NEAR(scene.heldCurve.ys[k], (level(i) + 120.0) / 120.0 * c.yScaleFactor * h, 1e-8) << i;
    // Positions are held as fractions of the width, which is what lets them be placed again at
    // another size.
    EXPECT_NEAR(graph.GetHeldPositions()[k], i / 255.0, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphControl10Held,
                         testing::Values(HeldCase{"LinearToBig", false, 1.0, 1040, 524},
                                         HeldCase{"LinearToMedium", false, 1.0, 752, 360},
                                         HeldCase{"LinearSameSize", false, 1.0, kWidth, kHeight},
                                         HeldCase{"DBToBig", true, 1.0, 1040, 524},
                                         HeldCase{"ScaledToSmaller", false, 0.5, 232, 100}),
                         [](const testing::TestParamInfo<HeldCase>& p) { return p.param.name; });

// The held points are a copy: later writes move the curve but not them; undefined points stay
// undefined; the held line is thinner and fainter than its curve, in its colour, without fill;
// a release drops it.
TEST(GraphControl10, TheHeldCurveIsACopyDrawnFaintAndThin) {
  GraphControl10 graph = MakeGraph();
  graph.SetCurveYScale(3, false, -120.0, 0.0);
  graph.SetCurveColor(3, 255, 200, 64);
  graph.SetCurveAlpha(3, 1.0);
  graph.SetCurveLineWidth(3, 2.0);
  // Fill is turned on here because a new curve has none; otherwise the check that the held line is
  // unfilled would prove nothing.
  graph.SetCurveFill(3, true, 0.0);
  for (int i = 0; i < 256; ++i) graph.SetCurveValuePoint(3, i / 255.0, -30.0);
  // Point 7 is overwritten with the marker before the hold; the loop after the hold gives the live
  // curve an ordinary value there again.
  graph.SetCurveValuePoint(3, 7 / 255.0, kUndefinedValue);
  graph.HoldCurve(3);
  for (int i = 0; i < 256; ++i) graph.SetCurveValuePoint(3, i / 255.0, -90.0);

  graph::GraphScene scene;
  graph.CopyScene(scene);
  ASSERT_TRUE(scene.hasHeldCurve);
  for (size_t i = 0; i < 256; ++i) {
    if (i == 7) continue;
    // The held -30 stays at 90 / 120 of the height, or 150, while the live curve has moved to -90,
    // or 50.
    EXPECT_DOUBLE_EQ(scene.heldCurve.ys[i], kHeight * 0.75) << i;
    EXPECT_DOUBLE_EQ(scene.curves[3].ys[i], kHeight * 0.25) << i;
  }
  EXPECT_EQ(scene.heldCurve.ys[7], kUndefinedValue);
  const graph::GraphCurveStyle& held = scene.heldCurve.style;
  const graph::GraphCurveStyle& live = scene.curves[3].style;
  EXPECT_EQ(held.color, live.color);
  EXPECT_LT(held.alpha, live.alpha);
  // Fainter must not mean invisible, so alpha, and likewise the line width below, has to stay
  // above zero.
  EXPECT_GT(held.alpha, 0.0);
  EXPECT_LT(held.lineWidth, live.lineWidth);
  EXPECT_GT(held.lineWidth, 0.0);
  EXPECT_FALSE(held.fill);
  EXPECT_FALSE(scene.heldCurve.hasDescription) << "no legend row";

  graph.ReleaseHeldCurve();
  EXPECT_FALSE(graph.HasHeldCurve());
  EXPECT_EQ(graph.GetHeldCurve(), -1);
  // The scene still contains the held points of the previous copy, so CopyScene must clear them
  // and not merely skip them.
  graph.CopyScene(scene);
  EXPECT_FALSE(scene.hasHeldCurve);
  EXPECT_TRUE(scene.heldCurve.xs.empty());
}

TEST(GraphControl10, HoldingACurveOutsideTheGraphHoldsNothing) {
  for (int index : {-1, 4}) {
    GraphControl10 graph = MakeGraph();
    graph.HoldCurve(index);
    EXPECT_FALSE(graph.HasHeldCurve()) << index;
    EXPECT_TRUE(graph.GetHeldPositions().empty());
  }
}

// The first hold already finds its storage: holding, releasing and holding again make no heap
// call.
TEST(GraphControl10, HoldingMakesNoHeapCall) {
  TestPlug plug;
  GraphControl10 graph = MakeGraph(&plug);
  graph.SetCurveYScale(3, false, -120.0, 0.0);
  for (int i = 0; i < 256; ++i) graph.SetCurveValuePoint(3, i / 255.0, -40.0 - i * 0.1);
  if (!heap::CountScope::Available()) GTEST_SKIP() << "the sanitizer keeps its own allocator";
  // Counting starts before the first hold, with no warm-up call, so the storage must exist from
  // the time the graph is built or its points are set.
  heap::CountScope heapCalls;
  {
    WDL_MutexLock lock(&plug.GetMutex());
    graph.HoldCurve(3);
    graph.ReleaseHeldCurve();
    graph.HoldCurve(3);
  }
  heapCalls.Stop();
  EXPECT_EQ(heapCalls.Calls(), 0) << heapCalls.Summary();
  EXPECT_TRUE(graph.HasHeldCurve());
}

// The readout is formatted into the scene in place: moving the pointer and copying the scene
// again make no heap call.
TEST(GraphControl10, ReadoutCopiesDoNotAllocate) {
  TestPlug plug;
  GraphControl10 graph = MakeGraph(&plug);
  graph.SetCurveYScale(1, true, -120.0, 0.0);
  graph.SetReadoutCurves(1, 2, 3, -60.0);
  graph.SetXScale(44100.0 / 2048.0, 22050.0);
  WDL_TypedBuf<double> values(1024);
  for (int k = 0; k < 1024; ++k) values[k] = 1.0 / (k + 1);
  for (int curve = 1; curve <= 3; ++curve)
    graph.SetCurveValues(curve, values, 2048, 44100.0, 0.25, -120.0);
  graph::GraphScene scene;
  // The first copy with a visible readout may allocate; it brings the scene's storage to its full
  // size before counting.
  graph.OnMouseOver(10, 10, 0);
  {
    WDL_MutexLock lock(&plug.GetMutex());
    graph.CopyScene(scene);
  }
  ASSERT_TRUE(scene.readout.shown);

  if (!heap::CountScope::Available()) GTEST_SKIP() << "the sanitizer keeps its own allocator";
  heap::CountScope heapCalls;
  // Each step moves the pointer seven pixels, so the readout is formatted again for a new place.
  for (int x = 0; x < kWidth; x += 7) {
    graph.OnMouseOver(x, 100, 0);
    // Taken after OnMouseOver, which is called without the mutex, and released at the end of each
    // pass.
    WDL_MutexLock lock(&plug.GetMutex());
    graph.SetCursorFrequency(100.0 + x);
    graph.CopyScene(scene);
  }
  graph.OnMouseOut();
  heapCalls.Stop();
  EXPECT_EQ(heapCalls.Calls(), 0) << heapCalls.Summary();
  // The pointer left only after the last copy, and the scene does not change until it is copied
  // again.
  EXPECT_TRUE(scene.readout.shown);
}

// ---- Axes.

TEST(GraphControl10, VerticalAxisFollowsCurveZeroScale) {
  GraphControl10 graph = MakeGraph();
  // Must come before AddVAxis, which places the entries by the scale curve 0 has at that moment.
  graph.SetCurveYScale(0, false, -120.0, 0.0);
  graph.AddVAxis(graph::kLevelAxisEntries, graph::kLevelAxisCount, graph::kAxisLineColor,
                 graph::kAxisLabelColor, 0.0, 4.0, 1.0);

  const graph::GraphAxis* axis = graph.GetVAxis();
  ASSERT_NE(axis, nullptr);
  const std::vector<std::string> labels = {"", "100dB", "80dB", "60dB", "40dB", "20dB", "0 dB"};
  ASSERT_EQ(axis->data.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    // The entries are 20 dB apart on a range of 120, so -100 dB lies at 20 / 120 = 1/6.
    EXPECT_NEAR(axis->data[i].position, i / 6.0, 1e-12) << "entry " << i;
    EXPECT_EQ(axis->data[i].label, labels[i]) << "entry " << i;
  }
  EXPECT_EQ(axis->lineColor, (std::array<int, 4>{48, 48, 48, 255}));
  EXPECT_EQ(axis->labelColor, (std::array<int, 4>{170, 170, 170, 255}));
  EXPECT_EQ(axis->offsetX, 4.0);
}

TEST(GraphControl10, VerticalAxisWithoutCurvesUsesMinus40To40) {
  // With zero curves there is no scale to take, so an entry's position is (v + 40) / 80, which may
  // fall outside 0 to 1: -120 gives -1.
  GraphControl10 graph(nullptr, IRECT(0, 0, kWidth, kHeight), 1, 0, 256, "");
  graph.AddVAxis(graph::kLevelAxisEntries, graph::kLevelAxisCount, graph::kAxisLineColor,
                 graph::kAxisLabelColor, 0.0, 4.0, 1.0);
  const graph::GraphAxis* axis = graph.GetVAxis();
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->data.size(), 7u);
  EXPECT_DOUBLE_EQ(axis->data[0].position, -1.0);  // -120 dB
  EXPECT_DOUBLE_EQ(axis->data[4].position, 0.0);   // -40 dB
  EXPECT_DOUBLE_EQ(axis->data[6].position, 0.5);   // 0 dB
}

TEST(GraphControl10, AxisValueTextParsesLikeADecimalNumber) {
  const graph::AxisTextEntry entries[] = {
      {"abc", "a"}, {"", "b"},    {nullptr, nullptr}, {"-60.0dB", "c"},
      {" 40", "d"}, {"+20", "e"}, {"1e1", "f"},
  };
  // Text without a leading number, empty text and null count as 0; a leading space or plus sign,
  // an exponent and a trailing unit are accepted.
  const std::vector<double> expected = {0.0, 0.0, 0.0, -60.0, 40.0, 20.0, 10.0};
  GraphControl10 graph = MakeGraph();
  // On the range 0 to 1 an entry's position equals its parsed number.
  graph.SetCurveYScale(0, false, 0.0, 1.0);
  graph.AddVAxis(entries, 7, graph::kAxisLineColor, graph::kAxisLabelColor, 0.0, 0.0, 1.0);
  const graph::GraphAxis* axis = graph.GetVAxis();
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->data.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_DOUBLE_EQ(axis->data[i].position, expected[i]) << "entry " << i;
  // A null label has to become an empty string; building a std::string from a null pointer is
  // undefined.
  EXPECT_EQ(axis->data[2].label, "");
}

TEST(GraphControl10, HorizontalAxisDividesByTheCurrentXMax) {
  GraphControl10 graph = MakeGraph();
  const graph::AxisTextEntry entries[] = {{"1000.0", "1KHz"}, {"24000.0", ""}};
  graph.SetXScale(10.0, 48000.0);
  graph.AddHAxis(entries, 2, graph::kAxisLineColor, graph::kAxisLabelColor, 0.25, 2.0);
  const graph::GraphAxis* axis = graph.GetHAxis();
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->data.size(), 2u);
  // Plain division by the maximum: the minimum of 10 is not subtracted, which would give 990 /
  // 47990 instead.
  EXPECT_DOUBLE_EQ(axis->data[0].position, 1000.0 / 48000.0);
  EXPECT_DOUBLE_EQ(axis->data[1].position, 0.5);
  EXPECT_EQ(axis->data[0].label, "1KHz");
  EXPECT_EQ(axis->labelYFactor, 0.25);
  EXPECT_EQ(axis->fontScale, 2.0);

  graph.RemoveHAxis();
  EXPECT_EQ(graph.GetHAxis(), nullptr);
}

}  // namespace
