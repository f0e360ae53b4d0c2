#include "utils/Levels.h"

#include <algorithm>
#include <cmath>

#include "framework/base/VectorClones.h"

// The vector variants of log and exp in glibc's libmvec, which GCC may call for a simd loop
// (glibc declares the same only under -ffast-math).
#if defined(__GNUC__) && !defined(__clang__)
extern "C" double log(double) noexcept __attribute__((simd("notinbranch")));
extern "C" double exp(double) noexcept __attribute__((simd("notinbranch")));
#endif

namespace utils {

double AmpToDBClip(double amp, double floorDB) {
  const double a = std::fabs(amp);
  const double dB = a > kClipEpsilon ? kAmpToDB * std::log(a) : floorDB;
  return std::max(floorDB, dB);
}

double AmpToDBNorm(double amp, double minDB, double maxDB) {
  const double a = std::fabs(amp);
  const double dB = a < kSignalEpsilon ? minDB : kAmpToDB * std::log(a);
  return (dB - minDB) / (maxDB - minDB);
}

namespace {

// Runs with the widest vectors the processor has: eight logarithms per call with AVX-512, four
// with AVX2. The division becomes a multiplication, a difference in the last bit.
inline double AmpToDBNormFast(double amp, double minDB, double scale) {
  const double a = std::fabs(amp);
  const double dB = kAmpToDB * log(a);
  return ((a < kSignalEpsilon ? minDB : dB) - minDB) * scale;
}

}  // namespace

DUOSCOPE_VECTOR_CLONES void AmpToDBNormInPlace(double* values, int n, double minDB, double maxDB) {
  const double scale = 1.0 / (maxDB - minDB);
#pragma omp simd
  for (int i = 0; i < n; ++i) values[i] = AmpToDBNormFast(values[i], minDB, scale);
}

double DBNormToAmp(double norm, double minDB, double maxDB) {
  return std::exp((norm * (maxDB - minDB) + minDB) * kDBToAmp);
}

DUOSCOPE_VECTOR_CLONES void DBNormToAmpBlock(const double* __restrict norm, int n, double minDB,
                                             double maxDB, double* __restrict out) {
  const double range = maxDB - minDB;
#pragma omp simd
  for (int i = 0; i < n; ++i) out[i] = exp((norm[i] * range + minDB) * kDBToAmp);
}

// Values at or below 0 have no logarithm; they are left in the linear domain, which keeps the
// mapping defined (if discontinuous) for ranges that start at 0.
double LinearToLogNorm(double t, double minValue, double maxValue) {
  double v = minValue + t * (maxValue - minValue);
  if (v > 0.0) v = kAmpToDB * std::log(v);
  const double lo = kAmpToDB * std::log(std::fabs(minValue));
  const double hi = kAmpToDB * std::log(std::fabs(maxValue));
  return (v - lo) / (hi - lo);
}

double LogToLinearNorm(double t, double minValue, double maxValue) {
  const double lo = kAmpToDB * std::log(std::fabs(minValue));
  const double hi = kAmpToDB * std::log(std::fabs(maxValue));
  double v = lo + t * (hi - lo);
  if (v > 0.0) v = std::exp(v * kDBToAmp);
  return (v - minValue) / (maxValue - minValue);
}

}  // namespace utils
