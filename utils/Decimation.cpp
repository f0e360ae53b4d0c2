#include "utils/Decimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "utils/BufferEdit.h"
#include "utils/Levels.h"

namespace utils {

namespace {

// Fractional input index of output sample i of n on the logarithmic axis.
double LogScalePosition(int i, int n, double minValue, double maxValue) {
  return LogToLinearNorm(static_cast<double>(i) / n, minValue, maxValue) * n;
}

void InterpolateAt(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, int i, double e) {
  const int n = in.GetSize();
  // Both neighbours e and e + 1 must lie inside the input. e <= -1 would read before the
  // start, and NaN or huge positions cannot be converted to an index; such points keep the
  // value already in out.
  if (!(e > -1.0 && e < n - 1)) return;
  const int k = static_cast<int>(e);
  const int k1 = static_cast<int>(e + 1.0);
  const double frac = e - k;
  out[i] = (1.0 - frac) * in[k] + frac * in[k1];
}

}  // namespace

void ResampleLogScale(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, double minValue,
                      double maxValue) {
  const int n = in.GetSize();
  ResizeFillZeros(out, n);
  for (int i = 0; i < n; ++i) InterpolateAt(out, in, i, LogScalePosition(i, n, minValue, maxValue));
}

void LogScaleTable::Prepare(int n, double minV, double maxV) {
  // Bitwise comparison of the range, so that a NaN bound is also "unchanged" and not recomputed.
  if (n == size && std::memcmp(&minV, &minValue, sizeof(double)) == 0 &&
      std::memcmp(&maxV, &maxValue, sizeof(double)) == 0)
    return;
  size = std::max(n, 0);
  minValue = minV;
  maxValue = maxV;
  positions.Resize(size);
  for (int i = 0; i < size; ++i) positions[i] = LogScalePosition(i, size, minValue, maxValue);
}

void LogScaleTable::Apply(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in) const {
  const int n = in.GetSize();
  if (n != size) {
    ResampleLogScale(out, in, minValue, maxValue);
    return;
  }
  ResizeFillZeros(out, n);
  for (int i = 0; i < n; ++i) InterpolateAt(out, in, i, positions[i]);
}

namespace {

// Frame shared by the decimators: out gets (int)(n * factor) values. Every input sample is
// visited in order and adds factor to an accumulator; when it reaches 1 the visit emits a value.
// step(x, emit) updates the decimator's state and returns the value to write when emit is true.
// Samples after the last emitted value are never visited, so an odd tail is dropped.
template <typename Step>
void Decimate(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, double factor, Step step) {
  const int n = in.GetSize();
  if (n == 0) return;
  if (factor >= 1.0) {
    if (&out != &in) out.Set(in.Get(), n);
    return;
  }
  // The comparison also sends a NaN factor to an empty output.
  const int outSize = factor > 0.0 ? static_cast<int>(n * factor) : 0;
  ResizeFillZeros(out, outSize);
  double acc = 0.0;
  int j = 0;
  for (int i = 0; i < n && j < outSize; ++i) {
    acc += factor;
    const bool emit = acc >= 1.0;
    const double value = step(in[i], emit);
    if (emit) {
      out[j++] = value;
      acc -= 1.0;
    }
  }
}

}  // namespace

void DecimateValuesMax(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in, double factor,
                       double floor) {
  double cur = floor;
  Decimate(out, in, factor, [&](double x, bool emit) {
    const double v = std::max(x, cur);
    cur = emit ? floor : v;
    return v;
  });
}

void DecimateSamplesMaxAbs(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in,
                           double factor) {
  double held = 0.0;
  Decimate(out, in, factor, [&](double x, bool emit) {
    const double v = std::fabs(x) <= std::fabs(held) ? held : x;
    held = emit ? 0.0 : v;
    return v;
  });
}

// The running extremes are not cleared at an output: the extreme that was not written carries
// on into the next stretch, and the written one restarts from the current sample.
void DecimateSamplesMinMax(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in,
                           double factor) {
  const double first = in.Empty() ? 0.0 : in[0];
  double prev = first;
  double runMax = first;
  double runMin = first;
  double last = 0.0;
  bool crossed = true;
  Decimate(out, in, factor, [&](double x, bool emit) {
    const double newMin = std::min(x, runMin);
    const double newMax = std::max(x, runMax);
    if ((x > 0.0 && prev < 0.0) || (x < 0.0 && prev > 0.0)) crossed = true;
    prev = x;
    if (!emit) {
      runMax = newMax;
      runMin = newMin;
      return 0.0;
    }
    // On one side of zero the output keeps the polarity of the previous point; a zero
    // crossing since then flips it.
    const bool writeMax = crossed == (last < 0.0);
    double v;
    if (writeMax) {
      v = newMax;
      runMax = x;
      runMin = newMin;
    } else {
      v = newMin;
      runMin = x;
      runMax = newMax;
    }
    last = v;
    crossed = false;
    return v;
  });
}

}  // namespace utils
