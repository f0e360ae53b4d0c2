/*
 * Tapers the first non-empty block list after a reset with a cached window and leaves later ones
 * unchanged.
 */
#include "analysis/SecureRestarter.h"

#include "analysis/Windows.h"

namespace analysis {

namespace {
constexpr int kReservedWindow = 8192;
}

SecureRestarter::SecureRestarter() {
  window.Reserve(kReservedWindow);
}

void SecureRestarter::Process(BufferList& buffers) {
  if (buffers.empty()) return;
  if (firstTime) {
    const int n = buffers[0].GetSize();
    if (n != prevSize) {
      MakeHanningWindow(n, window);
      prevSize = n;
    }
    for (WDL_TypedBuf<double>& buf : buffers) {
      if (buf.GetSize() != n) continue;
      // Sample 0 becomes 0; for n = 4 the two gains are 0 and 0.75.
      for (int i = 0; i < n / 2; i++) buf[i] *= window[i];
    }
  }
  firstTime = false;
}

}  // namespace analysis
