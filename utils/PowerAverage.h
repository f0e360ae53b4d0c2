// Per-bin average of the power of magnitude spectra over time: the plain mean since the last
// reset, or an exponential average. Audio thread (adding, resetting); allocates only in the
// constructor.
#pragma once

#include "framework/base/WDL_TypedBuf.h"

namespace utils {

class PowerAverage {
 public:
  // Spectra of size bins.
  explicit PowerAverage(int size);

  // Weight of the past in each step: 1 for the plain mean, exp(-hop / (tau * rate)) for an
  // exponential average of time constant tau. Takes effect from the next step.
  void SetDecay(double decay);
  // Forgets every spectrum added.
  void Reset();
  // One step: sums := decay * sums + amplitudes^2, weight := decay * weight + 1. Ignored unless
  // count is the size.
  void Add(const double* amplitudes, int count);

  // The decayed sums of power and their common weight: the average is sums / weight (none while
  // the weight is 0).
  const WDL_TypedBuf<double>& GetSums() const { return sums; }
  double GetWeight() const { return weight; }
  // Changes whenever the sums or the weight change, so a reader can copy them piecewise.
  unsigned long GetVersion() const { return version; }

  // out[i] := sqrt(sums[i] / weight), the average's amplitudes. Any thread.
  static void ToAmplitudes(const WDL_TypedBuf<double>& sums, double weight,
                           WDL_TypedBuf<double>& out);

 private:
  WDL_TypedBuf<double> sums;
  double weight = 0.0;
  double decay = 1.0;
  unsigned long version = 0;
};

}  // namespace utils
