#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/UtilsTestHelpers.h"
#include "utils/Decimation.h"

namespace {

using Values = std::vector<double>;

struct DecimateCase {
  const char* name;
  Values in;
  double factor;
  Values expected;
};

using Decimator = std::function<void(WDL_TypedBuf<double>&, const WDL_TypedBuf<double>&, double)>;

void ExpectDecimates(const Decimator& decimate, const std::vector<DecimateCase>& cases) {
  for (const DecimateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A stale, larger output checks that the result is sized from the input alone.
    WDL_TypedBuf<double> out = MakeBuf(Values(16, 99.0));
    decimate(out, MakeBuf(c.in), c.factor);
    EXPECT_EQ(ToVector(out), c.expected);
  }
}

TEST(DecimateValuesMax, MaximumOfEachStretchNeverBelowFloor) {
  const double floor = -120.0;
  ExpectDecimates([floor](WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in,
                          double factor) { utils::DecimateValuesMax(out, in, factor, floor); },
                  {
                      {"quarter", {1, 5, 2, 3, 9, 0, 0, 4}, 0.25, {5, 9}},
                      {"below floor", {-200, -300, -150, -130}, 0.5, {-120, -120}},
                      {"floor per stretch", {-200, 7, -130, -300}, 0.5, {7, -120}},
                      {"odd size drops tail", {1, 2, 3, 4, 5, 6, 100}, 0.5, {2, 4, 6}},
                      {"one stretch", {3, 1, 8, 2, 0, 5, 4, 7}, 0.125, {8}},
                      {"single sample", {5}, 0.5, {}},
                      {"factor 1 copies unfloored", {3, -200, 2}, 1.0, {3, -200, 2}},
                      {"factor above 1 copies", {3, -1}, 2.0, {3, -1}},
                      {"factor 0", {1, 2, 3, 4}, 0.0, {}},
                  });
}

TEST(DecimateSamplesMaxAbs, LargestMagnitudeWithSign) {
  ExpectDecimates(utils::DecimateSamplesMaxAbs,
                  {
                      {"half", {1, -5, 2, 3}, 0.5, {-5, 3}},
                      {"quarter", {1, -2, 3, -4, 0, 0, 0.5, -0.25}, 0.25, {-4, 0.5}},
                      {"tie keeps earlier", {-2, 2}, 0.5, {-2}},
                      {"silence", {0, 0, 0, 0}, 0.5, {0, 0}},
                      {"odd size drops tail", {1, -2, -3, 4, 100}, 0.5, {-2, 4}},
                      {"single sample", {5}, 0.5, {}},
                      {"factor 1 copies", {1, -5, 2}, 1.0, {1, -5, 2}},
                  });
}

// Worked by hand: outputs follow the polarity of the previous output until the signal crosses
// zero, then switch between minimum and maximum. The extreme not written carries over into the
// next stretch: the last 3 of "carried maximum" is the second sample, the -5 of "carried minimum"
// the fifth.
TEST(DecimateSamplesMinMax, SwitchesPolarityAtZeroCrossings) {
  ExpectDecimates(utils::DecimateSamplesMinMax,
                  {
                      {"crossings", {1, 3, -2, -4, -1, -3, 2, 5}, 0.5, {1, -4, -4, 5}},
                      {"carried maximum", {1, 3, -2, -4, -1, -3, 2, 1}, 0.5, {1, -4, -4, 3}},
                      {"carried minimum", {1, 3, -2, -4, -5, 2, 3, -1}, 0.5, {1, -4, 3, -5}},
                      {"all positive", {1, 2, 3, 4, 5, 6}, 0.5, {1, 4, 6}},
                      {"all negative", {-1, -2, -3, -4, -5, -6}, 0.5, {-2, -4, -6}},
                      {"odd size drops tail", {1, 2, 3, 4, 9}, 0.5, {1, 4}},
                      {"single sample", {5}, 0.5, {}},
                      {"factor 1 copies", {1, -5, 2}, 1.0, {1, -5, 2}},
                  });
}

TEST(Decimators, EmptyInputLeavesOutputUntouched) {
  const Decimator decimators[] = {
      [](WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, double factor) {
        utils::DecimateValuesMax(out, in, factor, -120.0);
      },
      utils::DecimateSamplesMaxAbs,
      utils::DecimateSamplesMinMax,
  };
  for (const Decimator& decimate : decimators) {
    for (double factor : {0.25, 1.0}) {
      SCOPED_TRACE(factor);
      WDL_TypedBuf<double> out = MakeBuf({4, 2});
      decimate(out, WDL_TypedBuf<double>(), factor);
      EXPECT_EQ(ToVector(out), Values({4, 2}));
    }
  }
}

// On a ramp input[k] = k the interpolated value equals the fractional index it was read at,
// so the output must trace n * (lo * (hi / lo)^(i / n) - lo) / (hi - lo) wherever both
// neighbours exist, and stay 0 where the upper one would lie past the end. Reversed bounds
// reach that end.
struct RampCase {
  int n;
  double lo;
  double hi;
};

class ResampleLogScaleRamp : public testing::TestWithParam<RampCase> {};

TEST_P(ResampleLogScaleRamp, InterpolatesAtGeometricPositions) {
  const auto [n, lo, hi] = GetParam();
  WDL_TypedBuf<double> ramp(n);
  for (int k = 0; k < n; ++k) ramp[k] = k;

  WDL_TypedBuf<double> out;
  utils::ResampleLogScale(out, ramp, lo, hi);
  ASSERT_EQ(out.GetSize(), n);
  for (int i = 0; i < n; ++i) {
    const double e = n * (lo * std::pow(hi / lo, static_cast<double>(i) / n) - lo) / (hi - lo);
    SCOPED_TRACE(testing::Message() << "i " << i << " e " << e);
    if (e < n - 1)
      EXPECT_NEAR(out[i], e, 1e-9 * n);
    else
      EXPECT_EQ(out[i], 0.0);
  }
}

constexpr double kBinHz = 44100.0 / 2048.0;

INSTANTIATE_TEST_SUITE_P(Sizes, ResampleLogScaleRamp,
                         testing::Values(RampCase{2, kBinHz, 22050.0}, RampCase{3, kBinHz, 22050.0},
                                         RampCase{256, kBinHz, 22050.0},
                                         RampCase{1023, kBinHz, 22050.0},
                                         RampCase{1024, kBinHz, 22050.0},
                                         RampCase{64, 2000.0, 20.0}, RampCase{1, 2000.0, 20.0}));

TEST(ResampleLogScale, EmptyInputGivesEmptyOutput) {
  WDL_TypedBuf<double> out = MakeBuf({1, 2});
  utils::ResampleLogScale(out, WDL_TypedBuf<double>(), 20.0, 20000.0);
  EXPECT_TRUE(out.Empty());
}

// With a lower bound below 1 the first half of the axis maps before the first sample; those
// points must stay 0 instead of reading outside the input.
TEST(ResampleLogScale, PositionsBeforeInputStayZero) {
  const int n = 64;
  WDL_TypedBuf<double> ramp(n);
  for (int k = 0; k < n; ++k) ramp[k] = k + 1.0;
  WDL_TypedBuf<double> out;
  utils::ResampleLogScale(out, ramp, 0.5, 2.0);
  ASSERT_EQ(out.GetSize(), n);
  for (int i = 0; i < n / 2; ++i) EXPECT_EQ(out[i], 0.0) << "i " << i;
  for (int i = n / 2 + 1; i < n; ++i) {
    EXPECT_GE(out[i], 1.0) << "i " << i;
    EXPECT_LE(out[i], n) << "i " << i;
  }
}

TEST(LogScaleTable, SameResultAsResamplingDirectly) {
  const struct {
    int size;
    double minValue, maxValue;
  } cases[] = {{1024, 44100.0 / 2048, 22050.0},
               {1024, 23.4375, 48000.0},
               {2048, 21.5, 22050.0},
               {7, 1.0, 100.0},
               {1, 10.0, 20.0},
               {0, 1.0, 2.0}};
  utils::LogScaleTable table;
  for (const auto& c : cases) {
    WDL_TypedBuf<double> in(c.size);
    for (int i = 0; i < c.size; ++i) in[i] = std::sin(0.37 * i) + 2.0;
    table.Prepare(c.size, c.minValue, c.maxValue);
    for (int round = 0; round < 2; ++round) {  // prepared once, applied again
      WDL_TypedBuf<double> direct, cached;
      utils::ResampleLogScale(direct, in, c.minValue, c.maxValue);
      table.Apply(cached, in);
      ASSERT_EQ(cached.GetSize(), direct.GetSize());
      for (int i = 0; i < c.size; ++i) ASSERT_EQ(cached[i], direct[i]) << c.size << " " << i;
    }
  }
  // An input of another size than the prepared one is still resampled correctly.
  WDL_TypedBuf<double> in(16), direct, cached;
  for (int i = 0; i < 16; ++i) in[i] = i;
  table.Prepare(1024, 21.5, 22050.0);
  utils::ResampleLogScale(direct, in, 21.5, 22050.0);
  table.Apply(cached, in);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cached[i], direct[i]);
}

}  // namespace
