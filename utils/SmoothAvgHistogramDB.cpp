#include "utils/SmoothAvgHistogramDB.h"

#include <algorithm>
#include <cstring>

#include "utils/Levels.h"

namespace utils {

SmoothAvgHistogramDB::SmoothAvgHistogramDB(int size, double smoothCoeff_, double defaultValue_,
                                           double minDB_, double maxDB_)
    : values(size),
      smoothCoeff(smoothCoeff_),
      defaultValue(AmpToDBNorm(defaultValue_, minDB_, maxDB_)),
      minDB(minDB_),
      maxDB(maxDB_) {
  lastAmplitudes.Reserve(size);
  lastLevels.Reserve(size);
  Reset();
}

void SmoothAvgHistogramDB::Reset() {
  std::fill(values.begin(), values.end(), defaultValue);
}

// There is no special first step: right after a reset the new level is blended with the
// default like any other, so the curves settle from the default toward the measured levels.
void SmoothAvgHistogramDB::AddValues(const WDL_TypedBuf<double>& amplitudes) {
  const int n = values.GetSize();
  if (n == 0 || amplitudes.GetSize() != n) return;
  // The same spectrum is usually smoothed in on several blocks in a row: its levels are
  // converted once and reused while the amplitudes stay bit for bit the same.
  if (lastAmplitudes.GetSize() != n ||
      std::memcmp(lastAmplitudes.Get(), amplitudes.Get(), sizeof(double) * n) != 0) {
    lastAmplitudes.Set(amplitudes.Get(), n);
    lastLevels.Resize(n);
    for (int i = 0; i < n; ++i) lastLevels[i] = AmpToDBNorm(amplitudes[i], minDB, maxDB);
  }
  for (int i = 0; i < n; ++i)
    values[i] = (1.0 - smoothCoeff) * lastLevels[i] + smoothCoeff * values[i];
}

void SmoothAvgHistogramDB::GetValues(WDL_TypedBuf<double>& out) const {
  const int n = values.GetSize();
  out.Resize(n);
  for (int i = 0; i < n; ++i) out[i] = DBNormToAmp(values[i], minDB, maxDB);
}

}  // namespace utils
