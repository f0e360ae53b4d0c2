// Complex FFT of power-of-two lengths 2 to 32768 (FFTW, double precision) and the two wrappers
// through which the engine turns real frames into spectra and back. Spectra are in natural bin
// order, bin 0 (DC) first.
// InitFft: any thread, once per process before real-time use (the effect's constructor calls
// it). The transforms: any thread; they only execute ready-made plans and never allocate. They
// accept data of any alignment and run about twice as fast on data aligned as fftw_malloc
// aligns it.
#pragma once

#include "framework/WDL_TypedBuf.h"
#include "utils/FftComplex.h"

namespace analysis {

inline constexpr int FftMinLength = 2;
inline constexpr int FftMaxLength = 32768;

inline constexpr int FftDirForward = 0;
inline constexpr int FftDirInverse = 1;

// Makes the forward and inverse plans of every supported length. Idempotent and thread-safe;
// later calls return at once.
void InitFft();

// True for the powers of two from FftMinLength to FftMaxLength.
bool IsFftLength(int length);

// Unscaled in-place transform of length values:
// forward X[k] = sum_n x[n] e^(-2 pi i k n / L), inverse x[n] = sum_k X[k] e^(+2 pi i k n / L).
// Lengths that IsFftLength rejects leave the data unchanged.
void FftTransform(FftComplex* data, int length, int direction);

// Spectrum of a real frame that is already zero-extended to L = N x oversampling samples:
// fftBuf[k] = (1 / N) sum_n frame[n] e^(-2 pi i k n / L), so a unit sine at a bin centre under
// a Hanning window reads about 0.25. A frame with no sample above 1e-16 in magnitude gives L
// zero bins without a transform. The frame is transformed inside fftBuf: nothing allocates
// once fftBuf has L bins of capacity. A length that IsFftLength rejects gives zero bins.
void FftForward(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                int oversampling);

// Real frame of a spectrum of L bins: the real part of the unscaled inverse transform times
// 1 / oversampling, so that FftInverse(FftForward(frame)) returns the frame. A spectrum with no
// part above 1e-16 in magnitude gives L zeros without a transform. The transform runs from
// fftBuf, which is left unchanged, into work, whose content afterwards is unspecified: nothing
// allocates once result and work have L elements of capacity. A length that IsFftLength rejects
// gives zeros.
void FftInverse(const WDL_TypedBuf<FftComplex>& fftBuf, WDL_TypedBuf<double>& result,
                int oversampling, WDL_TypedBuf<FftComplex>& work);

}  // namespace analysis
