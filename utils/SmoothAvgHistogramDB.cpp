#include "utils/SmoothAvgHistogramDB.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "utils/Levels.h"

namespace utils {

SmoothAvgHistogramDB::SmoothAvgHistogramDB(int size, double smoothCoeff_, double defaultValue_,
                                           double minDB_, double maxDB_)
    : values(size),
      smoothCoeff(smoothCoeff_),
      defaultValue(AmpToDBNorm(defaultValue_, minDB_, maxDB_)),
      minDB(minDB_),
      maxDB(maxDB_) {
  lastAmplitudes.Reserve(size);
  lastLevels.Reserve(size);
  queuedLevels.Reserve(size);
  Reset();
}

void SmoothAvgHistogramDB::Reset() {
  std::fill(values.begin(), values.end(), defaultValue);
  queuedSteps = 0;
  ++levelsVersion;
}

// There is no special first step: right after a reset the new level is blended with the
// default like any other, so the curves settle from the default toward the measured levels.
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

void SmoothAvgHistogramDB::GetValues(WDL_TypedBuf<double>& out) const {
  const int n = values.GetSize();
  out.Set(values.Get(), n);
  ApplySteps(out, queuedLevels, queuedSteps);
  for (int i = 0; i < n; ++i) out[i] = DBNormToAmp(out[i], minDB, maxDB);
}

void SmoothAvgHistogramDB::QueueInput(const WDL_TypedBuf<double>& amplitudes) {
  QueueInput(amplitudes.Get(), amplitudes.GetSize());
}

void SmoothAvgHistogramDB::QueueInput(const double* amplitudes, int count) {
  ApplyQueued();
  ++levelsVersion;
  const int n = values.GetSize();
  hasQueuedInput = n > 0 && count == n;
  if (!hasQueuedInput) return;
  queuedLevels.Resize(n);
  AmpToDBNormBlock(amplitudes, n, minDB, maxDB, queuedLevels.Get());
}

void SmoothAvgHistogramDB::QueueStep() {
  if (hasQueuedInput) ++queuedSteps;
}

void SmoothAvgHistogramDB::ApplyQueued() {
  if (queuedSteps == 0) return;
  ApplySteps(values, queuedLevels, queuedSteps);
  queuedSteps = 0;
  ++levelsVersion;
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
