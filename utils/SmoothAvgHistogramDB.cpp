#include "utils/SmoothAvgHistogramDB.h"

#include <algorithm>

#include "utils/Levels.h"

namespace utils {

SmoothAvgHistogramDB::SmoothAvgHistogramDB(int size, double smoothCoeff_, double defaultValue_,
                                           double minDB_, double maxDB_)
    : values(size),
      smoothCoeff(smoothCoeff_),
      defaultValue(AmpToDBNorm(defaultValue_, minDB_, maxDB_)),
      minDB(minDB_),
      maxDB(maxDB_) {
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
  for (int i = 0; i < n; ++i) {
    const double level = AmpToDBNorm(amplitudes[i], minDB, maxDB);
    values[i] = (1.0 - smoothCoeff) * level + smoothCoeff * values[i];
  }
}

void SmoothAvgHistogramDB::GetValues(WDL_TypedBuf<double>& out) const {
  const int n = values.GetSize();
  out.Resize(n);
  for (int i = 0; i < n; ++i) out[i] = DBNormToAmp(values[i], minDB, maxDB);
}

}  // namespace utils
