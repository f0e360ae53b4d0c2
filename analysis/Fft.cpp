#include "analysis/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>

#include "utils/BufferStats.h"

namespace analysis {

namespace {

// Plans indexed by log2 of the length; in-place and alignment-agnostic, so they run on any
// caller buffer through fftw_execute_dft.
constexpr int kNumLengths = std::countr_zero(static_cast<unsigned>(FftMaxLength)) + 1;
std::array<fftw_plan, kNumLengths> forwardPlans{};
std::array<fftw_plan, kNumLengths> inversePlans{};
std::once_flag plansMade;

void MakePlans() {
  fftw_complex* work = fftw_alloc_complex(FftMaxLength);
  for (int length = FftMinLength; length <= FftMaxLength; length *= 2) {
    const int index = std::countr_zero(static_cast<unsigned>(length));
    forwardPlans[index] =
        fftw_plan_dft_1d(length, work, work, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
    inversePlans[index] =
        fftw_plan_dft_1d(length, work, work, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
  }
  fftw_free(work);
}

fftw_plan PlanFor(int length, int direction) {
  const int index = std::countr_zero(static_cast<unsigned>(length));
  return direction == FftDirInverse ? inversePlans[index] : forwardPlans[index];
}

void Execute(double* data, int length, int direction) {
  InitFft();
  auto* complexData = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(PlanFor(length, direction), complexData, complexData);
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
  Execute(&data->re, length, direction);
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
  const double* in = frame.Get();
  FftComplex* out = fftBuf.Get();
  for (int i = 0; i < length; i++) out[i] = FftComplex{in[i] * scale, 0.0};
  Execute(&out->re, length, FftDirForward);
}

void FftInverse(const WDL_TypedBuf<FftComplex>& fftBuf, WDL_TypedBuf<double>& result,
                int oversampling) {
  const int length = fftBuf.GetSize();
  if (!IsFftLength(length) || utils::IsAllZeroComplex(fftBuf)) {
    result.Resize(length);
    std::fill(result.begin(), result.end(), 0.0);
    return;
  }
  // The spectrum is copied into result, viewed as length complex values, transformed there and
  // then compacted to its real parts: result[n] = re[n] sits at index 2 n, which is never below
  // n, so the forward pass reads every value before it is overwritten.
  result.Resize(2 * length);
  double* work = result.Get();
  std::memcpy(work, fftBuf.Get(), sizeof(FftComplex) * static_cast<size_t>(length));
  Execute(work, length, FftDirInverse);
  const double scale = 1.0 / oversampling;
  for (int i = 0; i < length; i++) work[i] = work[2 * i] * scale;
  result.Resize(length);
}

}  // namespace analysis
