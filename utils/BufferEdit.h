// In-place editing of sample buffers and spectra: filling, appending, consuming, resizing,
// scaling, mirroring, channel mixing and magnitude extraction.
// Any thread; stateless. Nothing here allocates once the destination has the capacity.
// The family is the engine's whole toolbox: some members (FillAllZeroComplex, MultValues,
// MirrorHalf) serve only the processing stages a subclass may add, not today's analysis.
#pragma once

#include "framework/base/WDL_TypedBuf.h"
#include "utils/FftComplex.h"

namespace utils {

// magns := |spectrum[k]| for k < n / 2: the half of a real frame's spectrum that the other
// half mirrors.
void FirstHalfMagnitudes(WDL_TypedBuf<double>& magns, const WDL_TypedBuf<FftComplex>& spectrum);

void FillAllZero(WDL_TypedBuf<double>& buf);
void FillAllZeroComplex(WDL_TypedBuf<FftComplex>& buf);
// An empty destination becomes a copy of the source; otherwise the source is appended.
void AppendValues(WDL_TypedBuf<double>& dst, const WDL_TypedBuf<double>& src);
// Removes the first n samples; empties the buffer when n covers all of it.
void ConsumeLeft(WDL_TypedBuf<double>& buf, int n);
// Keeps the first size / 2 samples.
void TakeHalf(WDL_TypedBuf<double>& buf);
// Resizes to n, keeping the first min(old, n) samples; new samples are 0.
void ResizeFillZeros(WDL_TypedBuf<double>& buf, int n);
void MultValues(WDL_TypedBuf<double>& buf, double factor);
// dst := n samples of src with every non-finite one (NaN, infinity) replaced by 0.
void CopyFinite(WDL_TypedBuf<double>& dst, const double* src, int n);
// dst := n samples of ga * a + gb * b, each non-finite input sample taken as 0.
void MixFinite(WDL_TypedBuf<double>& dst, const double* a, double ga, const double* b, double gb,
               int n);
// out gets 2n samples for n inputs: the input followed by its mirror image.
void MirrorHalf(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in);
// Element-wise mean of two channels, or a copy of the first when the second is empty; out is
// left unchanged when both are empty. Non-empty inputs must have the same size.
void StereoToMono(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& first,
                  const WDL_TypedBuf<double>& second);
// magns[k] = |spectrum[k]|; phases[k] = arg(spectrum[k]) unless phases is null (not wanted).
void ComplexToMagnPhase(WDL_TypedBuf<double>& magns, WDL_TypedBuf<double>* phases,
                        const WDL_TypedBuf<FftComplex>& spectrum);

}  // namespace utils
