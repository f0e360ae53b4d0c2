/*
 * Computes the filter's spectrum once, then zero-pads, transforms, multiplies and inverts the
 * signal block by block, adding each result into a double sum where its tail overlaps what
 * follows.
 */
#include "analysis/FirConvolution.h"

#include <algorithm>

#include "analysis/Fft.h"
#include "utils/FftComplex.h"

namespace analysis {

std::vector<float> ConvolveFir(const std::vector<float>& signal, const std::vector<float>& taps) {
  if (taps.empty() || 2 * taps.size() > static_cast<size_t>(FftMaxLength)) return {};
  int length = FftMinLength;
  while (length < 2 * static_cast<int>(taps.size())) length *= 2;
  // The longest block whose filtered result still fits the transform, so nothing wraps round: with
  // length 256 and 100 taps, 157 + 100 - 1 = 256.
  const size_t block = static_cast<size_t>(length) - taps.size() + 1;
  std::vector<FftComplex> filter(static_cast<size_t>(length));
  for (size_t n = 0; n < taps.size(); ++n) filter[n].re = taps[n];
  FftTransform(filter.data(), length, FftDirForward);

  // The extra length leaves room for the last block, which adds a full transform from its start.
  std::vector<double> sum(signal.size() + static_cast<size_t>(length));
  std::vector<FftComplex> work(static_cast<size_t>(length));
  const double scale = 1.0 / length;
  for (size_t start = 0; start < signal.size(); start += block) {
    const size_t count = std::min(block, signal.size() - start);
    // Clears the previous block's output, imaginary parts included.
    std::fill(work.begin(), work.end(), FftComplex{});
    for (size_t i = 0; i < count; ++i) work[i].re = signal[start + i];
    FftTransform(work.data(), length, FftDirForward);
    for (size_t k = 0; k < work.size(); ++k) {
      const FftComplex x = work[k], h = filter[k];
      work[k] = {x.re * h.re - x.im * h.im, x.re * h.im + x.im * h.re};
    }
    FftTransform(work.data(), length, FftDirInverse);
    for (size_t i = 0; i < work.size(); ++i) sum[start + i] += work[i].re * scale;
  }
  return std::vector<float>(sum.begin(), sum.begin() + static_cast<std::ptrdiff_t>(signal.size()));
}

}  // namespace analysis
