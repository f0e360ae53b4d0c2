#include "effect/DuoscopeObj.h"

#include "utils/BufferEdit.h"

namespace effect {

DuoscopeObj::DuoscopeObj(int frameLength, double rate) : ProcessObj(frameLength) {
  // Overlapping and oversampling are set again by the engine when it attaches this processor.
  ProcessObj::Reset(frameLength, 1, 1, rate);
  mainMagns.Reserve(frameLength);
  scMagns.Reserve(frameLength);
}

void DuoscopeObj::ProcessFftBuffer(WDL_TypedBuf<FftComplex>* ioBuffer,
                                   WDL_TypedBuf<FftComplex>* scBuffer) {
  ++frameCount;
  if (ioBuffer) utils::ComplexToMagnPhase(mainMagns, nullptr, *ioBuffer);
  if (scBuffer && scBuffer->GetSize() == GetBufferSize())
    utils::ComplexToMagnPhase(scMagns, nullptr, *scBuffer);
}

}  // namespace effect
