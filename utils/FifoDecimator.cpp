#include "utils/FifoDecimator.h"

#include <algorithm>

#include "utils/BufferEdit.h"
#include "utils/Decimation.h"

namespace utils {

FifoDecimator::FifoDecimator(bool isSamples_) : isSamples(isSamples_) {}

void FifoDecimator::Reset() {
  FillAllZero(values);
}

// Reserving here keeps AddValues free of allocations for the kept values: they never exceed
// maxSize, except for a surplus left over from a larger maxSize, which already has its room.
void FifoDecimator::Reset(int maxSize_, double decimFactor_) {
  maxSize = maxSize_;
  decimFactor = decimFactor_;
  values.Reserve(maxSize);
}

void FifoDecimator::AddValues(const WDL_TypedBuf<double>& buf) {
  // Keeping nothing, the result is empty whatever is added: no need to decimate.
  if (maxSize <= 0) {
    values.Resize(0);
    return;
  }
  // The decimators leave their output untouched for an empty input; it must then add nothing
  // rather than the previous buffer again.
  decimated.Resize(0);
  if (isSamples)
    DecimateSamplesMinMax(decimated, buf, decimFactor);
  else
    DecimateSamplesMaxAbs(decimated, buf, decimFactor);

  // Same result as appending and then dropping the oldest values beyond maxSize, but the
  // oldest are dropped first, so values never outgrows max(maxSize, its size before the call).
  const int keep = std::max(maxSize, 0);
  const int added = decimated.GetSize();
  if (added >= keep) {
    values.Set(decimated.Get() + (added - keep), keep);
    return;
  }
  const int excess = values.GetSize() + added - keep;
  if (excess > 0) ConsumeLeft(values, excess);
  AppendValues(values, decimated);
}

void FifoDecimator::GetValues(WDL_TypedBuf<double>& out) const {
  out.Set(values.Get(), values.GetSize());
}

}  // namespace utils
