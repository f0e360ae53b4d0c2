/*
 * Checks the functions that build analysis and synthesis windows and those that measure and divide
 * out their overlap-add sum. The single-window tests compare samples with a local Hanning formula
 * or with exact constants. Two tables then drive the parameterised tests: one gives the
 * overlap-add constant expected of a window, with -1 where the shifted copies do not sum to a
 * constant, and the other gives the power and divisor expected of each window of a pair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "analysis/Windows.h"

namespace {

using analysis::WindowHanning;
using analysis::WindowHanningOverlap;
using analysis::WindowRectangular;

// Reference formula in its symmetric form: dividing by n - 1 puts a zero at both i = 0 and i = n -
// 1. It needs n of at least 2, since n = 1 would divide zero by zero.
double Hanning(int i, int n) {
  return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
}

TEST(MakeHanningWindow, SymmetricWithZeroEndsAndPeakJustBelowOne) {
  for (int n : {2, 3, 4, 5, 1023, 1024, 2048}) {
    SCOPED_TRACE(n);
    WDL_TypedBuf<double> w;
    analysis::MakeHanningWindow(n, w);
    ASSERT_EQ(w.GetSize(), n);
    // Exact, because cos(0) is exactly 1; the last sample goes through a rounded 2 * pi and is
    // compared within 1e-15.
    EXPECT_EQ(w[0], 0.0);
    EXPECT_NEAR(w[n - 1], 0.0, 1e-15);
    for (int i = 0; i < n; i++) EXPECT_NEAR(w[i], w[n - 1 - i], 1e-15) << i;
    // Only an odd length has a sample at the centre: for n = 5, i = 2 gives cos(pi) = -1 and so
    // 1.0.
    if (n % 2 == 1) {
      EXPECT_NEAR(w[n / 2], 1.0, 1e-15);
    }
  }
  WDL_TypedBuf<double> w;
  analysis::MakeHanningWindow(2048, w);
  // With 2048 samples the peak lies between 1023 and 1024. Both are half a step from it, which
  // gives about 1 - 5.9e-7: below 1 and above 0.999999.
  EXPECT_LT(w[1023], 1.0);
  EXPECT_GT(w[1023], 0.999999);
  EXPECT_EQ(w[1023], w[1024]);
  EXPECT_NEAR(w[512], 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 512 / 2047), 1e-15);
}

TEST(MakeHanningPowWindow, RaisesEverySample) {
  WDL_TypedBuf<double> w;
  analysis::MakeHanningPowWindow(2048, w, 0.5);
  for (int i : {1, 300, 1023, 2000}) EXPECT_DOUBLE_EQ(w[i], std::sqrt(Hanning(i, 2048))) << i;
}

TEST(MakeWindow, ResizingKeepsNoOldSamples) {
  WDL_TypedBuf<double> w;
  analysis::MakeConstantWindow(16, w, 3.0);
  // Shrinking from 16 to 8 must overwrite the 3.0 left by the first call.
  analysis::MakeConstantWindow(8, w, 0.5);
  ASSERT_EQ(w.GetSize(), 8);
  for (double x : w) EXPECT_EQ(x, 0.5);
  analysis::MakeHanningWindow(4, w);
  EXPECT_EQ(w.GetSize(), 4);
}

struct OverlapAddCase {
  std::string name;
  int n;
  double hanningPower;  // 0: constant window of 1.0
  int overlapping;
  double expected;
  // 0.0 asks for exact equality, as the rows for constant windows and for -1 do.
  double tolerance;
};

void PrintTo(const OverlapAddCase& c, std::ostream* os) {
  *os << c.name;
}

class OverlapAddConstant : public testing::TestWithParam<OverlapAddCase> {};

TEST_P(OverlapAddConstant, MatchesTheShiftedSum) {
  const OverlapAddCase& c = GetParam();
  WDL_TypedBuf<double> w;
  if (c.hanningPower == 0.0)
    analysis::MakeConstantWindow(c.n, w, 1.0);
  else
    analysis::MakeHanningPowWindow(c.n, w, c.hanningPower);
  EXPECT_NEAR(analysis::ComputeOverlapAddConstant(w, c.overlapping), c.expected, c.tolerance);
}

// The Hanning figures equal the window's sum over the hop: 2048 samples sum to 2047 / 2 = 1023.5,
// so a hop of 1024 gives 0.99951 and one of 512 gives 1.99902. For overlapping 3 the hop is 682,
// and 3 * 682 = 2046 leaves two samples where a fourth copy overlaps, hence 4.0.
INSTANTIATE_TEST_SUITE_P(
    Windows, OverlapAddConstant,
    testing::Values(OverlapAddCase{"Constant_ov4", 2048, 0.0, 4, 4.0, 0.0},
                    OverlapAddCase{"Constant_ov1", 2048, 0.0, 1, 1.0, 0.0},
                    OverlapAddCase{"Constant_ov3", 2048, 0.0, 3, 4.0, 0.0},
                    OverlapAddCase{"Hanning_ov2", 2048, 1.0, 2, 0.99951, 5e-6},
                    OverlapAddCase{"Hanning_ov1_NotConstant", 2048, 1.0, 1, -1.0, 0.0},
                    OverlapAddCase{"Hanning_ov4", 2048, 1.0, 4, 1.99902, 5e-6},
                    OverlapAddCase{"ShortHanning_ov2_NotConstant", 512, 1.0, 2, -1.0, 0.0},
                    // The hop truncates to 511: three shifted copies overlap.
                    OverlapAddCase{"OddHanning_ov2_NotConstant", 1023, 1.0, 2, -1.0, 0.0},
                    OverlapAddCase{"Hanning1024_ov2", 1024, 1.0, 2, 0.99902, 5e-6},
                    OverlapAddCase{"HanningSquared_ov4", 2048, 2.0, 4, 1.4993, 1e-4},
                    OverlapAddCase{"HanningSquared_ov2_NotConstant", 2048, 2.0, 2, -1.0, 0.0}),
    [](const auto& p) { return p.param.name; });

TEST(NormalizeOverlapAdd, DividesByTheConstantOrLeavesTheWindow) {
  WDL_TypedBuf<double> w;
  analysis::MakeConstantWindow(2048, w, 1.0);
  analysis::NormalizeOverlapAdd(w, 4);
  for (double x : w) ASSERT_EQ(x, 0.25);

  analysis::MakeHanningWindow(2048, w);
  // Without overlap a Hanning window has no constant sum, so it must come back undivided.
  analysis::NormalizeOverlapAdd(w, 1);
  EXPECT_DOUBLE_EQ(w[1023], Hanning(1023, 2048));

  analysis::MakeHanningWindow(2048, w);
  analysis::NormalizeOverlapAdd(w, 2);
  EXPECT_NEAR(w[1023], Hanning(1023, 2048) / 0.99951, 1e-5);
}

struct WindowPairCase {
  std::string name;
  int analysisMode;
  int synthesisMode;
  int overlapping;
  // Expected sample = hanning^power / divisor; power 0 means the constant 1.0.
  double analysisPower;
  double analysisDivisor;
  double synthesisPower;
  double synthesisDivisor;
};

void PrintTo(const WindowPairCase& c, std::ostream* os) {
  *os << c.name;
}

class MakeWindows : public testing::TestWithParam<WindowPairCase> {};

TEST_P(MakeWindows, BuildsThePairForTheModes) {
  const WindowPairCase& c = GetParam();
  constexpr int n = 2048;
  WDL_TypedBuf<double> analysisWindow;
  WDL_TypedBuf<double> synthesisWindow;
  analysis::MakeWindows(n, c.overlapping, c.analysisMode, c.synthesisMode, analysisWindow,
                        synthesisWindow);
  ASSERT_EQ(analysisWindow.GetSize(), n);
  ASSERT_EQ(synthesisWindow.GetSize(), n);
  auto expected = [](int i, double power, double divisor) {
    return (power == 0.0 ? 1.0 : std::pow(Hanning(i, n), power)) / divisor;
  };
  for (int i : {0, 1, 100, 512, 1023, 1500, 2047}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(analysisWindow[i], expected(i, c.analysisPower, c.analysisDivisor), 1e-4);
    EXPECT_NEAR(synthesisWindow[i], expected(i, c.synthesisPower, c.synthesisDivisor), 1e-4);
  }
}

// The divisor is the overlap-add constant of the two windows' product. With overlap 8 the powers 2
// + 2 give hanning^4, whose sum 35/128 * 2047 = 559.7 over a hop of 256 is 2.18643. The synthesis
// window takes it, except where only the analysis window is a Hanning.
INSTANTIATE_TEST_SUITE_P(
    Windows, MakeWindows,
    testing::Values(
        // This system's configuration: plain Hanning, no normalisation.
        WindowPairCase{"HanningOverlap_ov1", WindowHanningOverlap, WindowHanningOverlap, 1, 1, 1, 1,
                       1},
        WindowPairCase{"Rect_ov1", WindowRectangular, WindowRectangular, 1, 0, 1, 0, 1},
        WindowPairCase{"Rect_ov4", WindowRectangular, WindowRectangular, 4, 0, 1, 0, 4},
        WindowPairCase{"HanningOverlap_ov4", WindowHanningOverlap, WindowHanningOverlap, 4, 1, 1, 1,
                       1.4993},
        WindowPairCase{"HanningOverlap_ov2_SquareRoots", WindowHanningOverlap, WindowHanningOverlap,
                       2, 0.5, 1, 0.5, 0.99951},
        WindowPairCase{"Hanning_ov1", WindowHanning, WindowHanning, 1, 1, 1, 1, 1},
        // Hanning^2 does not sum to a constant at half overlap: left undivided.
        WindowPairCase{"Hanning_ov2_NotConstant", WindowHanning, WindowHanning, 2, 1, 1, 1, 1},
        // Hanning alone does not sum to a constant without overlap: left undivided.
        WindowPairCase{"HanningRect_ov1_NotConstant", WindowHanning, WindowRectangular, 1, 1, 1, 0,
                       1},
        WindowPairCase{"HanningRect_ov4", WindowHanning, WindowRectangular, 4, 1, 1.99902, 0, 1},
        WindowPairCase{"RectHanning_ov4", WindowRectangular, WindowHanning, 4, 0, 1, 1, 1.99902},
        // One mode 2 gives the Hanning of the other mode the overlap exponent too.
        WindowPairCase{"HanningAndOverlap_ov8", WindowHanning, WindowHanningOverlap, 8, 2, 1, 2,
                       2.18643},
        WindowPairCase{"UnknownModes_ov4_NoNormalisation", 7, 7, 4, 0, 1, 0, 1}),
    [](const auto& p) { return p.param.name; });

}  // namespace
