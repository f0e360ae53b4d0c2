// Per-channel processor of the analysis: keeps the magnitude spectrum of the last frame of its
// main channel and of the paired side-chain channel.
// Audio thread, effect mutex held (called by the engine).
#pragma once

#include "analysis/ProcessObj.h"
#include "framework/base/WDL_TypedBuf.h"

namespace effect {

class DuoscopeObj : public analysis::ProcessObj {
 public:
  DuoscopeObj(int frameLength, double rate);
  ~DuoscopeObj() override = default;

  // Stores |F[k]| of every bin; the side-chain magnitudes only when G has exactly the frame
  // length in bins, so a side-chain of another shape leaves the last good spectrum in place.
  void ProcessFftBuffer(WDL_TypedBuf<FftComplex>* ioBuffer,
                        WDL_TypedBuf<FftComplex>* scBuffer) override;

  // Only bins 0 to N/2 - 1 (what the display reads): the other half mirrors them for a real
  // frame, so it is not computed.
  void SetFirstHalfOnly(bool firstHalf) { firstHalfOnly = firstHalf; }

  const WDL_TypedBuf<double>& GetMainMagns() const { return mainMagns; }
  const WDL_TypedBuf<double>& GetScMagns() const { return scMagns; }
  // Spectra received so far: changes exactly when the magnitudes may have.
  long GetFrameCount() const { return frameCount; }

 private:
  WDL_TypedBuf<double> mainMagns;
  WDL_TypedBuf<double> scMagns;
  long frameCount = 0;
  bool firstHalfOnly = false;
};

}  // namespace effect
