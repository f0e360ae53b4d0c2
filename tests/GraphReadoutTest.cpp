// The readout under the cursor: which point it reads, its numbers against the display's point
// values, where its box goes, and how it looks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "editor/EditorLayout.h"
#include "effect/Duoscope.h"
#include "graph/GraphControl10.h"
#include "graph/GraphRenderer.h"
#include "tests/GLTestHelpers.h"
#include "tests/GoldenPicture.h"
#include "utils/Levels.h"

namespace {

using gltest::Picture;
using graph::GraphReadout;
using graph::GraphRenderer;

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The scene of the graph's golden picture: falling spectra with a ripple on the signal.
void FillCurves(graph::GraphControl10* graph) {
  WDL_TypedBuf<double> signal(1024), sc(1024), diff(1024);
  for (int k = 0; k < 1024; ++k) {
    const double dB = -30.0 - 50.0 * k / 1024.0 + 12.0 * std::sin(k * 0.05);
    const double scDB = -40.0 - 45.0 * k / 1024.0;
    signal[k] = std::exp(dB * utils::kDBToAmp);
    sc[k] = std::exp(scDB * utils::kDBToAmp);
    diff[k] = (dB - scDB) * 0.5 - 60.0;
  }
  graph->SetCurveValues(analysis::kSignalCurve, signal, 2048, 44100.0, 0.25, -120.0);
  graph->SetCurveValues(analysis::kScCurve, sc, 2048, 44100.0, 0.25, -120.0);
  graph->SetCurveValues(analysis::kDiffCurve, diff, 2048, 44100.0, 0.25, -120.0);
}

struct PointValues {
  std::vector<double> hz, signal, sc, diff;
};

PointValues ReadPointValues(effect::Duoscope& fx) {
  const int n = fx.GetGraph()->GetNumValues();
  PointValues v;
  v.hz.resize(static_cast<size_t>(n));
  v.signal.resize(v.hz.size());
  v.sc.resize(v.hz.size());
  v.diff.resize(v.hz.size());
  std::vector<double> hz(v.hz.size());
  EXPECT_TRUE(fx.GetDisplayPointValues(analysis::kSignalCurve, v.hz.data(), v.signal.data(), n));
  EXPECT_TRUE(fx.GetDisplayPointValues(analysis::kScCurve, hz.data(), v.sc.data(), n));
  EXPECT_TRUE(fx.GetDisplayPointValues(analysis::kDiffCurve, hz.data(), v.diff.data(), n));
  return v;
}

GraphReadout Readout(effect::Duoscope& fx) {
  GraphReadout r;
  WDL_MutexLock lock(&fx.GetMutex());
  fx.GetGraph()->ComputeReadout(r);
  return r;
}

// The pointer at each column reads the point whose column is nearest, and the point's numbers
// are the display's, to the bit.
TEST(GraphReadout, ThePointerReadsTheNearestPointsValues) {
  effect::Duoscope fx;
  graph::GraphControl10* graph = fx.GetGraph();
  FillCurves(graph);
  const PointValues values = ReadPointValues(fx);
  const WDL_TypedBuf<double>& xs = graph->GetCurve(analysis::kSignalCurve)->GetXValues();
  int width = 0, height = 0;
  graph->GetSize(width, height);
  for (int x : {0, 1, 57, 200, 231, 400, width - 1}) {
    SCOPED_TRACE(x);
    graph->OnMouseOver(x, 40, 0);
    const GraphReadout r = Readout(fx);
    ASSERT_TRUE(r.shown);
    const size_t i = static_cast<size_t>(r.index);
    ASSERT_LT(i, values.hz.size());
    // Neither neighbour is nearer.
    if (i > 0) {
      EXPECT_LE(std::fabs(xs[r.index] - x), std::fabs(xs[r.index - 1] - x));
    }
    if (i + 1 < values.hz.size()) {
      EXPECT_LE(std::fabs(xs[r.index] - x), std::fabs(xs[r.index + 1] - x));
    }
    EXPECT_EQ(r.x, xs[r.index]);
    EXPECT_EQ(r.hz, values.hz[i]);
    EXPECT_EQ(r.signalDb, values.signal[i]);
    EXPECT_EQ(r.scDb, values.sc[i]);
    EXPECT_EQ(r.diffDb, values.diff[i]);
    EXPECT_DOUBLE_EQ(r.pointerY, height - 40.0);
  }
  graph->OnMouseOut();
  EXPECT_FALSE(Readout(fx).shown);
}

// A frequency cursor reads the point around it; the pointer takes precedence while over the
// graph, and leaving gives the frequency's readout back.
TEST(GraphReadout, AFrequencyCursorShowsWhileThePointerIsAway) {
  effect::Duoscope fx;
  graph::GraphControl10* graph = fx.GetGraph();
  FillCurves(graph);
  const PointValues values = ReadPointValues(fx);
  for (double hz : {50.0, 440.0, 1000.0, 9000.0}) {
    SCOPED_TRACE(hz);
    {
      WDL_MutexLock lock(&fx.GetMutex());
      graph->SetCursorFrequency(hz);
    }
    const GraphReadout r = Readout(fx);
    ASSERT_TRUE(r.shown);
    const size_t i = static_cast<size_t>(r.index);
    ASSERT_GT(i, 0u);
    ASSERT_LT(i + 1, values.hz.size());
    EXPECT_LT(values.hz[i - 1], hz);
    EXPECT_GT(values.hz[i + 1], hz);
    EXPECT_LT(r.pointerY, 0.0);
  }
  graph->OnMouseOver(10, 10, 0);
  EXPECT_LT(Readout(fx).hz, 100.0);
  graph->OnMouseOut();
  EXPECT_GT(Readout(fx).hz, 8000.0);
  for (double none : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    WDL_MutexLock lock(&fx.GetMutex());
    graph->SetCursorFrequency(9000.0);
    graph->SetCursorFrequency(none);
    EXPECT_FALSE(Readout(fx).shown) << none;
  }
}

// The note of a frequency by search over the scale's frequencies: its name and the cents.
std::string NoteOf(double hz, int* cents) {
  const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  int best = 0;
  double bestCents = 1e9;
  for (int m = 0; m < 128; ++m) {
    const double c = 1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (m - 69) / 12.0)));
    if (std::fabs(c) < std::fabs(bestCents)) {
      best = m;
      bestCents = c;
    }
  }
  *cents = static_cast<int>(std::lround(bestCents));
  return names[best % 12] + std::to_string(best / 12 - 1);
}

