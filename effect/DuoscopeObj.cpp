/*
 * Reduces each spectrum the engine hands over to magnitudes, kept until a later call overwrites
 * them, and counts the calls so that readers can detect new data.
 */
#include "effect/DuoscopeObj.h"

#include "utils/BufferEdit.h"

namespace effect {

DuoscopeObj::DuoscopeObj(int frameLength, double rate) : ProcessObj(frameLength) {
  // Overlapping and oversampling are set again by the engine when it attaches this processor.
  ProcessObj::Reset(frameLength, 1, 1, rate);
  // Room for a full frame is set aside here because the spectra are stored on the audio thread.
  mainMagns.Reserve(frameLength);
  scMagns.Reserve(frameLength);
}

void DuoscopeObj::ProcessFftBuffer(WDL_TypedBuf<FftComplex>* ioBuffer,
                                   WDL_TypedBuf<FftComplex>* scBuffer) {
  // Counted before the buffers are checked, so the count rises even when a null buffer leaves old
  // magnitudes in place.
  ++frameCount;
  const auto magnitudes = [this](WDL_TypedBuf<double>& magns,
                                 const WDL_TypedBuf<FftComplex>& bins) {
    if (firstHalfOnly) {
      utils::FirstHalfMagnitudes(magns, bins);
    } else {
      utils::ComplexToMagnPhase(magns, nullptr, bins);
    }
  };
  if (ioBuffer) magnitudes(mainMagns, *ioBuffer);
  if (scBuffer && scBuffer->GetSize() == GetBufferSize()) magnitudes(scMagns, *scBuffer);
}

}  // namespace effect
