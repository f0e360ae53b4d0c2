/*
 * Checks the conversions between amplitude, decibels and unit-range positions against values
 * worked out beforehand or by the plain formula. Table rows hold an input, its range and the
 * wanted result. Each pair of opposite conversions is also run one after the other, which must
 * give the input back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "utils/Levels.h"

namespace {

struct ClipCase {
  double amp;
  double floorDB;
  double expected;
};

// Two rules give the floor: an amplitude at or below 1e-8, whatever the floor, and a level under
// the floor. So 0.001, which is -60 dB, comes back as -40 when that is the floor.
TEST(AmpToDBClip, ConvertsAboveThresholdAndFloorsTheRest) {
  const ClipCase cases[] = {
      {1.0, -120.0, 0.0},
      {1e-9, -120.0, -120.0},
      {1e-5, -120.0, -100.0},
      {-0.5, -120.0, 20.0 * std::log10(0.5)},  // sign ignored
      {0.001, -40.0, -40.0},                   // level below the floor
      {1e-8, -200.0, -200.0},                  // at the threshold: floored, not -160
      {2e-8, -200.0, 20.0 * std::log10(2e-8)},
      {0.0, -120.0, -120.0},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "amp " << c.amp << " floor " << c.floorDB);
    EXPECT_NEAR(utils::AmpToDBClip(c.amp, c.floorDB), c.expected, 1e-9);
  }
}

struct NormCase {
  double amp;
  double minDB;
  double maxDB;
  double expected;
};

// The result is (dB - minDB) / (maxDB - minDB): amplitude 1 is 0 dB, which in -60..20 gives 60 /
// 80 = 0.75. Under the threshold of 1e-16 it is 0 instead: 1e-17, at -340 dB, would otherwise give
// 0.15.
TEST(AmpToDBNorm, MapsRangeOntoUnitWithoutClamping) {
  const NormCase cases[] = {
      {0.001, -120.0, 0.0, 0.5},
      {0.0, -120.0, 0.0, 0.0},
      {2.0, -120.0, 0.0, (20.0 * std::log10(2.0) + 120.0) / 120.0},     // about 1.05
      {-60.0, -120.0, 0.0, (20.0 * std::log10(60.0) + 120.0) / 120.0},  // about 1.2964
      {1e-7, -120.0, 0.0, -140.0 / 120.0 + 1.0},                        // below minDB
      {1e-17, -400.0, 0.0, 0.0},                                        // under threshold
      {1e-16, -400.0, 0.0, 0.2},                                        // at threshold: -320 dB
      {1.0, -60.0, 20.0, 0.75},
  };
  for (const NormCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "amp " << c.amp << " range " << c.minDB << ".." << c.maxDB);
    EXPECT_NEAR(utils::AmpToDBNorm(c.amp, c.minDB, c.maxDB), c.expected, 1e-9);
  }
}

TEST(DBNormToAmp, InvertsAmpToDBNorm) {
  EXPECT_NEAR(utils::DBNormToAmp(0.5, -120.0, 0.0), 0.001, 1e-12);
  EXPECT_NEAR(utils::DBNormToAmp(1.0, -120.0, 0.0), 1.0, 1e-12);
  EXPECT_NEAR(utils::DBNormToAmp(0.0, -120.0, 0.0), 1e-6, 1e-15);
  for (double amp : {1e-6, 3.3e-4, 0.25, 1.0, 7.5, 60.0}) {
    SCOPED_TRACE(amp);
    const double norm = utils::AmpToDBNorm(amp, -120.0, 0.0);
    // The ratio makes the tolerance relative, equally strict for 1e-6 and 60.
    EXPECT_NEAR(utils::DBNormToAmp(norm, -120.0, 0.0) / amp, 1.0, 1e-12);
  }
}

// Graph positions of axis frequencies for a 2048-point transform at 44.1 kHz: the frequency
// is passed as a fraction of the top of the axis.
TEST(LinearToLogNorm, PlacesFrequenciesOnLogAxis) {
  // About 21.5 Hz, the width of one transform bin; xMax / xMin is 1024. Because fraction 0 maps to
  // position 0, 20 Hz still lands above 0 although it is below xMin: ln(1 + 0.000907 * 1023) /
  // ln(1024) is about 0.095.
  const double xMin = 44100.0 / 2048.0;
  const double xMax = 22050.0;
  const struct {
    double hz;
    double position;
  } cases[] = {{20.0, 0.095},   {50.0, 0.173},    {100.0, 0.250},
               {1000.0, 0.557}, {10000.0, 0.886}, {20000.0, 0.986}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_NEAR(utils::LinearToLogNorm(c.hz / xMax, xMin, xMax), c.position, 5e-4);
  }
  EXPECT_NEAR(utils::LinearToLogNorm(0.0, xMin, xMax), 0.0, 1e-12);
  EXPECT_NEAR(utils::LinearToLogNorm(1.0, xMin, xMax), 1.0, 1e-12);
}

TEST(LogToLinearNorm, FollowsGeometricCurveAndInvertsLinearToLogNorm) {
  const double lo = 20.0;
  const double hi = 20000.0;
  for (double t : {0.0, 0.1, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    // At t = 0.5 the curve is at 20 * sqrt(1000), about 632 Hz, which is only 0.031 of the linear
    // range.
    const double geometric = (lo * std::pow(hi / lo, t) - lo) / (hi - lo);
    EXPECT_NEAR(utils::LogToLinearNorm(t, lo, hi), geometric, 1e-9);
    EXPECT_NEAR(utils::LinearToLogNorm(utils::LogToLinearNorm(t, lo, hi), lo, hi), t, 1e-9);
  }
}

}  // namespace
