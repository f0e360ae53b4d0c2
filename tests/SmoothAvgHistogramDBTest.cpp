#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/UtilsTestHelpers.h"
#include "utils/Levels.h"
#include "utils/SmoothAvgHistogramDB.h"

namespace {

constexpr int kBins = 1024;

// The effect's configuration: 0.8 smoothing, default -60 (an amplitude of 60, sign ignored),
// -120 to 0 dB.
utils::SmoothAvgHistogramDB MakeEffectHistogram() {
  return utils::SmoothAvgHistogramDB(kBins, 0.8, -60.0, -120.0, 0.0);
}

void ExpectAllNear(const WDL_TypedBuf<double>& values, int size, double expected, double tol) {
  ASSERT_EQ(values.GetSize(), size);
  for (int i = 0; i < size; ++i) ASSERT_NEAR(values[i], expected, tol) << "bin " << i;
}

TEST(SmoothAvgHistogramDB, FreshHistogramReturnsDefaultAmplitude) {
  const utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  WDL_TypedBuf<double> out = MakeBuf({1.0, 2.0});
  histogram.GetValues(out);
  ExpectAllNear(out, kBins, 60.0, 1e-9);
}

// Repeated updates of 0.001 (-60 dB) from the default: the level moves 20 % of the remaining
// distance in dB per update.
TEST(SmoothAvgHistogramDB, SettlesTowardRepeatedLevel) {
  const struct {
    int updates;
    double expectedDB;
    double tolDB;
  } cases[] = {
      {1, 20.0 * std::log10(6.6454), 1e-3},  // normalised 1.29636 -> 1.13709
      {10, -49.7, 0.05},
      {30, -59.9, 0.05},
      {200, -60.0, 1e-6},
  };
  const WDL_TypedBuf<double> level = MakeBuf(std::vector<double>(kBins, 0.001));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.updates);
    utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
    for (int k = 0; k < c.updates; ++k) histogram.AddValues(level);
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    ASSERT_EQ(out.GetSize(), kBins);
    for (int i = 0; i < kBins; ++i)
      ASSERT_NEAR(20.0 * std::log10(out[i]), c.expectedDB, c.tolDB) << "bin " << i;
  }
}

TEST(SmoothAvgHistogramDB, OneUpdateBlendsNormalisedLevels) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  histogram.AddValues(MakeBuf(std::vector<double>(kBins, 0.001)));
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  const double norm = (20.0 * std::log10(out[0]) + 120.0) / 120.0;
  EXPECT_NEAR(norm, 0.2 * 0.5 + 0.8 * 1.29636, 1e-5);
  EXPECT_NEAR(norm, 1.13709, 1e-5);
}

// Bins are independent; silence counts as minDB and levels above maxDB are not clamped.
TEST(SmoothAvgHistogramDB, EachBinSmoothsItsOwnLevel) {
  utils::SmoothAvgHistogramDB histogram(4, 0.5, 1.0, -120.0, 0.0);
  histogram.AddValues(MakeBuf({0.0, 0.001, 1.0, -4.0}));
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  // Halfway in dB between 0 dB and each bin's level (-120, -60, 0, +12.04).
  const std::vector<double> expectedDB = {-60.0, -30.0, 0.0, 10.0 * std::log10(4.0)};
  ASSERT_EQ(out.GetSize(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(20.0 * std::log10(out[i]), expectedDB[static_cast<size_t>(i)], 1e-9) << i;
}

TEST(SmoothAvgHistogramDB, SmoothingCoefficientWeighsPreviousLevel) {
  const struct {
    double coeff;
    double expectedAmp;
  } cases[] = {
      {0.0, 0.001}, {1.0, 60.0}, {0.5, std::sqrt(60.0 * 0.001)},  // halfway in dB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coeff);
    utils::SmoothAvgHistogramDB histogram(3, c.coeff, 60.0, -120.0, 0.0);
    histogram.AddValues(MakeBuf({0.001, 0.001, 0.001}));
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    ExpectAllNear(out, 3, c.expectedAmp, c.expectedAmp * 1e-9);
  }
}

TEST(SmoothAvgHistogramDB, IgnoresBuffersOfWrongSize) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  for (int size : {0, 1, kBins / 2, kBins - 1, kBins + 1}) {
    SCOPED_TRACE(size);
    histogram.AddValues(MakeBuf(std::vector<double>(static_cast<size_t>(size), 0.001)));
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    ExpectAllNear(out, kBins, 60.0, 1e-9);
  }
}

TEST(SmoothAvgHistogramDB, EmptyHistogramStaysEmpty) {
  utils::SmoothAvgHistogramDB histogram(0, 0.8, -60.0, -120.0, 0.0);
  histogram.AddValues(WDL_TypedBuf<double>());
  WDL_TypedBuf<double> out = MakeBuf({1.0});
  histogram.GetValues(out);
  EXPECT_TRUE(out.Empty());
}

TEST(SmoothAvgHistogramDB, ResetRestoresDefault) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  const WDL_TypedBuf<double> silence(kBins);
  for (int k = 0; k < 5; ++k) histogram.AddValues(silence);
  histogram.Reset();
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  ExpectAllNear(out, kBins, 60.0, 1e-9);
}

TEST(SmoothAvgHistogramDB, RepeatedAndAlternatingSpectraFollowTheFormula) {
  // One spectrum smoothed in several times in a row, then another, then the first again: every
  // step is the plain update from the amplitudes given.
  const double a = 0.001, b = 0.25;
  const double sequence[] = {a, a, a, b, a, a, b, b, 0.0, a};
  utils::SmoothAvgHistogramDB histogram(4, 0.8, -60.0, -120.0, 0.0);
  double level = utils::AmpToDBNorm(-60.0, -120.0, 0.0);
  for (double amp : sequence) {
    WDL_TypedBuf<double> in(4);
    for (double& v : in) v = amp;
    histogram.AddValues(in);
    level = (1.0 - 0.8) * utils::AmpToDBNorm(amp, -120.0, 0.0) + 0.8 * level;
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    EXPECT_DOUBLE_EQ(out[3], utils::DBNormToAmp(level, -120.0, 0.0)) << amp;
  }
}

}  // namespace