TEST(GraphReadout, LinesShowTheRoundedNumbers) {
  effect::Duoscope fx;
  graph::GraphControl10* graph = fx.GetGraph();
  FillCurves(graph);
  {
    WDL_MutexLock lock(&fx.GetMutex());
    graph->SetCursorFrequency(1500.0);
  }
  const GraphReadout r = Readout(fx);
  ASSERT_TRUE(r.shown);
  int cents = 0;
  const std::string note = NoteOf(r.hz, &cents);
  char expected[4][64];
  std::snprintf(expected[0], sizeof expected[0], "%.2f kHz  %s %+d c", r.hz / 1000.0, note.c_str(),
                cents);
  std::snprintf(expected[1], sizeof expected[1], "signal  %.1f dB", r.signalDb);
  std::snprintf(expected[2], sizeof expected[2], "sc signal  %.1f dB", r.scDb);
  std::snprintf(expected[3], sizeof expected[3], "diff  %+.1f dB", r.diffDb);
  for (int line = 0; line < 4; ++line)
    EXPECT_STREQ(r.lines[static_cast<size_t>(line)].data(), expected[line]);
  EXPECT_EQ(std::string(r.note.data()), note);
  EXPECT_GT(r.diffDb, 0.0);  // the signal lies above the side-chain there
}

