// Per-bin exponential smoothing of magnitude spectra in the normalised dB domain, so that the
// drawn curves move calmly. Amplitudes in, smoothed amplitudes out.
// Audio thread (and effect reset); no locks. Allocates only in the constructor and when
// GetValues grows its output.
#pragma once

#include "framework/WDL_TypedBuf.h"

namespace utils {

class SmoothAvgHistogramDB {
 public:
  // defaultValue is an amplitude (sign ignored); every bin starts at its normalised level.
  SmoothAvgHistogramDB(int size, double smoothCoeff, double defaultValue, double minDB,
                       double maxDB);
  virtual ~SmoothAvgHistogramDB() = default;

  // Every bin back to the default level.
  void Reset();
  // One smoothing step per bin; ignored unless the buffer has one amplitude per bin.
  void AddValues(const WDL_TypedBuf<double>& amplitudes);
  // The smoothed levels as amplitudes, one per bin.
  void GetValues(WDL_TypedBuf<double>& out) const;

 private:
  // Normalised levels: 0 at minDB, 1 at maxDB, not clamped.
  WDL_TypedBuf<double> values;
  // Weight of the previous level in each step.
  double smoothCoeff;
  // Normalised start level.
  double defaultValue;
  double minDB;
  double maxDB;
  // The last amplitudes added and their normalised levels.
  WDL_TypedBuf<double> lastAmplitudes;
  WDL_TypedBuf<double> lastLevels;
};

}  // namespace utils
