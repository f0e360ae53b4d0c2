// The effect's curve hand-off, carried out when the curves are read rather than on every audio
// block: the audio thread only notes each hand-off (its number, sample rate and graph size); a
// reader converts the queued spectra to levels and copies the smoothed levels under the effect
// mutex, a piece at a time, computes the three curves' points outside it and stores them. The
// points equal those of handing the curves over at once, to rounding. The analysis settings
// choose the spectra (the smoothed levels or a power average), their fractional-octave
// smoothing and the level match, all applied by the reader. Threads: each operation says which.
// Readers never hold the effect mutex while computing.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "analysis/AnalysisSettings.h"
#include "framework/base/WDL_Mutex.h"
#include "framework/base/WDL_TypedBuf.h"
#include "graph/GraphControl10.h"
#include "utils/PowerAverage.h"
#include "utils/SmoothAvgHistogramDB.h"

namespace effect {

class DeferredCurves {
 public:
  // What every hand-off passes to the graph besides the values.
  struct Config {
    int signalCurve;
    int scCurve;
    int diffCurve;
    int bufferSize;
    double decimFactor;
    double floor;
  };

  // What the analysis keeps, guarded by the effect mutex: the smoothed levels, the power
  // averages, the settings, and where the level match's gain is reported.
  struct Sources {
    utils::SmoothAvgHistogramDB* signalHistogram;
    utils::SmoothAvgHistogramDB* scHistogram;
    utils::PowerAverage* signalAverage;
    utils::PowerAverage* scAverage;
    const analysis::AnalysisSettings* settings;
    double* matchOffsetDb;
  };

  // No pointer is owned; all outlive this object. The graph may be null (no hand-off).
  DeferredCurves(const Config& config, graph::GraphControl10* graph, WDL_Mutex* effectMutex,
                 const Sources& sources);

  // Effect mutex held (audio thread): the histograms took this block's smoothing step; the
  // curves now show their levels at this rate and the graph's current size.
  void NoteHandOff(double sampleRate);
  // Effect mutex held: the histograms are about to be reset. Keeps the levels the last hand-off
  // showed, which stay on the graph until the next one.
  void Freeze();
  // Effect mutex held: the power averages start anew and no earlier average is shown again;
  // until the next spectrum the graph keeps its points.
  void ForgetAverages();
  // Effect mutex held: the last hand-off again, at this rate and the graph's current size. Does
  // nothing before the first hand-off.
  void Resend(double sampleRate);

  // Brings the graph's points up to date with the last hand-off. Any thread but the audio
  // thread, best without holding the effect mutex: it takes it briefly, to copy the levels
  // piece by piece and to store the points, and computes in between. A caller that holds it
  // (which then blocks the audio thread for the whole computation) refreshes only when no other
  // reader is at work.
  void Refresh();

 private:
  // What the levels of the last hand-off depend on: equal versions, equal levels.
  struct Versions {
    unsigned long signal = 0;
    unsigned long sc = 0;
    unsigned long frozen = 0;
    bool isFrozen = false;
    // The power averages instead of the smoothed levels.
    bool averaged = false;
    unsigned long signalAverage = 0;
    unsigned long scAverage = 0;
    bool operator==(const Versions&) const = default;
  };

  struct HandOff {
    uint64_t number = 0;
    double sampleRate = 0.0;
    int width = 0;
    int height = 0;
    // Levels from the frozen copies rather than the histograms.
    bool frozen = false;
  };

  // What a reader copied besides the levels, in the same critical section.
  struct JobExtras {
    analysis::AnalysisSettings settings;
    double signalWeight = 0.0;
    double scWeight = 0.0;
  };

  // Effect mutex held.
  Versions CurrentVersions() const;
  // A new hand-off of the current levels at this rate and the graph's current size.
  void Renumber(double sampleRate);
  // Copies the levels the last hand-off shows into the reader's buffers, a piece at a time, so
  // that the audio thread never waits for more than one piece; starts again when they changed
  // meanwhile. With a power average chosen, the averages' sums take the levels' place. False
  // when the graph's points are already current.
  bool CopyLevels(HandOff& job, JobExtras& extras, long& signalSteps, long& scSteps);
  // The reader's spectra as the settings make them: smoothing, then the level match on the
  // side-chain, then the difference. Returns the match's gain in dB (0 without it).
  double ApplySettings(const analysis::AnalysisSettings& chosen, double sampleRate);

  Config config;
  graph::GraphControl10* graph;
  WDL_Mutex* effectMutex;
  utils::SmoothAvgHistogramDB* signalHistogram;
  utils::SmoothAvgHistogramDB* scHistogram;
  utils::PowerAverage* signalAverage;
  utils::PowerAverage* scAverage;
  const analysis::AnalysisSettings* settings;
  double* matchOffsetDb;

  // Guarded by the effect mutex.
  bool handedOff = false;
  HandOff last;
  uint64_t storedNumber = 0;
  WDL_TypedBuf<double> frozenSignalLevels;
  WDL_TypedBuf<double> frozenScLevels;
  unsigned long frozenVersion = 0;
  // The power averages as a reset found them, shown until the next spectrum is averaged.
  WDL_TypedBuf<double> frozenSignalSums;
  WDL_TypedBuf<double> frozenScSums;
  double frozenSignalWeight = 0.0;
  double frozenScWeight = 0.0;

  // The readers' side: one reader at a time, never the audio thread.
  std::mutex readerMutex;
  WDL_TypedBuf<double> signalLevels;
  WDL_TypedBuf<double> scLevels;
  WDL_TypedBuf<double> signalQueued;
  WDL_TypedBuf<double> scQueued;
  WDL_TypedBuf<double> signalValues;
  WDL_TypedBuf<double> scValues;
  WDL_TypedBuf<double> diffValues;
  WDL_TypedBuf<double> smoothed;
  WDL_TypedBuf<double> smoothScratch;
  graph::GraphControl10::HandOffScratch scratch;
  std::array<WDL_TypedBuf<double>, 3> xs;
  std::array<WDL_TypedBuf<double>, 3> ys;
};

}  // namespace effect
