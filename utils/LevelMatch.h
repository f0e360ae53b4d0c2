// Level match of two magnitude spectra whose bins are evenly spaced: the one gain that brings
// the mean of their difference in dB over a frequency band, by log frequency, to 0 dB.
// Any thread; stateless.
#pragma once

#include "framework/base/WDL_TypedBuf.h"

namespace utils {

// Bin i's share of log frequency within [lowHz, highHz]: the length in ln(Hz) of the part of
// its width, [(i - 1/2) * binHz, (i + 1/2) * binHz], that lies in the band. 0 for DC.
double LogFrequencyShare(int bin, double binHz, double lowHz, double highHz);

// The gain in dB that, given to reference, makes the mean of dB(signal) - dB(reference) over
// [lowHz, highHz] 0, each bin weighted by its share of log frequency (levels floored at
// floorDB, as the difference curve floors them); 0 when the band holds no bin.
double LevelMatchOffsetDb(const WDL_TypedBuf<double>& signal, const WDL_TypedBuf<double>& reference,
                          double binHz, double lowHz, double highHz, double floorDB);

// amplitudes *= 10^(gainDb / 20).
void ApplyGainDb(WDL_TypedBuf<double>& amplitudes, double gainDb);

}  // namespace utils
