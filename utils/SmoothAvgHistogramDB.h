// Per-bin exponential smoothing of magnitude spectra in the normalised dB domain, so that the
// drawn curves move calmly. Amplitudes in, smoothed amplitudes out.
// Audio thread (and effect reset); no locks. Allocates only in the constructor and when
// GetValues grows its output.
#pragma once

#include <vector>

#include "framework/base/WDL_TypedBuf.h"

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
  void GetValues(WDL_TypedBuf<double>& out);

  // ---- Deferred smoothing: k steps in a row with the same input x have the closed form
  // v := x + c^k (v - x), so a caller that smooths one spectrum in again and again can count
  // the steps and apply them at once. The inputs' logarithms are display work, taken when the
  // levels are read: queued inputs wait as amplitudes (up to kMaxPending of them), and one whose
  // weight in the levels has fallen below 2^-64 (its successors' steps add up to
  // GetNegligibleSteps) is dropped unconverted. The queued input survives Reset.
  static constexpr int kMaxPending = 64;
  // Makes the amplitudes the queued input; the previous one takes no further steps. An input of
  // the wrong size applies everything queued and leaves no queued input.
  void QueueInput(const WDL_TypedBuf<double>& amplitudes);
  void QueueInput(const double* amplitudes, int count);
  // One more step with the queued input; nothing without one.
  void QueueStep();
  // Applies the queued steps to the levels.
  void ApplyQueued();
  long GetQueuedSteps() const;
  // Converts up to maxBins waiting amplitudes to levels, oldest input first, and applies every
  // input but the last once converted. True while some remain; GetLevels and GetQueuedLevels
  // hold what their comments say only once it returns false.
  bool ConvertPending(int maxBins);
  // Steps after which an input no longer counts (2^-64 of its weight remains).
  long GetNegligibleSteps() const { return negligibleSteps; }
  // The normalised levels, without the queued steps: 0 at minDB, 1 at maxDB; and the queued
  // input's levels (empty or stale when nothing is queued).
  const WDL_TypedBuf<double>& GetLevels() const { return values; }
  const WDL_TypedBuf<double>& GetQueuedLevels() const;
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
  // Queued inputs, oldest first, in a ring of kMaxPending buffers reserved up front. Each holds
  // levels for its first `converted` bins and amplitudes after them; all but the last have
  // taken their last step. The last one is the queued input; without any there is none.
  struct Pending {
    WDL_TypedBuf<double> data;
    long steps = 0;
    int converted = 0;
  };
  Pending& PendingAt(int j) { return pending[static_cast<size_t>((first + j) % kMaxPending)]; }
  const Pending& PendingAt(int j) const {
    return pending[static_cast<size_t>((first + j) % kMaxPending)];
  }
  // Converts up to maxBins of the entry's amplitudes; returns how many it converted.
  int Convert(Pending& entry, int maxBins);
  // The oldest entry leaves the ring: applied to the levels, or dropped unapplied.
  void ApplyOldest();
  void DropOldest();
  // Drops the oldest inputs that no longer count.
  void DropNegligible();

  std::vector<Pending> pending;
  int first = 0;
  int numPending = 0;
  // Steps of all queued inputs together.
  long pendingSteps = 0;
  long negligibleSteps = 0;
  // What GetQueuedLevels shows with no queued input.
  WDL_TypedBuf<double> noLevels;
  unsigned long levelsVersion = 0;
};

}  // namespace utils
