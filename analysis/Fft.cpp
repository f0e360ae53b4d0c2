#include "analysis/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/BufferStats.h"

namespace analysis {

namespace {

// The plans of one length: in place in both directions, out of place forward and out of place
// inverse (input preserved). The aligned plans run only on arrays with the alignment of the
// arrays they were planned on, where FFTW may use its SIMD codelets; the unaligned plans, about
// half as fast, run on any other caller buffers.
struct PlanSet {
  fftw_plan forwardInPlace;
  fftw_plan inverseInPlace;
  fftw_plan forward;
  fftw_plan inverse;
};

struct LengthPlans {
  PlanSet aligned;
  PlanSet unaligned;
  int alignment;
};

constexpr int kNumLengths = std::countr_zero(static_cast<unsigned>(FftMaxLength)) + 1;

// Published once per length and never freed: a plan must outlive every caller that may still
// be executing it.
std::array<std::atomic<const LengthPlans*>, kNumLengths> lengthPlans{};

// FFTW's planner is not thread-safe; executing finished plans is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

int PlanIndex(int length) {
  return std::countr_zero(static_cast<unsigned>(length));
}

PlanSet MakePlanSet(int length, fftw_complex* in, fftw_complex* out, unsigned flags) {
  return PlanSet{fftw_plan_dft_1d(length, in, in, FFTW_FORWARD, flags),
                 fftw_plan_dft_1d(length, in, in, FFTW_BACKWARD, flags),
                 fftw_plan_dft_1d(length, in, out, FFTW_FORWARD, flags),
                 fftw_plan_dft_1d(length, in, out, FFTW_BACKWARD, flags | FFTW_PRESERVE_INPUT)};
}

const LengthPlans& PlansOf(int length) {
  const LengthPlans* plans = lengthPlans[PlanIndex(length)].load(std::memory_order_acquire);
  if (plans == nullptr) {
    PrepareFft(length);
    plans = lengthPlans[PlanIndex(length)].load(std::memory_order_acquire);
  }
  return *plans;
}

bool IsAligned(const LengthPlans& plans, const FftComplex* data) {
  return fftw_alignment_of(const_cast<double*>(&data->re)) == plans.alignment;
}

void ExecuteInPlace(FftComplex* data, int length, int direction) {
  const LengthPlans& plans = PlansOf(length);
  const PlanSet& set = IsAligned(plans, data) ? plans.aligned : plans.unaligned;
  auto* complexData = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(direction == FftDirInverse ? set.inverseInPlace : set.forwardInPlace,
                   complexData, complexData);
}

// Out of place: FFTW's in-place plans allocate a buffer on every run, these never do. The
// inverse plan preserves in, so the const_cast never leads to a write.
void ExecuteOutOfPlace(const FftComplex* in, FftComplex* out, int length, int direction) {
  const LengthPlans& plans = PlansOf(length);
  const PlanSet& set =
      IsAligned(plans, in) && IsAligned(plans, out) ? plans.aligned : plans.unaligned;
  fftw_execute_dft(direction == FftDirInverse ? set.inverse : set.forward,
                   reinterpret_cast<fftw_complex*>(const_cast<FftComplex*>(in)),
                   reinterpret_cast<fftw_complex*>(out));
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
  // Constructs the planner lock before any thread can race to it.
  PlannerMutex();
}

void PrepareFft(int length) {
  if (!IsFftLength(length)) return;
  std::atomic<const LengthPlans*>& slot = lengthPlans[PlanIndex(length)];
  if (slot.load(std::memory_order_acquire) != nullptr) return;
  std::lock_guard<std::mutex> lock(PlannerMutex());
  if (slot.load(std::memory_order_relaxed) != nullptr) return;
  fftw_complex* in = fftw_alloc_complex(static_cast<size_t>(length));
  fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(length));
  auto* plans = new LengthPlans{MakePlanSet(length, in, out, FFTW_ESTIMATE),
                                MakePlanSet(length, in, out, FFTW_ESTIMATE | FFTW_UNALIGNED),
                                fftw_alignment_of(&in[0][0])};
  fftw_free(out);
  fftw_free(in);
  slot.store(plans, std::memory_order_release);
}

bool IsFftLength(int length) {
  return length >= FftMinLength && length <= FftMaxLength &&
         std::has_single_bit(static_cast<unsigned>(length));
}

void FftTransform(FftComplex* data, int length, int direction) {
  if (!IsFftLength(length)) return;
  ExecuteInPlace(data, length, direction);
}

void FftForward(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                int oversampling, WDL_TypedBuf<FftComplex>& work) {
  const int length = frame.GetSize();
  fftBuf.Resize(length);
  if (!IsFftLength(length) || utils::IsAllZero(frame)) {
    std::fill(fftBuf.begin(), fftBuf.end(), FftComplex{});
    return;
  }
  // Scaled by 1 / N (N = length / oversampling) rather than 1 / length, so that zero-extension
  // does not change the level of a bin.
  const double scale = (1.0 / length) * oversampling;
  work.Resize(length);
  RealToComplex(frame.Get(), work.Get(), length, scale);
  ExecuteOutOfPlace(work.Get(), fftBuf.Get(), length, FftDirForward);
}

void FftForward(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                int oversampling) {
  WDL_TypedBuf<FftComplex> work;
  FftForward(frame, fftBuf, oversampling, work);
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
  ExecuteOutOfPlace(fftBuf.Get(), work.Get(), length, FftDirInverse);
  RealParts(&work.Get()->re, result.Get(), length, 1.0 / oversampling);
}

}  // namespace analysis
