// Keeps the most recent values of a stream after decimating it, for display of a waveform or
// a level history. With the default maximum size of 0 it keeps nothing.
// Engine (audio) thread; no locks. After the first use at a given input size it does not
// allocate.
#pragma once

#include "framework/base/WDL_TypedBuf.h"

namespace utils {

class FifoDecimator {
 public:
  // isSamples: waveform decimation that keeps the envelope; otherwise each value is the sample
  // of largest magnitude of its stretch.
  explicit FifoDecimator(bool isSamples);
  virtual ~FifoDecimator() = default;

  // Every kept value set to 0; the number of kept values does not change.
  void Reset();
  // Sets how many values are kept and the values kept per input sample (1 or more keeps every
  // sample). Values already kept are not touched.
  void Reset(int maxSize, double decimFactor);
  // Appends the decimated buffer, keeping only the maxSize most recent values.
  void AddValues(const WDL_TypedBuf<double>& buf);
  // The kept values, oldest first.
  void GetValues(WDL_TypedBuf<double>& out) const;

 private:
  int maxSize = 0;
  double decimFactor = 1.0;
  bool isSamples;
  // Kept values, oldest first.
  WDL_TypedBuf<double> values;
  // Decimated copy of the last added buffer; a member so that its capacity is reused.
  WDL_TypedBuf<double> decimated;
};

}  // namespace utils
