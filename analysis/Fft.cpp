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

#include "framework/base/VectorClones.h"
#include "utils/BufferStats.h"

namespace analysis {

namespace {

// The plans of one length: in place in both directions, the out-of-place inverse (input
// preserved) and the real-input forward transform (input preserved). The aligned plans run
// only on arrays with the alignment of the arrays they were planned on, where FFTW may use its
// SIMD codelets; the unaligned plans, about half as fast, run on any other caller buffers.
struct PlanSet {
  fftw_plan forwardInPlace;
  fftw_plan inverseInPlace;
  fftw_plan inverse;
  fftw_plan forwardReal;
};

// The unaligned plans take as long to make as the aligned ones and serve only callers whose
// buffers FFTW did not align (every heap block of this process is aligned as FFTW's are): they
// are made on first use.
struct LengthPlans {
  PlanSet aligned;
  std::atomic<const PlanSet*> unaligned{nullptr};
  int alignment = 0;
};

constexpr int kNumLengths = std::countr_zero(static_cast<unsigned>(FftMaxLength)) + 1;

// Published once per length and never freed: a plan must outlive every caller that may still
// be executing it.
std::array<std::atomic<LengthPlans*>, kNumLengths> lengthPlans{};

// FFTW's planner is not thread-safe; executing finished plans is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

int PlanIndex(int length) {
  return std::countr_zero(static_cast<unsigned>(length));
}

// Planner mutex held.
PlanSet MakePlanSet(int length, unsigned flags) {
  fftw_complex* in = fftw_alloc_complex(static_cast<size_t>(length));
  fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(length));
  const PlanSet set{fftw_plan_dft_1d(length, in, in, FFTW_FORWARD, flags),
                    fftw_plan_dft_1d(length, in, in, FFTW_BACKWARD, flags),
                    fftw_plan_dft_1d(length, in, out, FFTW_BACKWARD, flags | FFTW_PRESERVE_INPUT),
                    fftw_plan_dft_r2c_1d(length, &in[0][0], out, flags | FFTW_PRESERVE_INPUT)};
  fftw_free(out);
  fftw_free(in);
  return set;
}

LengthPlans& PlansOf(int length) {
  LengthPlans* plans = lengthPlans[PlanIndex(length)].load(std::memory_order_acquire);
  if (plans == nullptr) {
    PrepareFft(length);
    plans = lengthPlans[PlanIndex(length)].load(std::memory_order_acquire);
  }
  return *plans;
}

const PlanSet& UnalignedPlans(int length, LengthPlans& plans) {
  const PlanSet* set = plans.unaligned.load(std::memory_order_acquire);
  if (set != nullptr) return *set;
  std::lock_guard<std::mutex> lock(PlannerMutex());
  set = plans.unaligned.load(std::memory_order_relaxed);
  if (set == nullptr) {
    set = new PlanSet(MakePlanSet(length, FFTW_ESTIMATE | FFTW_UNALIGNED));
    plans.unaligned.store(set, std::memory_order_release);
  }
  return *set;
}

bool IsAligned(const LengthPlans& plans, const double* data) {
  return fftw_alignment_of(const_cast<double*>(data)) == plans.alignment;
}

bool IsAligned(const LengthPlans& plans, const FftComplex* data) {
  return IsAligned(plans, &data->re);
}

// The aligned plans when every array is aligned as they were planned, otherwise the unaligned.
template <typename... Arrays>
const PlanSet& PlansFor(int length, const Arrays*... arrays) {
  LengthPlans& plans = PlansOf(length);
  if ((IsAligned(plans, arrays) && ...)) return plans.aligned;
  return UnalignedPlans(length, plans);
}

void ExecuteInPlace(FftComplex* data, int length, int direction) {
  const PlanSet& set = PlansFor(length, data);
  auto* complexData = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(direction == FftDirInverse ? set.inverseInPlace : set.forwardInPlace,
                   complexData, complexData);
}

// Out of place: FFTW's in-place plans allocate a buffer on every run, this one never does. The
// plan preserves in, so the const_cast never leads to a write.
void ExecuteInverse(const FftComplex* in, FftComplex* out, int length) {
  const PlanSet& set = PlansFor(length, in, out);
  fftw_execute_dft(set.inverse, reinterpret_cast<fftw_complex*>(const_cast<FftComplex*>(in)),
                   reinterpret_cast<fftw_complex*>(out));
}

// Bins 0 to length / 2 of the spectrum of a real frame; the plan preserves in, so the const_cast
// never leads to a write.
void ExecuteRealForward(const double* in, FftComplex* out, int length) {
  const PlanSet& set = PlansFor(length, in, out);
  fftw_execute_dft_r2c(set.forwardReal, const_cast<double*>(in),
                       reinterpret_cast<fftw_complex*>(out));
}

// values[i] *= scale, with the widest vectors the processor has.
DUOSCOPE_VECTOR_CLONES void Scale(double* __restrict values, int n, double scale) {
  for (int i = 0; i < n; i++) values[i] *= scale;
}

// Scales bins 0 to length / 2; with mirror, fills the upper half from them: the spectrum of a
// real frame is conjugate-symmetric, X[length - k] = conj(X[k]). One pass, a whole bin per load
// and store where SSE2 is available.
void ScaleBins(FftComplex* bins, int length, double scale, bool mirror) {
  const int half = length / 2;
  if (!mirror) {
    Scale(&bins[0].re, 2 * (half + 1), scale);
    return;
  }
  bins[0] = FftComplex{bins[0].re * scale, bins[0].im * scale};
  bins[half] = FftComplex{bins[half].re * scale, bins[half].im * scale};
#if defined(__SSE2__)
  const __m128d factor = _mm_set1_pd(scale);
  const __m128d negateIm = _mm_set_pd(-0.0, 0.0);
  for (int k = 1; k < half; k++) {
    const __m128d bin = _mm_mul_pd(_mm_loadu_pd(&bins[k].re), factor);
    _mm_storeu_pd(&bins[k].re, bin);
    _mm_storeu_pd(&bins[length - k].re, _mm_xor_pd(bin, negateIm));
  }
#else
  for (int k = 1; k < half; k++) {
    bins[k] = FftComplex{bins[k].re * scale, bins[k].im * scale};
    bins[length - k] = FftComplex{bins[k].re, -bins[k].im};
  }
#endif
}

// The forward transform of a real frame, all bins or (mirror false) bins 0 to L / 2.
void ForwardReal(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                 int oversampling, bool mirror) {
  const int length = frame.GetSize();
  fftBuf.Resize(length);
  if (!IsFftLength(length) || utils::IsAllZero(frame)) {
    std::fill(fftBuf.begin(), mirror ? fftBuf.end() : fftBuf.begin() + length / 2 + 1,
              FftComplex{});
    return;
  }
  // Scaled by 1 / N (N = length / oversampling) rather than 1 / length, so that zero-extension
  // does not change the level of a bin.
  ExecuteRealForward(frame.Get(), fftBuf.Get(), length);
  ScaleBins(fftBuf.Get(), length, (1.0 / length) * oversampling, mirror);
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
  std::atomic<LengthPlans*>& slot = lengthPlans[PlanIndex(length)];
  if (slot.load(std::memory_order_acquire) != nullptr) return;
  std::lock_guard<std::mutex> lock(PlannerMutex());
  if (slot.load(std::memory_order_relaxed) != nullptr) return;
  auto* plans = new LengthPlans;
  plans->aligned = MakePlanSet(length, FFTW_ESTIMATE);
  fftw_complex* probe = fftw_alloc_complex(1);
  plans->alignment = fftw_alignment_of(&probe[0][0]);
  fftw_free(probe);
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
                int oversampling) {
  ForwardReal(frame, fftBuf, oversampling, true);
}

void FftForwardHalf(const WDL_TypedBuf<double>& frame, WDL_TypedBuf<FftComplex>& fftBuf,
                    int oversampling) {
  ForwardReal(frame, fftBuf, oversampling, false);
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
