// Fades in the first block processed after a reset over its first half, so that the analysis
// does not start on an abrupt step.
// Audio thread; no locks. Allocates only when the first block after a reset is longer than
// any before it (beyond the 8192 samples reserved at construction).
#pragma once

#include "framework/base/WDL_TypedBuf.h"
#include "utils/BufferList.h"

namespace analysis {

class SecureRestarter {
 public:
  SecureRestarter();
  virtual ~SecureRestarter() = default;

  // Arms the fade for the next non-empty Process call.
  void Reset() { firstTime = true; }

  // When armed, multiplies the first n / 2 samples of every buffer of n samples (n = size of
  // the first buffer) by the rising half of a Hanning window spanning n samples; buffers of
  // another size are left alone. Any non-empty list disarms the fade.
  void Process(BufferList& buffers);

 private:
  bool firstTime = true;
  int prevSize = -1;
  // Hanning window of prevSize samples, rebuilt only when the block length changes.
  WDL_TypedBuf<double> window;
};

}  // namespace analysis
