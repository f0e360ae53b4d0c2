/*
 * Reduces a buffer to a mean or a yes/no silence answer in one pass.
 */
#include "utils/BufferStats.h"

#include <cmath>

#include "utils/Levels.h"

namespace utils {

double ComputeAvg(const double* values, int n) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return sum / n;
}

double ComputeAbsAvg(const WDL_TypedBuf<double>& buf) {
  const int n = buf.GetSize();
  // Without this an empty buffer would give 0 / 0, which is NaN.
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (double x : buf) sum += std::fabs(x);
  return sum / n;
}

bool IsAllZero(const WDL_TypedBuf<double>& buf) {
  return IsAllZero(buf.Get(), buf.GetSize());
}

bool IsAllZero(const double* values, int n) {
  for (int i = 0; i < n; ++i) {
    // The comparison is strict, so exactly 1e-16 still counts as zero; the first larger magnitude
    // ends the scan.
    if (std::fabs(values[i]) > kSignalEpsilon) return false;
  }
  return true;
}

bool IsAllZeroComplex(const WDL_TypedBuf<FftComplex>& buf) {
  for (const FftComplex& c : buf) {
    if (std::fabs(c.re) > kSignalEpsilon || std::fabs(c.im) > kSignalEpsilon) return false;
  }
  return true;
}

}  // namespace utils
