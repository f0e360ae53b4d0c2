// Resampling of a spectrum onto a logarithmic axis and the three display decimators, which
// reduce a buffer by a factor below 1 (0.25 keeps one value per 4 samples).
// Any thread; stateless. They allocate only when the output lacks capacity.
#pragma once

#include "framework/base/WDL_TypedBuf.h"

namespace utils {

// Re-samples evenly spaced bins onto a logarithmic axis between minValue and maxValue, by
// linear interpolation; output has as many samples as input.
void ResampleLogScale(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, double minValue,
                      double maxValue);
// The positions ResampleLogScale interpolates at, computed once for an input size and range
// and reused while they stay the same: the same result without the per-call logarithms.
// Prepare allocates only when the size grows; Apply never does once out has the capacity.
class LogScaleTable {
 public:
  void Prepare(int n, double minV, double maxV);
  // Exactly ResampleLogScale(out, in, minValue, maxValue) for the prepared size and range; an
  // input of another size is resampled directly.
  void Apply(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in) const;

 private:
  WDL_TypedBuf<double> positions;
  int size = -1;
  double minValue = 0.0;
  double maxValue = 0.0;
};

// Each output is the largest value of its stretch, never below floor.
void DecimateValuesMax(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, double factor,
                       double floor);
// Each output is the sample of largest magnitude of its stretch, with its sign.
void DecimateSamplesMaxAbs(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in,
                           double factor);
// Waveform decimation that keeps the envelope: alternates between stretch maxima and minima
// at zero crossings.
void DecimateSamplesMinMax(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in,
                           double factor);

}  // namespace utils
