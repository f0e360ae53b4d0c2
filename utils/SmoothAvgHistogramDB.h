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

  // Every bin back to the default level; steps still queued are dropped.
  void Reset();
  // One smoothing step per bin; ignored unless the buffer has one amplitude per bin.
  void AddValues(const WDL_TypedBuf<double>& amplitudes);
  // The smoothed levels as amplitudes, one per bin (queued steps included).
  void GetValues(WDL_TypedBuf<double>& out) const;

  // ---- Deferred smoothing: k steps in a row with the same input x have the closed form
  // v := x + c^k (v - x), so a caller that smooths one spectrum in again and again can count
  // the steps and apply them at once. The queued input survives Reset.
  // Makes the amplitudes the queued input, after applying the steps queued with the previous
  // one. An input of the wrong size leaves no queued input.
  void QueueInput(const WDL_TypedBuf<double>& amplitudes);
  void QueueInput(const double* amplitudes, int count);
  // One more step with the queued input; nothing without one.
  void QueueStep();
  // Applies the queued steps to the levels.
  void ApplyQueued();
  long GetQueuedSteps() const { return queuedSteps; }

  // The normalised levels, without the queued steps: 0 at minDB, 1 at maxDB; and the queued
  // input's levels (empty or stale when nothing is queued).
  const WDL_TypedBuf<double>& GetLevels() const { return values; }
  const WDL_TypedBuf<double>& GetQueuedLevels() const { return queuedLevels; }
  // Changes whenever GetLevels or GetQueuedLevels change, so a reader can copy them piecewise.
  unsigned long GetLevelsVersion() const { return levelsVersion; }
  // ApplyQueued on copies: levels := what they become after steps steps with queued. Any thread.
  void ApplySteps(WDL_TypedBuf<double>& levels, const WDL_TypedBuf<double>& queued,
                  long steps) const;
  // Normalised levels to amplitudes as GetValues converts its own, several at a time (the same
  // values to rounding). Any thread.
  void LevelsToValues(const WDL_TypedBuf<double>& levels, WDL_TypedBuf<double>& out) const;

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
  // Deferred steps: the queued input's levels and how many steps wait to be applied.
  WDL_TypedBuf<double> queuedLevels;
  bool hasQueuedInput = false;
  long queuedSteps = 0;
  unsigned long levelsVersion = 0;
};

}  // namespace utils
