// Fractional-octave smoothing against the band average taken from its definition, bin by bin.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "utils/OctaveSmoothing.h"

namespace {

// The root of the mean power over the bins j with j * binHz in [f * 2^(-w/2), f * 2^(w/2)],
// f = i * binHz, bin i always counted; DC as it is.
std::vector<double> BandAverage(const std::vector<double>& amplitudes, double octaves,
                                double binHz) {
  const size_t n = amplitudes.size();
  std::vector<double> out(n);
  out[0] = amplitudes[0];
  for (size_t i = 1; i < n; ++i) {
    const double f = static_cast<double>(i) * binHz;
    const double low = f * std::pow(2.0, -octaves / 2.0);
    const double high = f * std::pow(2.0, octaves / 2.0);
    double sum = 0.0;
    int count = 0;
    for (size_t j = 1; j < n; ++j) {
      const double fj = static_cast<double>(j) * binHz;
      if ((fj >= low && fj <= high) || j == i) {
        sum += amplitudes[j] * amplitudes[j];
        ++count;
      }
    }
    out[i] = std::sqrt(sum / count);
  }
  return out;
}

// A spectrum with a wide range of levels: a noise floor 100 dB under a few strong tones, so that
// a band sum that loses its quiet bins beside the loud ones shows.
std::vector<double> KnownSpectrum(int n) {
  std::mt19937 rng(7u);
  std::uniform_real_distribution<double> dist(0.5, 1.5);
  std::vector<double> a(static_cast<size_t>(n));
  for (double& x : a) x = 1e-5 * dist(rng);
  for (int peak : {3, 40, 41, 300, 301, 302, 900})
    if (peak < n) a[static_cast<size_t>(peak)] = 1.0;
  a[0] = 0.25;
  return a;
}

struct WidthCase {
  double octaves;
  double sampleRate;
};

TEST(OctaveSmoothing, EqualsTheBandAverageOfEveryBin) {
  const int n = 1024;
  const std::vector<double> spectrum = KnownSpectrum(n);
  WDL_TypedBuf<double> in;
  in.Set(spectrum.data(), n);
  const WidthCase cases[] = {{1.0 / 24.0, 44100.0}, {1.0 / 12.0, 48000.0}, {1.0 / 6.0, 96000.0},
                             {1.0 / 3.0, 44100.0},  {1.0, 22050.0},        {3.0, 44100.0}};
  for (const WidthCase& c : cases) {
    const std::vector<double> expected = BandAverage(spectrum, c.octaves, c.sampleRate / 2048.0);
    WDL_TypedBuf<double> scratch, out;
    utils::SmoothOctaveAmplitudes(in, c.octaves, scratch, out);
    ASSERT_EQ(out.GetSize(), n);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(out[i], expected[static_cast<size_t>(i)],
                  1e-12 * expected[static_cast<size_t>(i)])
          << c.octaves << " octaves, bin " << i;
  }
}

TEST(OctaveSmoothing, NarrowBandsKeepEachBinAndZeroWidthCopies) {
  const std::vector<double> spectrum = KnownSpectrum(64);
  WDL_TypedBuf<double> in;
  in.Set(spectrum.data(), 64);
  WDL_TypedBuf<double> scratch, out;
  // Below bin 1/(2^(w/2) - 1) no neighbour lies within the band: the bins stay as they are.
  utils::SmoothOctaveAmplitudes(in, 1.0 / 24.0, scratch, out);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], spectrum[static_cast<size_t>(i)]) << i;
  utils::SmoothOctaveAmplitudes(in, 0.0, scratch, out);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], spectrum[static_cast<size_t>(i)]) << i;
}

}  // namespace
