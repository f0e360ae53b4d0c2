/*
 * Keeps squared amplitudes and their weight undivided, leaving the division and square root to
 * ToAmplitudes, which works on whatever sums it is handed.
 */
#include "utils/PowerAverage.h"

#include <algorithm>
#include <cmath>

namespace utils {

PowerAverage::PowerAverage(int size) {
  sums.Resize(std::max(size, 0));
  Reset();
}

void PowerAverage::SetDecay(double decayArg) {
  // At 0 only the newest spectrum counts.
  decay = std::clamp(decayArg, 0.0, 1.0);
}

void PowerAverage::Reset() {
  std::fill(sums.Get(), sums.Get() + sums.GetSize(), 0.0);
  weight = 0.0;
  ++version;
}

void PowerAverage::Add(const double* amplitudes, int count) {
  if (count != sums.GetSize() || amplitudes == nullptr) return;
  double* s = sums.Get();
  // With decay 0.5, amplitudes 2 then 4 give 0.5 * 4 + 16 = 18 at weight 1.5, so power 12.
  for (int i = 0; i < count; ++i) s[i] = decay * s[i] + amplitudes[i] * amplitudes[i];
  weight = decay * weight + 1.0;
  ++version;
}

void PowerAverage::ToAmplitudes(const WDL_TypedBuf<double>& sums, double weight,
                                WDL_TypedBuf<double>& out) {
  const int n = sums.GetSize();
  out.Resize(n);
  // With no weight yet, every bin comes out 0.
  const double scale = weight > 0.0 ? 1.0 / weight : 0.0;
  for (int i = 0; i < n; ++i) out[i] = std::sqrt(std::max(sums[i], 0.0) * scale);
}

}  // namespace utils
