#include "analysis/MinimumPhase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/Fft.h"
#include "utils/FftComplex.h"

namespace analysis {

namespace {

constexpr double kNegligible = 1e-9;

}  // namespace

std::vector<double> MinimumPhaseImpulse(const std::vector<double>& gainDb, int maxTaps) {
  if (gainDb.size() < 2 || maxTaps < 1) return {};
  const int half = static_cast<int>(gainDb.size()) - 1;
  const int length = 2 * half;
  if (!IsFftLength(length)) return {};

  // The log magnitude over the whole circle (even), to the real cepstrum.
  std::vector<FftComplex> data(static_cast<size_t>(length));
  const double toLn = std::numbers::ln10 / 20.0;
  for (int k = 0; k <= half; ++k) {
    const double ln = gainDb[static_cast<size_t>(k)] * toLn;
    data[static_cast<size_t>(k)] = {ln, 0.0};
    if (k > 0 && k < half) data[static_cast<size_t>(length - k)] = {ln, 0.0};
  }
  FftTransform(data.data(), length, FftDirInverse);

  // Folded onto positive times: the cepstrum of the causal filter with that magnitude whose
  // zeros all lie inside the unit circle.
  const double scale = 1.0 / length;
  for (int n = 0; n < length; ++n) {
    double c = data[static_cast<size_t>(n)].re * scale;
    if (n > 0 && n < half)
      c *= 2.0;
    else if (n > half)
      c = 0.0;
    data[static_cast<size_t>(n)] = {c, 0.0};
  }
  FftTransform(data.data(), length, FftDirForward);
  for (FftComplex& bin : data) {
    const double magnitude = std::exp(bin.re);
    bin = {magnitude * std::cos(bin.im), magnitude * std::sin(bin.im)};
  }
  FftTransform(data.data(), length, FftDirInverse);

  const int taps = std::min(maxTaps, length);
  std::vector<double> impulse(static_cast<size_t>(taps));
  for (int n = 0; n < taps; ++n)
    impulse[static_cast<size_t>(n)] = data[static_cast<size_t>(n)].re * scale;

  // A tail that goes on past the last tap ends in a half-Hann fade rather than a step.
  double rest = 0.0;
  for (int n = taps; n < length; ++n)
    rest = std::max(rest, std::fabs(data[static_cast<size_t>(n)].re * scale));
  if (rest > kNegligible) {
    const int fade = std::max(taps / 8, 1);
    for (int i = 0; i < fade; ++i) {
      const double w = 0.5 * (1.0 + std::cos(std::numbers::pi * (i + 1) / (fade + 1)));
      impulse[static_cast<size_t>(taps - fade + i)] *= w;
    }
  }
  while (impulse.size() > 1 && std::fabs(impulse.back()) < kNegligible) impulse.pop_back();
  return impulse;
}

}  // namespace analysis
