#include "analysis/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/BufferStats.h"

namespace analysis {

namespace {

// Plans indexed by log2 of the length: in place in both directions, and out of place (input
// preserved) for the inverse. The aligned plans run only on arrays with the alignment of the
// arrays they were planned on, where FFTW may use its SIMD codelets; the unaligned plans, about
// half as fast, run on any other caller buffers.
constexpr int kNumLengths = std::countr_zero(static_cast<unsigned>(FftMaxLength)) + 1;

struct PlanSet {
  std::array<fftw_plan, kNumLengths> forward{};
  std::array<fftw_plan, kNumLengths> inverse{};
  std::array<fftw_plan, kNumLengths> inverseOutOfPlace{};
};

PlanSet alignedPlans;
PlanSet unalignedPlans;
int plannedAlignment = 0;
std::once_flag plansMade;

void MakePlanSet(PlanSet& plans, fftw_complex* work, fftw_complex* out, unsigned flags) {
  for (int length = FftMinLength; length <= FftMaxLength; length *= 2) {
    const int index = std::countr_zero(static_cast<unsigned>(length));
    plans.forward[index] = fftw_plan_dft_1d(length, work, work, FFTW_FORWARD, flags);
    plans.inverse[index] = fftw_plan_dft_1d(length, work, work, FFTW_BACKWARD, flags);
    plans.inverseOutOfPlace[index] =
        fftw_plan_dft_1d(length, work, out, FFTW_BACKWARD, flags | FFTW_PRESERVE_INPUT);
  }
}

void MakePlans() {
  fftw_complex* work = fftw_alloc_complex(FftMaxLength);
  fftw_complex* out = fftw_alloc_complex(FftMaxLength);
  plannedAlignment = fftw_alignment_of(&work[0][0]);
  MakePlanSet(alignedPlans, work, out, FFTW_ESTIMATE);
  MakePlanSet(unalignedPlans, work, out, FFTW_ESTIMATE | FFTW_UNALIGNED);
  fftw_free(out);
  fftw_free(work);
}

bool IsAligned(FftComplex* data) {
  return fftw_alignment_of(&data->re) == plannedAlignment;
}

int PlanIndex(int length) {
  return std::countr_zero(static_cast<unsigned>(length));
}

void Execute(FftComplex* data, int length, int direction) {
  InitFft();
  const PlanSet& plans = IsAligned(data) ? alignedPlans : unalignedPlans;
  const int index = PlanIndex(length);
  auto* complexData = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(direction == FftDirInverse ? plans.inverse[index] : plans.forward[index],
                   complexData, complexData);
}

// The plan preserves in, so the const_cast never leads to a write.
void ExecuteInverse(const FftComplex* in, FftComplex* out, int length) {
  InitFft();
  auto* input = const_cast<FftComplex*>(in);
  const PlanSet& plans = IsAligned(input) && IsAligned(out) ? alignedPlans : unalignedPlans;
  fftw_execute_dft(plans.inverseOutOfPlace[PlanIndex(length)],
                   reinterpret_cast<fftw_complex*>(input), reinterpret_cast<fftw_complex*>(out));
}

// out[i] = {in[i] x scale, 0}: a real frame as complex values, two per step (every FFT length
// is even), with whole values per store where SSE2 is available.
void RealToComplex(const double* in, FftComplex* out, int length, double scale) {
#if defined(__SSE2__)
  const __m128d factor = _mm_set1_pd(scale);
  const __m128d zero = _mm_setzero_pd();
  for (int i = 0; i < length; i += 2) {
    const __m128d pair = _mm_mul_pd(_mm_loadu_pd(in + i), factor);
    _mm_storeu_pd(&out[i].re, _mm_unpacklo_pd(pair, zero));
    _mm_storeu_pd(&out[i + 1].re, _mm_unpackhi_pd(pair, zero));
  }
#else
  for (int i = 0; i < length; i++) out[i] = FftComplex{in[i] * scale, 0.0};
#endif
}

// out[i] = in[2 i] x scale: the real parts of complex values, two per step as above.
void RealParts(const double* __restrict in, double* __restrict out, int length, double scale) {
  for (int i = 0; i < length; i += 2) {
    out[i] = in[2 * i] * scale;
    out[i + 1] = in[2 * i + 2] * scale;
  }
}

}  // namespace

void InitFft() {
  std::call_once(plansMade, MakePlans);
}

bool IsFftLength(int length) {
  return length >= FftMinLength && length <= FftMaxLength &&
         std::has_single_bit(static_cast<unsigned>(length));
}

void FftTransform(FftComplex* data, int length, int direction) {
  if (!IsFftLength(length)) return;
  Execute(data, length, direction);
}

void FftForward(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                int oversampling) {
  const int length = frame.GetSize();
  fftBuf.Resize(length);
  if (!IsFftLength(length) || utils::IsAllZero(frame)) {
    std::fill(fftBuf.begin(), fftBuf.end(), FftComplex{});
    return;
  }
  // Scaled by 1 / N (N = length / oversampling) rather than 1 / length, so that zero-extension
  // does not change the level of a bin.
  const double scale = (1.0 / length) * oversampling;
  RealToComplex(frame.Get(), fftBuf.Get(), length, scale);
  Execute(fftBuf.Get(), length, FftDirForward);
}

void FftInverse(const WDL_TypedBuf<FftComplex>& fftBuf, WDL_TypedBuf<double>& result,
                int oversampling, WDL_TypedBuf<FftComplex>& work) {
  const int length = fftBuf.GetSize();
  result.Resize(length);
  if (!IsFftLength(length) || utils::IsAllZeroComplex(fftBuf)) {
    std::fill(result.begin(), result.end(), 0.0);
    return;
  }
  work.Resize(length);
  ExecuteInverse(fftBuf.Get(), work.Get(), length);
  RealParts(&work.Get()->re, result.Get(), length, 1.0 / oversampling);
}

}  // namespace analysis
