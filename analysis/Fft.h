// Complex FFT of power-of-two lengths 2 to 32768 (FFTW, double precision) and the two wrappers
// through which the engine turns real frames into spectra and back. Spectra are in natural bin
// order, bin 0 (DC) first.
// PrepareFft: any thread, before real-time use of a length (the engine prepares its own). The
// transforms: any thread; on a prepared length, with data aligned as fftw_malloc and this
// process's heap align it and work buffers of capacity, they only execute ready-made plans and
// never touch the heap. They accept data of any alignment: other data runs about half as fast,
// on plans made (and allocated) on its first use.
#pragma once

#include "framework/base/WDL_TypedBuf.h"
#include "utils/FftComplex.h"

namespace analysis {

inline constexpr int FftMinLength = 2;
inline constexpr int FftMaxLength = 32768;

inline constexpr int FftDirForward = 0;
inline constexpr int FftDirInverse = 1;

// The one-time set-up of the transform layer. Idempotent and thread-safe; plans themselves are
// made per length by PrepareFft.
void InitFft();

// Makes the plans of one length (a few milliseconds, once per process and length).
// Idempotent and thread-safe; lengths that IsFftLength rejects are ignored. A transform of a
// length nobody prepared prepares it on the spot, which allocates.
void PrepareFft(int length);

// True for the powers of two from FftMinLength to FftMaxLength.
bool IsFftLength(int length);

// Unscaled in-place transform of length values:
// forward X[k] = sum_n x[n] e^(-2 pi i k n / L), inverse x[n] = sum_k X[k] e^(+2 pi i k n / L).
// Lengths that IsFftLength rejects leave the data unchanged. FFTW's in-place plans use a
// temporary buffer: this one allocates on every call. The engine's plain complex transform,
// for processing stages that need one; today's analysis uses the real-input one below.
void FftTransform(FftComplex* data, int length, int direction);

// Spectrum of a real frame that is already zero-extended to L = N x oversampling samples:
// fftBuf[k] = (1 / N) sum_n frame[n] e^(-2 pi i k n / L), so a unit sine at a bin centre under
// a Hanning window reads about 0.25. A frame with no sample above 1e-16 in magnitude gives L
// zero bins without a transform. A real-input transform gives bins 0 to L / 2; the rest follow
// by conjugate symmetry. The frame is left unchanged; nothing allocates once fftBuf has L
// elements of capacity. A length that IsFftLength rejects gives zero bins.
void FftForward(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                int oversampling);
// Bins 0 to L / 2 only, as FftForward gives them, for callers that read no others: fftBuf is
// L long, and the bins above L / 2 keep what they held.
void FftForwardHalf(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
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
