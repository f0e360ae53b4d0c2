// Fast convolution gives what the convolution sum gives, for filters of any length it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/FirConvolution.h"

namespace {

// Repeatable noise in [-0.5, 0.5): the seed steps by unsigned arithmetic that wraps at 32 bits,
// and its top 24 bits fit a float exactly.
std::vector<float> Random(size_t n, uint32_t seed) {
  std::vector<float> out(n);
  for (float& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
  }
  return out;
}

TEST(FirConvolution, MatchesTheConvolutionSum) {
  const std::vector<float> signal = Random(20000, 1u);
  for (const size_t length : {1u, 2u, 3u, 100u, 4097u, 8192u}) {
    const std::vector<float> taps = Random(length, 2u + static_cast<uint32_t>(length));
    const std::vector<float> fast = analysis::ConvolveFir(signal, taps);
    ASSERT_EQ(fast.size(), signal.size()) << length;
    // Checking one sample in seven keeps the direct sum affordable, as it costs up to 8192
    // products per sample.
    for (size_t i = 0; i < signal.size(); i += 7) {
      double sum = 0.0;
      // Samples before the start of the signal count as zero, so output i uses at most i + 1 taps.
      for (size_t n = 0; n < taps.size() && n <= i; ++n)
        sum += static_cast<double>(taps[n]) * signal[i - n];
      ASSERT_NEAR(fast[i], sum, 1e-4) << "taps " << length << ", sample " << i;
    }
  }
}

TEST(FirConvolution, RefusesNoTapsAndFiltersLongerThanItsTransforms) {
  const std::vector<float> signal = Random(100, 1u);
  EXPECT_TRUE(analysis::ConvolveFir(signal, {}).empty());
  // 16384 taps is the longest filter accepted; one more gives an empty result, not a truncated
  // filter.
  EXPECT_TRUE(analysis::ConvolveFir(signal, Random(16385, 3u)).empty());
  EXPECT_EQ(analysis::ConvolveFir(signal, Random(16384, 3u)).size(), signal.size());
  EXPECT_TRUE(analysis::ConvolveFir({}, {1.0f}).empty());
}

}  // namespace
