// The minimum-phase design recovers a known minimum-phase filter from its magnitude alone, and
// keeps to the length asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/MinimumPhase.h"

namespace {

constexpr int kLength = 4096;

// The magnitude in dB of the filter h at the bins 0 to kLength / 2.
std::vector<double> GainDb(const std::vector<double>& h) {
  std::vector<double> gains(kLength / 2 + 1);
  for (size_t k = 0; k < gains.size(); ++k) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
      sum += h[n] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * n) / kLength);
    gains[k] = 20.0 * std::log10(std::abs(sum));
  }
  return gains;
}

// Filters whose zeros and poles all lie inside the unit circle, given by their first taps; the
// design sees only their magnitude (the same as that of their time-reversed, maximum-phase
// twins) and must give the filter back.
TEST(MinimumPhase, RecoversMinimumPhaseFiltersFromTheirMagnitude) {
  std::vector<double> onePole(200);
  for (size_t n = 0; n < onePole.size(); ++n) onePole[n] = std::pow(0.8, static_cast<double>(n));
  const std::vector<std::vector<double>> filters = {
      {1.0, -0.5},        // one zero at 0.5
      {2.0, 0.6, -0.3},   // zeros near 0.27 and -0.57, times 2
      onePole,            // 1 / (1 - 0.8 z^-1), cut where it is below 1e-19
      {1.0, -1.2, 0.72},  // a complex pair of zeros of radius 0.85
  };
  for (const std::vector<double>& h : filters) {
    // The magnitude of the maximum-phase twin: the same as h's.
    const std::vector<double> twin(h.rbegin(), h.rend());
    const std::vector<double> designed = analysis::MinimumPhaseImpulse(GainDb(twin), 1024);
    // Taps below 1e-9 at the end may be left out.
    ASSERT_GE(designed.size(), std::min<size_t>(h.size(), 90));
    for (size_t n = 0; n < std::max(designed.size(), h.size()); ++n)
      EXPECT_NEAR(n < designed.size() ? designed[n] : 0.0, n < h.size() ? h[n] : 0.0, 1e-9)
          << "tap " << n;
  }
}

TEST(MinimumPhase, AFlatResponseIsOneTapOfItsGain) {
  const std::vector<double> designed =
      analysis::MinimumPhaseImpulse(std::vector<double>(kLength / 2 + 1, -6.0), 1024);
  ASSERT_EQ(designed.size(), 1u);
  EXPECT_NEAR(designed[0], std::pow(10.0, -6.0 / 20.0), 1e-12);
}

// A response that needs more taps than allowed is cut to that many, its end faded to nothing.
TEST(MinimumPhase, ALongResponseIsCutAndFadedAtTheTapsAllowed) {
  // 1 / (1 - a z^-1) with a = 0.995: its taps a^n are still 8 % of the first at the 512th.
  const double a = 0.995;
  std::vector<double> gains(kLength / 2 + 1);
  for (size_t k = 0; k < gains.size(); ++k) {
    const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / kLength;
    gains[k] = -10.0 * std::log10(1.0 - 2.0 * a * std::cos(w) + a * a);
  }
  const std::vector<double> designed = analysis::MinimumPhaseImpulse(gains, 512);
  ASSERT_EQ(designed.size(), 512u);
  EXPECT_NEAR(designed[0], 1.0, 1e-3);
  EXPECT_LT(std::fabs(designed.back()), 1e-3 * std::fabs(designed[511 - 64]));
}

TEST(MinimumPhase, RefusesWhatIsNoTransformLength) {
  EXPECT_TRUE(analysis::MinimumPhaseImpulse(std::vector<double>(1000, 0.0), 64).empty());
  EXPECT_TRUE(analysis::MinimumPhaseImpulse({}, 64).empty());
  EXPECT_TRUE(analysis::MinimumPhaseImpulse(std::vector<double>(kLength / 2 + 1, 0.0), 0).empty());
}

}  // namespace
