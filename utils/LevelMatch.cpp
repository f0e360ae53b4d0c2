/*
 * Averages per-bin dB differences, weighted by log-frequency width, into one gain that is then
 * applied as an amplitude factor.
 */
#include "utils/LevelMatch.h"

#include <algorithm>
#include <cmath>

#include "utils/Levels.h"

namespace utils {

double LogFrequencyShare(int bin, double binHz, double lowHz, double highHz) {
  if (bin <= 0 || binHz <= 0.0 || lowHz <= 0.0 || highHz <= lowHz) return 0.0;
  // With 10 Hz bins and a band from 20 Hz, bin 2 spans 15 to 25 Hz, is cut to 20 to 25 and weighs
  // ln(1.25) = 0.223.
  const double from = std::max((bin - 0.5) * binHz, lowHz);
  const double to = std::min((bin + 0.5) * binHz, highHz);
  return to > from ? std::log(to / from) : 0.0;
}

double LevelMatchOffsetDb(const WDL_TypedBuf<double>& signal, const WDL_TypedBuf<double>& reference,
                          double binHz, double lowHz, double highHz, double floorDB) {
  const int n = std::min(signal.GetSize(), reference.GetSize());
  double weighted = 0.0;
  double total = 0.0;
  for (int i = 1; i < n; ++i) {
    const double w = LogFrequencyShare(i, binHz, lowHz, highHz);
    if (w <= 0.0) continue;
    weighted += w * (AmpToDBClip(signal[i], floorDB) - AmpToDBClip(reference[i], floorDB));
    total += w;
  }
  // No overlapping bin leaves total at 0, which must not be divided by.
  return total > 0.0 ? weighted / total : 0.0;
}

void ApplyGainDb(WDL_TypedBuf<double>& amplitudes, double gainDb) {
  const double gain = std::exp(gainDb * kDBToAmp);
  for (int i = 0; i < amplitudes.GetSize(); ++i) amplitudes[i] *= gain;
}

}  // namespace utils
