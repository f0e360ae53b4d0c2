/*
 * Runs the buffer-editing helpers of utils on short inputs written out by hand and compares the
 * whole result with the expected samples. Inputs go into WDL_TypedBuf through MakeBuf, and
 * ToVector turns real-valued results back into vectors, so that one comparison covers size and
 * content together. Where a helper fills a separate output, that buffer usually starts with stale
 * samples of another length, so a missing resize or a leftover value shows up. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/UtilsTestHelpers.h"
#include "utils/BufferEdit.h"

namespace {

using Values = std::vector<double>;

TEST(FillAllZero, ZeroesEverySampleAndKeepsSize) {
  WDL_TypedBuf<double> buf = MakeBuf({1.0, -2.0, 3.0});
  utils::FillAllZero(buf);
  EXPECT_EQ(ToVector(buf), Values({0.0, 0.0, 0.0}));

  WDL_TypedBuf<FftComplex> spectrum;
  spectrum.Add(FftComplex{1.0, -1.0});
  spectrum.Add(FftComplex{0.0, 2.0});
  utils::FillAllZeroComplex(spectrum);
  // An assertion, not an expectation: a helper that emptied the buffer would leave the loop below
  // with nothing to check, and the test would pass.
  ASSERT_EQ(spectrum.GetSize(), 2);
  for (const FftComplex& c : spectrum) {
    EXPECT_EQ(c.re, 0.0);
    EXPECT_EQ(c.im, 0.0);
  }
}

TEST(AppendValues, CopiesIntoEmptyAndAppendsOtherwise) {
  const struct {
    Values dst;
    Values src;
    Values expected;
  } cases[] = {
      {{}, {1.0, 2.0}, {1.0, 2.0}},
      {{1.0}, {2.0, 3.0}, {1.0, 2.0, 3.0}},
      {{1.0, 2.0}, {}, {1.0, 2.0}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.dst) + " + " + testing::PrintToString(c.src));
    WDL_TypedBuf<double> dst = MakeBuf(c.dst);
    utils::AppendValues(dst, MakeBuf(c.src));
    EXPECT_EQ(ToVector(dst), c.expected);
  }
}

// A count equal to or above the size empties the buffer, 0 leaves it as it is, and an empty buffer
// stays empty. Five samples with n 3 keep the last two, 4 and 5.
TEST(ConsumeLeft, RemovesFrontOrEmpties) {
  const struct {
    Values in;
    int n;
    Values expected;
  } cases[] = {
      {{1.0, 2.0, 3.0}, 3, {}},    {{1.0, 2.0, 3.0, 4.0, 5.0}, 3, {4.0, 5.0}},
      {{1.0, 2.0, 3.0}, 7, {}},    {{1.0, 2.0, 3.0}, 0, {1.0, 2.0, 3.0}},
      {{1.0, 2.0, 3.0}, 2, {3.0}}, {{}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in) + " n " + std::to_string(c.n));
    WDL_TypedBuf<double> buf = MakeBuf(c.in);
    utils::ConsumeLeft(buf, c.n);
    EXPECT_EQ(ToVector(buf), c.expected);
  }
}

// An odd size loses its middle sample too: 5 / 2 gives 2, so 1 and 2 stay, and a single sample
// leaves nothing.
TEST(TakeHalf, KeepsFirstHalfRoundedDown) {
  const struct {
    Values in;
    Values expected;
  } cases[] = {
      {{}, {}},
      {{1.0}, {}},
      {{1.0, 2.0}, {1.0}},
      {{1.0, 2.0, 3.0, 4.0, 5.0}, {1.0, 2.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    WDL_TypedBuf<double> buf = MakeBuf(c.in);
    utils::TakeHalf(buf);
    EXPECT_EQ(ToVector(buf), c.expected);
  }
}

// Shrinking keeps the old samples in the buffer's memory; growing again must not expose them.
TEST(ResizeFillZeros, NewSamplesAreZeroAfterShrink) {
  WDL_TypedBuf<double> buf = MakeBuf({1.0, 2.0, 3.0, 4.0});
  utils::ResizeFillZeros(buf, 2);
  EXPECT_EQ(ToVector(buf), Values({1.0, 2.0}));
  // Indices 2 and 3 held 3.0 and 4.0 before the shrink, so these are the places where old samples
  // could come back; index 4 is new.
  utils::ResizeFillZeros(buf, 5);
  EXPECT_EQ(ToVector(buf), Values({1.0, 2.0, 0.0, 0.0, 0.0}));
  utils::ResizeFillZeros(buf, 0);
  EXPECT_TRUE(buf.Empty());
}

TEST(MultValues, ScalesEverySample) {
  WDL_TypedBuf<double> buf = MakeBuf({1.0, -2.0, 0.5});
  utils::MultValues(buf, -4.0);
  EXPECT_EQ(ToVector(buf), Values({-4.0, 8.0, -2.0}));
}

// Only NaN and the infinities become 0; every finite value, the extremes, denormals and the
// sign of zero included, is copied bit for bit.
TEST(CopyFinite, ReplacesOnlyNonFiniteSamples) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
  // 17 samples leave one over after vector steps of 2, 4, 8 or 16, so a scalar tail is exercised
  // as well.
  const Values in = {1.0,  NAN, -INFINITY, INFINITY, kMax, -kMax, kDenormal, -0.0, -0.25,
                     -NAN, 3.0, 5.0,       7.0,      9.0,  11.0,  13.0,      15.0};
  WDL_TypedBuf<double> out = MakeBuf({42.0});
  utils::CopyFinite(out, in.data(), static_cast<int>(in.size()));
  ASSERT_EQ(out.GetSize(), static_cast<int>(in.size()));
  for (size_t i = 0; i < in.size(); ++i) {
    const double expected = std::isfinite(in[i]) ? in[i] : 0.0;
    // The equality below treats -0.0 and 0.0 as the same, so the sign is compared separately. It
    // also requires a replaced -NAN or -INFINITY to become positive zero.
    EXPECT_EQ(std::signbit(out[static_cast<int>(i)]), std::signbit(expected)) << i;
    EXPECT_EQ(out[static_cast<int>(i)], expected) << i;
  }
}

// Mid and side of two channels, a non-finite sample of either counted as 0 in both; a run
// longer than any vector width, so that the vector loop and its tail both meet them.
TEST(MixFinite, MixesWithEachNonFiniteSampleAsZero) {
  const Values a = {1.0, NAN, 2.0, INFINITY, -4.0, 0.5, 6.0, -INFINITY, 8.0, 1.0, 3.0, 5.0, 7.0};
  const Values b = {3.0, 1.0, NAN, 2.0, 4.0, -0.5, 2.0, 1.0, INFINITY, -1.0, 3.0, 1.0, -7.0};
  // The zero gain matters because 0 * NaN and 0 * infinity are NaN: a bad sample has to be
  // replaced before the multiplication, not hidden by its gain. With 0.5 and -0.5, index 1 gives
  // 0.5 * 0 - 0.5 * 1 = -0.5.
  const struct { double ga, gb; } gains[] = {{0.5, 0.5}, {0.5, -0.5}, {0.0, 1.0}};
  for (const auto& g : gains) {
    WDL_TypedBuf<double> out = MakeBuf({42.0});
    utils::MixFinite(out, a.data(), g.ga, b.data(), g.gb, static_cast<int>(a.size()));
    ASSERT_EQ(out.GetSize(), static_cast<int>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
      const double x = std::isfinite(a[i]) ? a[i] : 0.0;
      const double y = std::isfinite(b[i]) ? b[i] : 0.0;
      // Exact comparison works because these small inputs and gains make every product and sum
      // exact in binary.
      EXPECT_EQ(out[static_cast<int>(i)], g.ga * x + g.gb * y) << g.ga << ", " << g.gb << ": " << i;
    }
  }
}

// The result has twice the input's size and repeats the last sample at the fold, so 1, 2 becomes
// 1, 2, 2, 1. The eight stale samples outnumber the longest result, six, so the output must also
// shrink.
TEST(MirrorHalf, AppendsMirrorImage) {
  const struct {
    Values in;
    Values expected;
  } cases[] = {
      {{}, {}},
      {{7.0}, {7.0, 7.0}},
      {{1.0, 2.0}, {1.0, 2.0, 2.0, 1.0}},
      {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0, 3.0, 2.0, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    WDL_TypedBuf<double> out = MakeBuf({9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0});
    utils::MirrorHalf(out, MakeBuf(c.in));
    EXPECT_EQ(ToVector(out), c.expected);
  }
}

// The first input decides the output size: with it empty and the second filled, the result is
// empty. Only when both are empty does the output keep its previous samples.
TEST(StereoToMono, MeanCopyOrUnchanged) {
  const struct {
    const char* name;
    Values first;
    Values second;
    Values expected;
  } cases[] = {
      {"both", {1.0, -2.0, 3.0}, {3.0, 2.0, -3.0}, {2.0, 0.0, 0.0}},
      {"first only", {1.0, -2.0}, {}, {1.0, -2.0}},
      {"none leaves output", {}, {}, {9.0, 9.0, 9.0}},
      {"second only sizes to first", {}, {1.0, 2.0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WDL_TypedBuf<double> out = MakeBuf({9.0, 9.0, 9.0});
    utils::StereoToMono(out, MakeBuf(c.first), MakeBuf(c.second));
    EXPECT_EQ(ToVector(out), c.expected);
  }
}

TEST(StereoToMono, OutputMayBeFirstInput) {
  WDL_TypedBuf<double> buf = MakeBuf({1.0, 3.0});
  utils::StereoToMono(buf, buf, MakeBuf({3.0, 5.0}));
  EXPECT_EQ(ToVector(buf), Values({2.0, 4.0}));
  // With no second channel the first is copied, here onto itself, so the means from the call above
  // must survive.
  utils::StereoToMono(buf, buf, MakeBuf({}));
  EXPECT_EQ(ToVector(buf), Values({2.0, 4.0}));
}

TEST(ComplexToMagnPhase, MagnitudeAndPhasePerBin) {
  // The bins cover the phase's edge cases: a negative real part with a positive zero imaginary
  // part gives +pi, not -pi, and the zero bin gives phase 0.
  const FftComplex bins[] = {{3.0, 4.0}, {-1.0, 0.0}, {0.0, -2.0}, {0.0, 0.0}, {-1.0, -1.0}};
  const Values magns = {5.0, 1.0, 2.0, 0.0, std::sqrt(2.0)};
  const Values phases = {std::atan2(4.0, 3.0), std::numbers::pi, -std::numbers::pi / 2, 0.0,
                         -3.0 * std::numbers::pi / 4};
  WDL_TypedBuf<FftComplex> spectrum;
  spectrum.Set(bins, 5);

  // Outputs that start larger than the spectrum must come back with one value per bin.
  WDL_TypedBuf<double> outMagns = MakeBuf(Values(8, 9.0));
  WDL_TypedBuf<double> outPhases = MakeBuf(Values(8, 9.0));
  utils::ComplexToMagnPhase(outMagns, &outPhases, spectrum);
  ASSERT_EQ(outMagns.GetSize(), 5);
  ASSERT_EQ(outPhases.GetSize(), 5);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(outMagns[k], magns[static_cast<size_t>(k)], 1e-15);
    EXPECT_NEAR(outPhases[k], phases[static_cast<size_t>(k)], 1e-15);
  }

  WDL_TypedBuf<double> onlyMagns;
  utils::ComplexToMagnPhase(onlyMagns, nullptr, spectrum);
  EXPECT_EQ(ToVector(onlyMagns), ToVector(outMagns));

  // The buffer still holds five magnitudes from the previous call, so an empty spectrum has to
  // clear it.
  utils::ComplexToMagnPhase(onlyMagns, nullptr, WDL_TypedBuf<FftComplex>());
  EXPECT_TRUE(onlyMagns.Empty());
}

}  // namespace
