// What the analysis produces and the editor draws: frames of kFftSize samples, four curves
// (the reference line, the two smoothed spectra, their difference) of kNumCurvePoints points,
// levels from kMinDB to kMaxDB.
#pragma once

namespace analysis {

inline constexpr int kFftSize = 2048;
inline constexpr int kNumCurves = 4;
inline constexpr int kNumCurvePoints = 256;
inline constexpr int kReferenceCurve = 0;
inline constexpr int kSignalCurve = 1;
inline constexpr int kScCurve = 2;
inline constexpr int kDiffCurve = 3;
inline constexpr double kMinDB = -120.0;
inline constexpr double kMaxDB = 0.0;
// Where equal spectra put the difference curve, and the reference line's level.
inline constexpr double kReferenceLevel = -60.0;

}  // namespace analysis
