#include "utils/FrequencyBins.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace utils {

// std::round rounds halves away from zero, so 22050 Hz scales by 1 like 44100 Hz.
int SampleRateScaledSize(int size, double sampleRate) {
  const double k = std::max(std::round(sampleRate / 44100.0), 1.0);
  return static_cast<int>(std::min(k * size, double{std::numeric_limits<int>::max()}));
}

// A transform without samples has no bins; zeros rather than infinities for it.
FftBinInfo GetFftBinInfo(int size, double sampleRate) {
  FftBinInfo info;
  if (size <= 0) return info;
  info.hzPerBin = sampleRate / size;
  const int nyquistBin = size / 2;  // the bin of half the sample rate, rounded down
  info.maxHz = nyquistBin * info.hzPerBin;
  return info;
}

}  // namespace utils
