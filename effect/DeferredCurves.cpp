#include "effect/DeferredCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "effect/Duoscope.h"
#include "utils/LevelMatch.h"
#include "utils/OctaveSmoothing.h"

namespace effect {

namespace {

constexpr int kReservedValues = 1024;
constexpr int kReservedPoints = 256;
// Values copied per critical section, and how often a piecewise copy may start again before
// one critical section copies everything.
constexpr int kPiece = 128;
constexpr int kPiecewiseAttempts = 4;

// dst[start, start + count) := src[start, start + count), when src has dst's size; the range
// ends at the buffers' end.
void CopyPiece(const WDL_TypedBuf<double>& src, WDL_TypedBuf<double>& dst, int start, int count) {
  if (src.GetSize() != dst.GetSize()) return;
  const int end = std::min(start + count, src.GetSize());
  if (end <= start) return;
  std::copy(src.Get() + start, src.Get() + end, dst.Get() + start);
}

}  // namespace

DeferredCurves::DeferredCurves(const Config& config_, graph::GraphControl10* graph_,
                               WDL_Mutex* effectMutex_, const Sources& sources)
    : config(config_),
      graph(graph_),
      effectMutex(effectMutex_),
      signalHistogram(sources.signalHistogram),
      scHistogram(sources.scHistogram),
      signalAverage(sources.signalAverage),
      scAverage(sources.scAverage),
      settings(sources.settings),
      matchOffsetDb(sources.matchOffsetDb) {
  // Freeze runs on the audio thread (a transport start resets the analysis): its copies must
  // not allocate there.
  frozenSignalLevels.Reserve(signalHistogram->GetLevels().GetSize());
  frozenScLevels.Reserve(scHistogram->GetLevels().GetSize());
  frozenSignalSums.Reserve(signalAverage->GetSums().GetSize());
  frozenScSums.Reserve(scAverage->GetSums().GetSize());
  for (auto* buf : {&signalLevels, &scLevels, &signalQueued, &scQueued, &signalValues, &scValues,
                    &diffValues, &smoothed, &smoothScratch})
    buf->Reserve(kReservedValues);
  for (size_t c = 0; c < xs.size(); ++c) {
    xs[c].Reserve(kReservedPoints);
    ys[c].Reserve(kReservedPoints);
  }
}

void DeferredCurves::NoteHandOff(double sampleRate) {
  if (graph == nullptr) return;
  handedOff = true;
  last.frozen = false;
  Renumber(sampleRate);
}

void DeferredCurves::Freeze() {
  // Already frozen: no hand-off since the last reset, so the copies still hold its levels.
  if (!handedOff || last.frozen) return;
  if (signalAverage->GetWeight() > 0.0 && scAverage->GetWeight() > 0.0) {
    const WDL_TypedBuf<double>& signalSums = signalAverage->GetSums();
    const WDL_TypedBuf<double>& scSums = scAverage->GetSums();
    frozenSignalSums.Set(signalSums.Get(), signalSums.GetSize());
    frozenScSums.Set(scSums.Get(), scSums.GetSize());
    frozenSignalWeight = signalAverage->GetWeight();
    frozenScWeight = scAverage->GetWeight();
  }
  signalHistogram->ApplyQueued();
  scHistogram->ApplyQueued();
  const WDL_TypedBuf<double>& signal = signalHistogram->GetLevels();
  const WDL_TypedBuf<double>& sc = scHistogram->GetLevels();
  frozenSignalLevels.Set(signal.Get(), signal.GetSize());
  frozenScLevels.Set(sc.Get(), sc.GetSize());
  ++frozenVersion;
  last.frozen = true;
}

void DeferredCurves::ForgetAverages() {
  frozenSignalWeight = 0.0;
  frozenScWeight = 0.0;
  ++frozenVersion;
}

void DeferredCurves::Resend(double sampleRate) {
  if (graph == nullptr || !handedOff) return;
  Renumber(sampleRate);
}

void DeferredCurves::Renumber(double sampleRate) {
  ++last.number;
  last.sampleRate = sampleRate;
  // The graph renders again once the points stored from it differ.
  graph->GetSize(last.width, last.height);
}

DeferredCurves::Versions DeferredCurves::CurrentVersions() const {
  return Versions{signalHistogram->GetLevelsVersion(),
                  scHistogram->GetLevelsVersion(),
                  frozenVersion,
                  last.frozen,
                  settings->averaging != analysis::Averaging::kSeed,
                  signalAverage->GetVersion(),
                  scAverage->GetVersion()};
}

bool DeferredCurves::CopyLevels(HandOff& job, JobExtras& extras, long& signalSteps, long& scSteps) {
  for (int attempt = 0;; ++attempt) {
    Versions versions;
    const WDL_TypedBuf<double>* sources[4] = {};
    WDL_TypedBuf<double>* copies[4] = {&signalLevels, &scLevels, &signalQueued, &scQueued};
    int n = 0;
    // The queued spectra are converted to levels first, a piece per critical section; the copy
    // starts in the critical section that finds nothing left to convert. After a few
    // interrupted attempts, that section converts everything.
    const int piece = attempt < kPiecewiseAttempts ? kPiece : std::numeric_limits<int>::max();
    for (;;) {
      WDL_MutexLock lock(effectMutex);
      if (!handedOff || storedNumber == last.number) return false;
      const bool averaged = settings->averaging != analysis::Averaging::kSeed;
      if (!last.frozen && !averaged) {
        const bool signalLeft = signalHistogram->ConvertPending(piece);
        const bool scLeft = scHistogram->ConvertPending(piece);
        if (signalLeft || scLeft) continue;
      }
      versions = CurrentVersions();
      // Until the first spectrum after a reset, the averages the reset found.
      const bool frozenAverages = averaged && signalAverage->GetWeight() <= 0.0;
      if (frozenAverages) {
        sources[0] = &frozenSignalSums;
        sources[1] = &frozenScSums;
      } else if (averaged) {
        sources[0] = &signalAverage->GetSums();
        sources[1] = &scAverage->GetSums();
      } else if (last.frozen) {
        sources[0] = &frozenSignalLevels;
        sources[1] = &frozenScLevels;
      } else {
        sources[0] = &signalHistogram->GetLevels();
        sources[1] = &scHistogram->GetLevels();
        sources[2] = &signalHistogram->GetQueuedLevels();
        sources[3] = &scHistogram->GetQueuedLevels();
      }
      for (int k = 0; k < 4; ++k) copies[k]->Resize(sources[k] ? sources[k]->GetSize() : 0);
      n = std::max(copies[0]->GetSize(), copies[1]->GetSize());
      break;
    }

    // After a few interrupted attempts, one critical section copies everything.
    const int copyPiece = attempt < kPiecewiseAttempts ? kPiece : std::max(n, 1);
    bool changed = false;
    for (int start = 0; start < n && !changed; start += copyPiece) {
      WDL_MutexLock lock(effectMutex);
      changed = !(CurrentVersions() == versions);
      for (int k = 0; k < 4 && !changed; ++k)
        if (sources[k]) CopyPiece(*sources[k], *copies[k], start, std::min(copyPiece, n - start));
    }
    if (changed) continue;

    WDL_MutexLock lock(effectMutex);
    if (!(CurrentVersions() == versions)) continue;
    // The steps counted since, and the latest hand-off, belong to the same levels.
    job = last;
    extras.settings = *settings;
    const bool frozenAverages = signalAverage->GetWeight() <= 0.0;
    extras.signalWeight = frozenAverages ? frozenSignalWeight : signalAverage->GetWeight();
    extras.scWeight = frozenAverages ? frozenScWeight : scAverage->GetWeight();
    const bool steps = !last.frozen && !versions.averaged;
    signalSteps = steps ? signalHistogram->GetQueuedSteps() : 0;
    scSteps = steps ? scHistogram->GetQueuedSteps() : 0;
    return true;
  }
}

void DeferredCurves::Refresh() {
  if (graph == nullptr) return;
  // The lock order is reader, then effect. A caller that already holds the effect mutex cannot
  // wait for another reader, which may be waiting for it: it refreshes only when no other
  // reader is at work, and otherwise leaves the points to that reader.
  std::unique_lock<std::mutex> readerLock(readerMutex, std::defer_lock);
  if (effectMutex->IsHeldByThisThread()) {
    if (!readerLock.try_lock()) return;
  } else {
    readerLock.lock();
  }
  HandOff job;
  JobExtras extras;
  long signalSteps = 0;
  long scSteps = 0;
  if (!CopyLevels(job, extras, signalSteps, scSteps)) return;
  const analysis::AnalysisSettings& chosen = extras.settings;
  const bool averaged = chosen.averaging != analysis::Averaging::kSeed;
  if (averaged) {
    // Nothing averaged since a restart of the averaging: the graph keeps the points it shows.
    if (extras.signalWeight <= 0.0 || extras.scWeight <= 0.0) return;
    utils::PowerAverage::ToAmplitudes(signalLevels, extras.signalWeight, signalValues);
    utils::PowerAverage::ToAmplitudes(scLevels, extras.scWeight, scValues);
  } else {
    // Applying the queued steps here or when the next spectrum arrives gives the same levels.
    signalHistogram->ApplySteps(signalLevels, signalQueued, signalSteps);
    scHistogram->ApplySteps(scLevels, scQueued, scSteps);
    // The hand-off's own steps, from the levels it showed: values, difference, points. The
    // histograms' dB ranges and the graph's scales never change after set-up.
    signalHistogram->LevelsToValues(signalLevels, signalValues);
    scHistogram->LevelsToValues(scLevels, scValues);
  }
  double offsetDb = 0.0;
  if (averaged || chosen.smoothing != analysis::Smoothing::kOff || chosen.match)
    offsetDb = ApplySettings(chosen, job.sampleRate);
  else
    Duoscope::ComputeDiffCurveFromLevels(signalLevels, scLevels, diffValues);
  // One decimal, the sign always shown; a gain that rounds to zero reads +0.0.
  char note[32] = {};
  if (chosen.match) {
    const double shown = std::round(offsetDb * 10.0) / 10.0;
    std::snprintf(note, sizeof(note), "match %+.1f dB", shown == 0.0 ? 0.0 : shown);
  }
  const WDL_TypedBuf<double>* values[3] = {&signalValues, &scValues, &diffValues};
  const int curves[3] = {config.signalCurve, config.scCurve, config.diffCurve};
  for (size_t c = 0; c < 3; ++c)
    graph->ComputeCurvePoints(curves[c], *values[c], config.bufferSize, job.sampleRate,
                              config.decimFactor, config.floor, job.width, job.height, scratch,
                              xs[c], ys[c]);

  WDL_MutexLock lock(effectMutex);
  // Readers take turns, so no newer hand-off can have been stored meanwhile.
  for (size_t c = 0; c < 3; ++c) graph->StoreCurvePoints(curves[c], xs[c], ys[c]);
  graph->SetNote(note);
  *matchOffsetDb = offsetDb;
  storedNumber = job.number;
}

double DeferredCurves::ApplySettings(const analysis::AnalysisSettings& chosen, double sampleRate) {
  const double octaves = analysis::SmoothingOctaves(chosen.smoothing);
  if (octaves > 0.0) {
    utils::SmoothOctaveAmplitudes(signalValues, octaves, smoothScratch, smoothed);
    signalValues.Swap(smoothed);
    utils::SmoothOctaveAmplitudes(scValues, octaves, smoothScratch, smoothed);
    scValues.Swap(smoothed);
  }
  double offsetDb = 0.0;
  if (chosen.match) {
    offsetDb =
        utils::LevelMatchOffsetDb(signalValues, scValues, sampleRate / config.bufferSize,
                                  analysis::kMatchLowHz, analysis::kMatchHighHz, config.floor);
    utils::ApplyGainDb(scValues, offsetDb);
  }
  Duoscope::ComputeDiffCurve(signalValues, scValues, diffValues);
  return offsetDb;
}

}  // namespace effect
