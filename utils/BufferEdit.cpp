#include "utils/BufferEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/base/VectorClones.h"

namespace utils {

void FillAllZero(WDL_TypedBuf<double>& buf) {
  std::fill(buf.begin(), buf.end(), 0.0);
}

void FillAllZeroComplex(WDL_TypedBuf<FftComplex>& buf) {
  std::fill(buf.begin(), buf.end(), FftComplex{});
}

void AppendValues(WDL_TypedBuf<double>& dst, const WDL_TypedBuf<double>& src) {
  if (dst.Empty())
    dst.Set(src.Get(), src.GetSize());
  else
    dst.Add(src.Get(), src.GetSize());
}

void ConsumeLeft(WDL_TypedBuf<double>& buf, int n) {
  if (buf.GetSize() - n <= 0)
    buf.Resize(0);
  else
    buf.EraseFront(n);
}

void TakeHalf(WDL_TypedBuf<double>& buf) {
  buf.Resize(buf.GetSize() / 2);
}

// Resize value-initialises every element past the kept ones, even after an earlier shrink.
void ResizeFillZeros(WDL_TypedBuf<double>& buf, int n) {
  buf.Resize(n);
}

void MultValues(WDL_TypedBuf<double>& buf, double factor) {
  for (double& x : buf) x *= factor;
}

namespace {

// |x| <= the largest double holds for every finite x and for no NaN or infinity: a test the
// compiler can vectorise, unlike std::isfinite.
DUOSCOPE_VECTOR_CLONES void CopyFiniteValues(const double* __restrict src, double* __restrict dst,
                                             int n) {
  constexpr double kMax = std::numeric_limits<double>::max();
  for (int i = 0; i < n; ++i) dst[i] = std::fabs(src[i]) <= kMax ? src[i] : 0.0;
}

DUOSCOPE_VECTOR_CLONES void MixFiniteValues(const double* __restrict a, double ga,
                                            const double* __restrict b, double gb,
                                            double* __restrict dst, int n) {
  constexpr double kMax = std::numeric_limits<double>::max();
  for (int i = 0; i < n; ++i) {
    const double x = std::fabs(a[i]) <= kMax ? a[i] : 0.0;
    const double y = std::fabs(b[i]) <= kMax ? b[i] : 0.0;
    dst[i] = ga * x + gb * y;
  }
}

}  // namespace

void MixFinite(WDL_TypedBuf<double>& dst, const double* a, double ga, const double* b, double gb,
               int n) {
  dst.Resize(n);
  MixFiniteValues(a, ga, b, gb, dst.Get(), n);
}

void CopyFinite(WDL_TypedBuf<double>& dst, const double* src, int n) {
  dst.Resize(n);
  CopyFiniteValues(src, dst.Get(), n);
}

// Resizing first and indexing afterwards keeps this correct when out and in are one buffer:
// the mirror image only writes past the first n samples.
void MirrorHalf(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& in) {
  const int n = in.GetSize();
  out.Resize(2 * n);
  for (int j = 0; j < n; ++j) {
    out[j] = in[j];
    out[2 * n - 1 - j] = in[j];
  }
}

// Inputs of different sizes are a caller error; samples the second channel lacks count as
// silence so that nothing is read past its end.
void StereoToMono(WDL_TypedBuf<double>& out, const WDL_TypedBuf<double>& first,
                  const WDL_TypedBuf<double>& second) {
  if (first.Empty() && second.Empty()) return;
  const int n = first.GetSize();
  if (second.Empty()) {
    if (&out != &first) out.Set(first.Get(), n);
    return;
  }
  const int common = std::min(n, second.GetSize());
  out.Resize(n);
  for (int i = 0; i < common; ++i) out[i] = (first[i] + second[i]) * 0.5;
  for (int i = common; i < n; ++i) out[i] = first[i] * 0.5;
}

namespace {

// Several square roots at a time: the analysis takes two spectra per frame.
DUOSCOPE_VECTOR_CLONES void Magnitudes(const FftComplex* __restrict spectrum,
                                       double* __restrict magns, int n) {
  for (int k = 0; k < n; ++k) {
    const FftComplex& c = spectrum[k];
    magns[k] = std::sqrt(c.re * c.re + c.im * c.im);
  }
}

}  // namespace

void FirstHalfMagnitudes(WDL_TypedBuf<double>& magns, const WDL_TypedBuf<FftComplex>& spectrum) {
  const int n = spectrum.GetSize() / 2;
  magns.Resize(n);
  Magnitudes(spectrum.Get(), magns.Get(), n);
}

void ComplexToMagnPhase(WDL_TypedBuf<double>& magns, WDL_TypedBuf<double>* phases,
                        const WDL_TypedBuf<FftComplex>& spectrum) {
  const int n = spectrum.GetSize();
  magns.Resize(n);
  Magnitudes(spectrum.Get(), magns.Get(), n);
  if (phases == nullptr) return;
  phases->Resize(n);
  for (int k = 0; k < n; ++k) (*phases)[k] = std::atan2(spectrum[k].im, spectrum[k].re);
}

}  // namespace utils
