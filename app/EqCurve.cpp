/*
 * Turns a measured level difference into a correction curve and a filter. The constructor negates
 * and limits the points into two parallel vectors with strictly ascending log2 frequencies, which
 * the binary searches and the interpolation depend on. Correct adjusts those gains in place, while
 * the fade is applied only when GainDbAt reads them, so the stored gains are unfaded. Csv and
 * Impulse both read through GainDbAt and so describe the same curve.
 */
#include "app/EqCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/MinimumPhase.h"
#include "app/Report.h"

namespace app {

namespace {

// The design's transform: fine enough (1.5 Hz at 48 kHz) that the cepstrum of a curve with
// third-octave detail down to 20 Hz does not wrap onto itself.
constexpr int kDesignLength = 32768;

// 0 at the band's end, rising as a raised cosine to 1 over the fade.
double Fade(double octavesInside) {
  if (octavesInside <= 0.0) return 0.0;
  if (octavesInside >= EqCurve::kFadeOctaves) return 1.0;
  // Halfway through the fade, 1/12 octave inside (about 21.2 Hz at the low end), this is 0.5 - 0.5
  // * cos(pi / 2) = 0.5, so a stored 6 dB reads as 3 dB.
  return 0.5 - 0.5 * std::cos(std::numbers::pi * octavesInside / EqCurve::kFadeOctaves);
}

}  // namespace

EqCurve::EqCurve(const std::vector<double>& hz, const std::vector<double>& diffDb) {
  const size_t n = std::min(hz.size(), diffDb.size());
  for (size_t i = 0; i < n; ++i) {
    if (!(hz[i] > 0.0) || !std::isfinite(hz[i]) || !std::isfinite(diffDb[i])) continue;
    const double at = std::log2(hz[i]);
    // Repeated or descending frequencies are dropped, so GainDbAt never divides by an empty
    // interval.
    if (!logHz.empty() && at <= logHz.back()) continue;
    logHz.push_back(at);
    gainDb.push_back(std::clamp(-diffDb[i], -kLimitDb, kLimitDb));
  }
}

void EqCurve::Correct(const std::vector<double>& hz, const std::vector<double>& remainingDb,
                      double octaves) {
  const EqCurve remaining(hz, remainingDb);  // the same points, the remainder negated
  const double lowest = std::log2(kLowHz) + kFadeOctaves;
  const double highest = std::log2(kHighHz) - kFadeOctaves;
  const double half = 0.5 * octaves;
  const std::vector<double>& at = remaining.logHz;
  size_t first = 0, last = 0;  // the band [first, last) of the point in hand
  for (size_t i = 0; i < at.size(); ++i) {
    while (at[first] < at[i] - half) ++first;
    while (last < at.size() && at[last] <= at[i] + half) ++last;
    if (at[i] < lowest || at[i] > highest) continue;
    const auto found = std::lower_bound(logHz.begin(), logHz.end(), at[i]);
    // Exact equality works because both sides are log2 of the same measured frequency; a point
    // this curve does not hold is skipped.
    if (found == logHz.end() || *found != at[i]) continue;
    double sum = 0.0;
    // Sums the remainder, not the gains being changed, so one point's correction does not leak
    // into the next average. With octaves not negative the band holds at least the point itself,
    // and the divisor is not 0.
    for (size_t j = first; j < last; ++j) sum += remaining.gainDb[j];
    double& gain = gainDb[static_cast<size_t>(found - logHz.begin())];
    gain = std::clamp(gain + sum / static_cast<double>(last - first), -kLimitDb, kLimitDb);
  }
}

double EqCurve::GainDbAt(double hz) const {
  if (!(hz > 0.0) || logHz.empty()) return 0.0;
  const double fade = std::min(Fade(std::log2(hz / kLowHz)), Fade(std::log2(kHighHz / hz)));
  if (fade == 0.0) return 0.0;
  const double at = std::log2(hz);
  const auto above = std::upper_bound(logHz.begin(), logHz.end(), at);
  double gain = 0.0;
  if (above == logHz.begin()) {
    gain = gainDb.front();
  } else if (above == logHz.end()) {
    gain = gainDb.back();
  } else {
    const size_t i = static_cast<size_t>(above - logHz.begin());
    // Between 2 dB at 100 Hz and 4 dB at 200 Hz, 141.4 Hz gives t = 0.5 and 3 dB.
    const double t = (at - logHz[i - 1]) / (logHz[i] - logHz[i - 1]);
    gain = gainDb[i - 1] + t * (gainDb[i] - gainDb[i - 1]);
  }
  return fade * gain;
}

std::string EqCurve::Csv(const std::vector<double>& pointsHz) const {
  std::vector<double> rows = pointsHz;
  // Without points this is 0, no centre qualifies and only the header is written.
  const double last = pointsHz.empty() ? 0.0 : pointsHz.back();
  for (const double centre : kIsoCentresHz)
    if (centre <= last) rows.push_back(centre);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::string out = "frequency_hz,gain_db\n";
  for (const double hz : rows) out += Number(hz) + "," + Number(GainDbAt(hz)) + "\n";
  return out;
}

std::vector<float> EqCurve::Impulse(double sampleRate) const {
  // Bins 0 to 16384 run from 0 Hz to half the sample rate, both included.
  std::vector<double> gains(kDesignLength / 2 + 1);
  for (size_t k = 0; k < gains.size(); ++k)
    gains[k] = GainDbAt(static_cast<double>(k) * sampleRate / kDesignLength);
  const std::vector<double> impulse = analysis::MinimumPhaseImpulse(gains, kMaxTaps);
  return std::vector<float>(impulse.begin(), impulse.end());
}

}  // namespace app
