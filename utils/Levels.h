// Level conversions between linear amplitude and (normalised) decibels, and the warped
// logarithmic axis mapping. Decibels use ln() with the fixed factors below, never log10().
// Any thread; stateless.
#pragma once

namespace utils {

// 20 * log10(a) evaluated as kAmpToDB * ln(a).
inline constexpr double kAmpToDB = 8.685889638065037;
// 10^(d / 20) evaluated as exp(d * kDBToAmp): ln(10) / 20 cut to 13 decimals.
inline constexpr double kDBToAmp = 0.1151292546497;
// Magnitudes above this count as signal in every zero and silence test.
inline constexpr double kSignalEpsilon = 1e-16;
// Amplitudes at or below this are floored by AmpToDBClip.
inline constexpr double kClipEpsilon = 1e-8;

// |amp| in dB, or floorDB when |amp| <= 1e-8; never below floorDB.
double AmpToDBClip(double amp, double floorDB);
// |amp| in dB mapped so that minDB -> 0 and maxDB -> 1, not clamped; minDB when |amp| < 1e-16.
double AmpToDBNorm(double amp, double minDB, double maxDB);
// AmpToDBNorm of n amplitudes in place, several at a time (the same values to rounding).
void AmpToDBNormInPlace(double* values, int n, double minDB, double maxDB);
// Inverse of AmpToDBNorm for positive amplitudes.
double DBNormToAmp(double norm, double minDB, double maxDB);
// DBNormToAmp of n levels into out, several at a time (the same values to rounding).
void DBNormToAmpBlock(const double* norm, int n, double minDB, double maxDB, double* out);
// Position t in [0, 1] of a linear range mapped onto its logarithmic (dB) counterpart.
double LinearToLogNorm(double t, double minValue, double maxValue);
// Inverse of LinearToLogNorm.
double LogToLinearNorm(double t, double minValue, double maxValue);

}  // namespace utils
