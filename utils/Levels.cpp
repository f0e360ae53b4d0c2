#include "utils/Levels.h"

#include <algorithm>
#include <cmath>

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

double DBNormToAmp(double norm, double minDB, double maxDB) {
  return std::exp((norm * (maxDB - minDB) + minDB) * kDBToAmp);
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
