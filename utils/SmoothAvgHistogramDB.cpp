#include "utils/SmoothAvgHistogramDB.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "utils/Levels.h"

namespace utils {

namespace {

// 2^-64: below the last bit of any level.
constexpr double kNegligibleWeight = 5.421010862427522e-20;

}  // namespace

SmoothAvgHistogramDB::SmoothAvgHistogramDB(int size, double smoothCoeff_, double defaultValue_,
                                           double minDB_, double maxDB_)
    : values(size),
      smoothCoeff(smoothCoeff_),
      defaultValue(AmpToDBNorm(defaultValue_, minDB_, maxDB_)),
      minDB(minDB_),
      maxDB(maxDB_),
      pending(kMaxPending) {
  lastAmplitudes.Reserve(size);
  lastLevels.Reserve(size);
  for (Pending& entry : pending) entry.data.Reserve(size);
  // c^k < 2^-64 from k = log(2^-64) / log(c) on; a weight of 1 or more never fades.
  if (smoothCoeff <= 0.0)
    negligibleSteps = 1;
  else if (smoothCoeff >= 1.0)
    negligibleSteps = std::numeric_limits<long>::max();
  else
    negligibleSteps =
        static_cast<long>(std::ceil(std::log(kNegligibleWeight) / std::log(smoothCoeff)));
  Reset();
}

void SmoothAvgHistogramDB::Reset() {
  std::fill(values.begin(), values.end(), defaultValue);
  // The queued input stays, without steps; the older ones no longer matter.
  while (numPending > 1) DropOldest();
  if (numPending == 1) {
    pendingSteps = 0;
    PendingAt(0).steps = 0;
  }
  ++levelsVersion;
}

void SmoothAvgHistogramDB::AddValues(const WDL_TypedBuf<double>& amplitudes) {
  const int n = values.GetSize();
  if (n == 0 || amplitudes.GetSize() != n) return;
  ApplyQueued();
  ++levelsVersion;
  // The same spectrum is usually smoothed in on several blocks in a row: its levels are
  // converted once and reused while the amplitudes stay bit for bit the same.
  if (lastAmplitudes.GetSize() != n ||
      std::memcmp(lastAmplitudes.Get(), amplitudes.Get(), sizeof(double) * n) != 0) {
    lastAmplitudes.Set(amplitudes.Get(), n);
    lastLevels.Resize(n);
    for (int i = 0; i < n; ++i) lastLevels[i] = AmpToDBNorm(amplitudes[i], minDB, maxDB);
  }
  for (int i = 0; i < n; ++i)
    values[i] = (1.0 - smoothCoeff) * lastLevels[i] + smoothCoeff * values[i];
}

void SmoothAvgHistogramDB::GetValues(WDL_TypedBuf<double>& out) {
  const int n = values.GetSize();
  while (ConvertPending(n)) {
  }
  out.Set(values.Get(), n);
  ApplySteps(out, GetQueuedLevels(), GetQueuedSteps());
  for (int i = 0; i < n; ++i) out[i] = DBNormToAmp(out[i], minDB, maxDB);
}

void SmoothAvgHistogramDB::QueueInput(const WDL_TypedBuf<double>& amplitudes) {
  QueueInput(amplitudes.Get(), amplitudes.GetSize());
}

void SmoothAvgHistogramDB::QueueInput(const double* amplitudes, int count) {
  ++levelsVersion;
  const int n = values.GetSize();
  if (n == 0 || count != n) {
    ApplyQueued();
    if (numPending > 0) DropOldest();
    return;
  }
  if (numPending == kMaxPending) {
    DropNegligible();
    // Still full: the oldest input counts, and is converted now.
    if (numPending == kMaxPending) {
      Convert(PendingAt(0), n);
      ApplyOldest();
    }
  }
  Pending& entry = PendingAt(numPending++);
  entry.data.Set(amplitudes, n);
  entry.steps = 0;
  entry.converted = 0;
  DropNegligible();
}

void SmoothAvgHistogramDB::QueueStep() {
  if (numPending == 0) return;
  ++PendingAt(numPending - 1).steps;
  ++pendingSteps;
}

long SmoothAvgHistogramDB::GetQueuedSteps() const {
  return numPending > 0 ? PendingAt(numPending - 1).steps : 0;
}

const WDL_TypedBuf<double>& SmoothAvgHistogramDB::GetQueuedLevels() const {
  return numPending > 0 ? PendingAt(numPending - 1).data : noLevels;
}

void SmoothAvgHistogramDB::ApplyQueued() {
  const int n = values.GetSize();
  while (ConvertPending(n)) {
  }
  if (numPending == 0) return;
  Pending& last = PendingAt(numPending - 1);
  if (last.steps == 0) return;
  ApplySteps(values, last.data, last.steps);
  pendingSteps -= last.steps;
  last.steps = 0;
  ++levelsVersion;
}

bool SmoothAvgHistogramDB::ConvertPending(int maxBins) {
  const int n = values.GetSize();
  int budget = std::max(maxBins, 0);
  bool changed = false;
  for (int j = 0; j < numPending && budget > 0; ++j) {
    const int done = Convert(PendingAt(j), budget);
    budget -= done;
    changed = changed || done > 0;
  }
  // Every input but the last is finished: once converted, it joins the levels.
  while (numPending > 1 && PendingAt(0).converted == n) {
    ApplyOldest();
    changed = true;
  }
  if (changed) ++levelsVersion;
  for (int j = 0; j < numPending; ++j)
    if (PendingAt(j).converted < n) return true;
  return false;
}

int SmoothAvgHistogramDB::Convert(Pending& entry, int maxBins) {
  const int count = std::min(maxBins, entry.data.GetSize() - entry.converted);
  if (count <= 0) return 0;
  double* data = entry.data.Get() + entry.converted;
  AmpToDBNormInPlace(data, count, minDB, maxDB);
  entry.converted += count;
  return count;
}

void SmoothAvgHistogramDB::ApplyOldest() {
  Pending& oldest = PendingAt(0);
  ApplySteps(values, oldest.data, oldest.steps);
  DropOldest();
}

void SmoothAvgHistogramDB::DropOldest() {
  pendingSteps -= PendingAt(0).steps;
  first = (first + 1) % kMaxPending;
  --numPending;
}

// The levels then keep an input's share of weight below 2^-64 that is no longer up to date:
// a difference beyond the last bit of any level.
void SmoothAvgHistogramDB::DropNegligible() {
  while (numPending > 1 && pendingSteps - PendingAt(0).steps >= negligibleSteps) DropOldest();
}

void SmoothAvgHistogramDB::ApplySteps(WDL_TypedBuf<double>& levels,
                                      const WDL_TypedBuf<double>& queued, long steps) const {
  if (steps == 0) return;
  // k steps of v := (1 - c) x + c v.
  const double weight = std::pow(smoothCoeff, static_cast<double>(steps));
  const int n = std::min(levels.GetSize(), queued.GetSize());
  for (int i = 0; i < n; ++i) {
    const double x = queued[i];
    levels[i] = x + weight * (levels[i] - x);
  }
}

void SmoothAvgHistogramDB::LevelsToValues(const WDL_TypedBuf<double>& levels,
                                          WDL_TypedBuf<double>& out) const {
  const int n = levels.GetSize();
  out.Resize(n);
  DBNormToAmpBlock(levels.Get(), n, minDB, maxDB, out.Get());
}

}  // namespace utils