// The graph at each editor size, and cursors at its edges and corners: the box lies inside the
// graph, and beside the cursor line, never over it.
TEST(GraphReadout, TheBoxStaysInsideTheGraph) {
  for (const editor::EditorSize& size : editor::kSizes) {
    // The graph grows with the editor from 464 x 200 at the smallest size.
    const double w = 464 + (size.width - editor::kSizes[0].width);
    const double h = 200 + (size.height - editor::kSizes[0].height);
    for (double x : {0.0, 2.0, 0.5 * w, w - 160.0, w - 2.0, w}) {
      for (double y : {-1.0, 0.0, 3.0, 0.5 * h, h - 3.0, h}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << " at " << x << ", " << y);
        GraphReadout r;
        r.shown = true;
        r.x = x;
        r.pointerY = y;
        const GraphRenderer::ReadoutBox box = GraphRenderer::PlaceReadoutBox(r, w, h);
        EXPECT_GE(box.x, 0.0);
        EXPECT_LE(box.x + box.width, w);
        EXPECT_GE(box.y, 0.0);
        EXPECT_LE(box.y + box.height, h);
        EXPECT_TRUE(box.x + box.width <= x || box.x >= x);
        // Beside the cursor on the right unless that leaves the graph.
        if (x + GraphRenderer::kReadoutGap + box.width <= w) {
          EXPECT_GT(box.x, x);
        }
        if (y >= 0.0) {
          EXPECT_LE(box.y, y);
          EXPECT_GE(box.y + box.height, y);
        }
      }
    }
  }
}

class GraphReadoutPicture : public gltest::GLTest {
 protected:
  void SetUp() override {
    gltest::GLTest::SetUp();
    LICE_GL_SysBitmap::SetBGRAUploads(true);
    fx = std::make_unique<effect::Duoscope>();
    graph = fx->GetGraph();
    ASSERT_NE(graph, nullptr);
    graph->SetFontPath(kFont);
    FillCurves(graph);
  }
  void TearDown() override {
    if (graph != nullptr) graph->GLReset();
    gltest::GLTest::TearDown();
  }
  Picture Render() {
    LICE_GL_SysBitmap* image = graph->GLDraw(true);
    EXPECT_NE(image, nullptr);
    return image ? gltest::ReadPicture(*image) : Picture{};
  }

  std::unique_ptr<effect::Duoscope> fx;
  graph::GraphControl10* graph = nullptr;
};

int DifferingPixels(const Picture& a, const Picture& b) {
  int n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (gltest::MaxChannelDifference(a.At(x, y), b.At(x, y)) > 0) ++n;
  return n;
}

// The readout near the right edge, its box flipped to the cursor's left; leaving the graph
// gives the picture without it back.
TEST_F(GraphReadoutPicture, MatchesTheGoldenPicture) {
  const Picture plain = Render();
  graph->OnMouseOver(400, 60, 0);
  const Picture shown = Render();
  ASSERT_EQ(shown.w, plain.w);
  EXPECT_GT(DifferingPixels(shown, plain), 1000);
  gltest::ExpectMatchesGolden(shown, "graph-readout.png");
  graph->OnMouseOut();
  EXPECT_EQ(DifferingPixels(Render(), plain), 0);
}

// The memory side draws the same readout as the GL image.
TEST_F(GraphReadoutPicture, TheMemorySideDrawsItToo) {
  graph->OnMouseOver(120, 150, 0);
  const Picture gl = Render();
  std::vector<LICE_pixel> pixels(static_cast<size_t>(gl.w * gl.h));
  const LICE_WrapperBitmap picture{pixels.data(), gl.w, gl.h, gl.w};
  ASSERT_TRUE(graph->DrawInMemory(picture, true).HasArea());
  int differing = 0;
  for (int y = 0; y < gl.h; ++y)
    for (int x = 0; x < gl.w; ++x)
      if (gltest::MaxChannelDifference(
              gl.At(x, y), gltest::FromArgb(pixels[static_cast<size_t>(y * gl.w + x)])) > 24)
        ++differing;
  EXPECT_LT(differing, gl.w * gl.h / 200);
}

}  // namespace
