/*
 * Checks the FFT wrappers by three kinds of evidence: direct evaluation of the DFT sums, levels
 * known in closed form, and round trips in which the inverse must give back the frame. The
 * transform works in place and unscaled, while the forward wrapper scales by oversampling / length
 * and the inverse divides by oversampling, so the pair cancels. Input comes from seeded noise, so
 * a run can be repeated. Other cases cover silence, unsupported lengths, leftover buffer contents,
 * misaligned data and threads that prepare and transform at the same time. Some tests call InitFft
 * first, others go straight to the wrappers.
 */
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "analysis/Fft.h"
#include "analysis/Windows.h"

namespace {

// The same length and seed give the same samples on every run, so a failure can be reproduced.
// Callers needing independent real and imaginary parts pass two different seeds.
WDL_TypedBuf<double> Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  WDL_TypedBuf<double> buf(n);
  for (double& x : buf) x = dist(rng);
  return buf;
}

double Magnitude(const FftComplex& c) {
  return std::hypot(c.re, c.im);
}

class FftRoundTrip : public testing::TestWithParam<int> {
 protected:
  // Runs once before the first length of the suite, not once per parameter.
  static void SetUpTestSuite() { analysis::InitFft(); }
};

TEST_P(FftRoundTrip, InverseOfForwardReturnsTheFrame) {
  const int length = GetParam();
  const WDL_TypedBuf<double> frame = Noise(length, static_cast<unsigned>(length));
  WDL_TypedBuf<FftComplex> spectrum;
  WDL_TypedBuf<double> result;
  analysis::FftForward(frame, spectrum, 1);
  ASSERT_EQ(spectrum.GetSize(), length);
  WDL_TypedBuf<FftComplex> work;
  analysis::FftInverse(spectrum, result, 1, work);
  ASSERT_EQ(result.GetSize(), length);
  double maxError = 0.0;
  double maxValue = 0.0;
  for (int i = 0; i < length; i++) {
    maxError = std::max(maxError, std::abs(result[i] - frame[i]));
    maxValue = std::max(maxValue, std::abs(frame[i]));
  }
  // The error is taken relative to the frame's peak, which noise keeps above zero, so the division
  // is defined.
  EXPECT_LT(maxError / maxValue, 1e-12);
}

// The longest length here, 32768, is half of the 65536 that a later test expects to be refused.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftRoundTrip,
                         testing::Values(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,
                                         16384, 32768));

// The transform against a direct evaluation of its defining sums.
TEST(FftTransform, MatchesTheDftInNaturalOrderWithoutScaling) {
  analysis::InitFft();
  // The direct sum needs length * length terms per direction, 65536 of them at 256, which is why
  // the lengths stay short.
  for (int length : {2, 4, 8, 64, 256}) {
    SCOPED_TRACE(length);
    const WDL_TypedBuf<double> re = Noise(length, 1);
    const WDL_TypedBuf<double> im = Noise(length, 2);
    for (int direction : {analysis::FftDirForward, analysis::FftDirInverse}) {
      std::vector<FftComplex> data(static_cast<size_t>(length));
      // Refilled for each direction because the transform overwrites its input.
      for (int i = 0; i < length; i++) data[i] = {re[i], im[i]};
      analysis::FftTransform(data.data(), length, direction);
      // Forward uses the negative exponent. With length 4, k = 1 and n = 1 the angle is -pi/2, so
      // the factor is -i; the inverse gives +i.
      const double sign = direction == analysis::FftDirForward ? -1.0 : 1.0;
      for (int k = 0; k < length; k++) {
        std::complex<double> sum;
        // The product starts with a double and is evaluated left to right, so k * n is never
        // formed as an int.
        for (int n = 0; n < length; n++)
          sum += std::complex<double>(re[n], im[n]) *
                 std::polar(1.0, sign * 2.0 * std::numbers::pi * k * n / length);
        EXPECT_NEAR(data[k].re, sum.real(), 1e-10) << "bin " << k;
        EXPECT_NEAR(data[k].im, sum.imag(), 1e-10) << "bin " << k;
      }
    }
  }
}

// Every bin of a real frame's spectrum, the upper half (filled by symmetry) included, against
// the defining sum scaled by oversampling / L; the frame itself is left as it was.
TEST(FftForward, EveryBinMatchesTheScaledDft) {
  analysis::InitFft();
  for (int length : {2, 4, 8, 64, 2048}) {
    for (int oversampling : {1, 2}) {
      SCOPED_TRACE(testing::Message() << length << " x" << oversampling);
      // The frame is noise over its full length, with no zero tail, so oversampling acts here
      // purely as a scale factor.
      const WDL_TypedBuf<double> frame = Noise(length, 3);
      // A copy to compare with: the transform must leave its input as it was.
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
      const WDL_TypedBuf<double> before = frame;
      WDL_TypedBuf<FftComplex> spectrum;
      analysis::FftForward(frame, spectrum, oversampling);
      ASSERT_EQ(spectrum.GetSize(), length);
      // For length 2048 and oversampling 2 this is 2 / 2048 = 1 / 1024, the reciprocal of the
      // frame length before zero-extension.
      const double scale = static_cast<double>(oversampling) / length;
      for (int k = 0; k < length; k++) {
        std::complex<double> sum;
        for (int n = 0; n < length; n++)
          sum += frame[n] * std::polar(1.0, -2.0 * std::numbers::pi * k * n / length);
        ASSERT_NEAR(spectrum[k].re, sum.real() * scale, 1e-12) << "bin " << k;
        ASSERT_NEAR(spectrum[k].im, sum.imag() * scale, 1e-12) << "bin " << k;
      }
      ASSERT_TRUE(std::equal(frame.begin(), frame.end(), before.begin()));
    }
  }
}

// The half transform gives the full one's lower bins bit for bit and leaves the others alone,
// for noise and for silence.
TEST(FftForwardHalf, LowerBinsAsTheFullTransformUpperBinsUntouched) {
  constexpr int kLength = 2048;
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "noise");
    WDL_TypedBuf<double> frame = Noise(kLength, 7);
    if (silent) std::fill(frame.begin(), frame.end(), 0.0);
    // The half buffer is sized beforehand so that its upper bins hold known values; the full one
    // starts empty and is sized by the forward call.
    WDL_TypedBuf<FftComplex> full, half(kLength);
    // A marker no upper bin may lose. In the silent case it also shows that zeros are written to
    // the lower bins alone.
    std::fill(half.begin(), half.end(), FftComplex{5.0, -5.0});
    analysis::FftForward(frame, full, 2);
    analysis::FftForwardHalf(frame, half, 2);
    ASSERT_EQ(half.GetSize(), kLength);
    // The range includes bin 1024, the Nyquist bin, so 1025 bins are compared and the remaining
    // 1023 must keep the marker.
    for (int k = 0; k <= kLength / 2; k++)
      ASSERT_TRUE(half[k].re == full[k].re && half[k].im == full[k].im) << "bin " << k;
    for (int k = kLength / 2 + 1; k < kLength; k++)
      ASSERT_TRUE(half[k].re == 5.0 && half[k].im == -5.0) << "bin " << k;
  }
}

TEST(FftTransform, UnsupportedLengthsLeaveTheDataAlone) {
  // Covers lengths below 2, lengths that are not powers of two, and a power of two that is too
  // long.
  for (int length : {0, 1, 3, 6, 65536}) {
    // At least one element is allocated, so length 0 still passes a pointer to real data and
    // leaves a value to check.
    std::vector<FftComplex> data(static_cast<size_t>(std::max(length, 1)), FftComplex{1.0, 2.0});
    analysis::FftTransform(data.data(), length, analysis::FftDirForward);
    for (const FftComplex& c : data) EXPECT_TRUE(c.re == 1.0 && c.im == 2.0) << length;
  }
}

// Memory from the fftw_alloc functions must go back through fftw_free, not delete, hence a deleter
// for unique_ptr.
struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

// Data that FFTW's SIMD code cannot load aligned (8 bytes past an aligned address) takes the
// alignment-agnostic plans; it must transform exactly as aligned data does.
TEST(FftTransform, MisalignedDataTransformsLikeAlignedData) {
  analysis::InitFft();
  for (int length : {2, 4, 16, 256, 2048, 32768}) {
    SCOPED_TRACE(length);
    const std::unique_ptr<fftw_complex, FftwFree> alignedBlock(fftw_alloc_complex(length));
    // Two doubles per complex value, plus one so that the block still holds all the data after the
    // shift by one double.
    const std::unique_ptr<double, FftwFree> rawBlock(fftw_alloc_real(2 * length + 1));
    // The casts rely on FftComplex having the layout of fftw_complex: two doubles, real part
    // first.
    auto* aligned = reinterpret_cast<FftComplex*>(alignedBlock.get());
    auto* misaligned = reinterpret_cast<FftComplex*>(rawBlock.get() + 1);
    // Guards the premise: with equal alignment the two transforms could take the same path and the
    // comparison would prove nothing.
    ASSERT_NE(fftw_alignment_of(&misaligned->re), fftw_alignment_of(&aligned->re));
    const WDL_TypedBuf<double> re = Noise(length, 5);
    const WDL_TypedBuf<double> im = Noise(length, 6);
    for (int direction : {analysis::FftDirForward, analysis::FftDirInverse}) {
      for (int i = 0; i < length; i++) aligned[i] = misaligned[i] = {re[i], im[i]};
      analysis::FftTransform(aligned, length, direction);
      analysis::FftTransform(misaligned, length, direction);
      // Unscaled sums grow with the length and different plans may round differently, so the
      // tolerance grows too: 2e-13 at length 2, about 2e-10 at 2048.
      const double tolerance = 1e-13 * length;
      for (int k = 0; k < length; k++) {
        ASSERT_NEAR(misaligned[k].re, aligned[k].re, tolerance) << "bin " << k;
        ASSERT_NEAR(misaligned[k].im, aligned[k].im, tolerance) << "bin " << k;
      }
    }
  }
}

// One signal and the level expected at one bin. Cycles are counted over the frame before
// zero-extension, so a sine's bin is cyclesPerFrame * oversampling: 64 cycles at oversampling 2
// peak at bin 128.
struct LevelCase {
  const char* name;
  double cyclesPerFrame;  // 0: constant 1.0
  int oversampling;
  int bin;
  double expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.name;
}

class FftForwardLevel : public testing::TestWithParam<LevelCase> {};

// A bin reads the level of the signal under the window, scaled by the frame length N whatever
// the zero-extension.
TEST_P(FftForwardLevel, HanningFrameReadsTheWindowedLevel) {
  const LevelCase& c = GetParam();
  constexpr int n = 2048;
  WDL_TypedBuf<double> frame;
  analysis::MakeHanningWindow(n, frame);
  // The sine is multiplied into the window in place; for the constant case the window itself is
  // already the signal.
  for (int i = 0; i < n; i++) {
    if (c.cyclesPerFrame != 0.0)
      frame[i] *= std::sin(2.0 * std::numbers::pi * c.cyclesPerFrame * i / n);
  }
  // Extending after windowing keeps the window on the first n samples. The expected levels hold
  // only if the added samples are zero.
  frame.Resize(n * c.oversampling);
  WDL_TypedBuf<FftComplex> spectrum;
  analysis::FftForward(frame, spectrum, c.oversampling);
  ASSERT_EQ(spectrum.GetSize(), n * c.oversampling);
  EXPECT_NEAR(Magnitude(spectrum[c.bin]), c.expected, 2e-4);
  // Real input: the upper bins mirror the lower ones as complex conjugates.
  const int mirror = c.bin == 0 ? 0 : spectrum.GetSize() - c.bin;
  // Bin 0 is its own mirror, so there the check on the imaginary part demands that it be
  // practically zero. Bin 128 of 4096 is compared with bin 3968.
  EXPECT_NEAR(spectrum[mirror].re, spectrum[c.bin].re, 1e-12);
  EXPECT_NEAR(spectrum[mirror].im, -spectrum[c.bin].im, 1e-12);
}

// A Hann window averages about 0.5, which is the constant's level at bin 0. A unit sine splits
// evenly between its bin and the mirror bin, leaving 0.25 in each. The lambda turns each name into
// part of the test name, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, FftForwardLevel,
                         testing::Values(LevelCase{"SineAtBin64", 64.0, 1, 64, 0.25},
                                         LevelCase{"SineAtBin64_Oversampled", 64.0, 2, 128, 0.25},
                                         LevelCase{"SineAtBin300", 300.0, 1, 300, 0.25},
                                         LevelCase{"ConstantAtDc", 0.0, 1, 0, 0.4998},
                                         LevelCase{"ConstantAtDc_Oversampled", 0.0, 4, 0, 0.4998}),
                         [](const auto& p) { return p.param.name; });

TEST(FftForward, OversampledRoundTripKeepsTheZeroTail) {
  constexpr int n = 1024;
  for (int oversampling : {2, 4}) {
    WDL_TypedBuf<double> frame = Noise(n, 9);
    frame.Resize(n * oversampling);
    WDL_TypedBuf<FftComplex> spectrum;
    WDL_TypedBuf<double> result;
    analysis::FftForward(frame, spectrum, oversampling);
    WDL_TypedBuf<FftComplex> work;
    // Must receive the same oversampling as the forward call. At 2 the forward scale is 2 / 2048,
    // the unscaled inverse multiplies by 2048, and the division by 2 restores the frame.
    analysis::FftInverse(spectrum, result, oversampling, work);
    ASSERT_EQ(result.GetSize(), n * oversampling);
    for (int i = 0; i < n * oversampling; i++) ASSERT_NEAR(result[i], frame[i], 1e-13) << i;
  }
}

// Values at or below 1e-16 count as silence: the wrappers give exact zeros, which a transform
// of such values would not.
TEST(FftWrappers, SilenceGivesExactZerosWithoutTransform) {
  WDL_TypedBuf<double> frame(2048);
  // Mixes values exactly at the threshold with negative ones, so the limit must be inclusive and
  // apply to magnitudes.
  for (int i = 0; i < 2048; i++) frame[i] = (i % 3 == 0 ? 1e-16 : -0.7e-16);
  // Starts with the wrong size and a nonzero value, so the silent path has to resize and clear the
  // output too.
  WDL_TypedBuf<FftComplex> spectrum(5);
  spectrum[0] = {3.0, 4.0};
  analysis::FftForward(frame, spectrum, 1);
  ASSERT_EQ(spectrum.GetSize(), 2048);
  for (const FftComplex& c : spectrum) ASSERT_TRUE(c.re == 0.0 && c.im == 0.0);

  // Places threshold values in both parts, with negative ones in the imaginary part.
  for (int i = 0; i < 2048; i++) spectrum[i] = {i % 2 ? 1e-16 : 0.0, i % 5 ? -1e-16 : 0.0};
  WDL_TypedBuf<double> result(7);
  result[0] = 5.0;
  WDL_TypedBuf<FftComplex> work;
  analysis::FftInverse(spectrum, result, 1, work);
  ASSERT_EQ(result.GetSize(), 2048);
  for (double x : result) ASSERT_EQ(x, 0.0);
}

TEST(FftWrappers, AboveTheThresholdIsTransformed) {
  WDL_TypedBuf<double> frame(64);
  // A single sample above the threshold is enough to require a transform. A lone impulse has the
  // same magnitude in every bin, 2e-16 / 64 = 3.125e-18, so bin 5 is an arbitrary pick.
  frame[10] = 2e-16;
  WDL_TypedBuf<FftComplex> spectrum;
  analysis::FftForward(frame, spectrum, 1);
  EXPECT_NEAR(Magnitude(spectrum[5]), 2e-16 / 64, 1e-30);
}

TEST(FftInverse, LeavesTheSpectrumUnchanged) {
  const WDL_TypedBuf<double> frame = Noise(256, 4);
  WDL_TypedBuf<FftComplex> spectrum;
  analysis::FftForward(frame, spectrum, 1);
  const std::vector<FftComplex> before(spectrum.begin(), spectrum.end());
  WDL_TypedBuf<double> result;
  WDL_TypedBuf<FftComplex> work;
  analysis::FftInverse(spectrum, result, 1, work);
  for (int k = 0; k < 256; k++)
    ASSERT_TRUE(spectrum[k].re == before[k].re && spectrum[k].im == before[k].im) << k;
}

// Leftovers of an earlier, longer transform in the work area and the result change nothing.
TEST(FftInverse, IgnoresWhatTheBuffersHeldBefore) {
  const WDL_TypedBuf<double> frame = Noise(256, 10);
  WDL_TypedBuf<FftComplex> spectrum;
  analysis::FftForward(frame, spectrum, 1);
  // Sixteen times longer than needed and filled with nonzero values, so the inverse has to shrink
  // the result to 256 and let nothing old leak in.
  WDL_TypedBuf<double> result(4096);
  std::fill(result.begin(), result.end(), 7.0);
  WDL_TypedBuf<FftComplex> work(4096);
  std::fill(work.begin(), work.end(), FftComplex{3.0, -3.0});
  analysis::FftInverse(spectrum, result, 1, work);
  ASSERT_EQ(result.GetSize(), 256);
  for (int i = 0; i < 256; i++) ASSERT_NEAR(result[i], frame[i], 1e-14) << i;
}

// The inverse is the real part of the full inverse transform, also for spectra that are not
// conjugate-symmetric (a hook may produce those).
TEST(FftInverse, RealPartOfANonSymmetricSpectrum) {
  WDL_TypedBuf<FftComplex> spectrum(8);
  // Bin 1 is set without its conjugate partner at bin 7. The full inverse is then a complex
  // exponential with real part cos(2 pi n / 8), halved by oversampling 2: about 0.354 at n = 1.
  // Rebuilding the upper half by symmetry would double that.
  spectrum[1] = {1.0, 0.0};
  WDL_TypedBuf<double> result;
  WDL_TypedBuf<FftComplex> work;
  analysis::FftInverse(spectrum, result, 2, work);
  for (int n = 0; n < 8; n++)
    EXPECT_NEAR(result[n], std::cos(2.0 * std::numbers::pi * n / 8) / 2, 1e-15) << n;
}

TEST(FftWrappers, UnsupportedLengthsGiveZeros) {
  for (int length : {3, 1000}) {
    // Noise rather than zeros, so that the zero spectrum comes from the unsupported length and not
    // from the silence rule.
    const WDL_TypedBuf<double> frame = Noise(length, 3);
    WDL_TypedBuf<FftComplex> spectrum;
    analysis::FftForward(frame, spectrum, 1);
    ASSERT_EQ(spectrum.GetSize(), length);
    for (const FftComplex& c : spectrum) ASSERT_TRUE(c.re == 0.0 && c.im == 0.0);
  }
}

TEST(InitFft, ConcurrentCallsMakeOnePlanSet) {
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; t++) threads.emplace_back([] { analysis::InitFft(); });
  // All initialisation has finished before the main thread transforms.
  for (std::thread& t : threads) t.join();
  const WDL_TypedBuf<double> frame = Noise(512, 8);
  WDL_TypedBuf<FftComplex> spectrum;
  WDL_TypedBuf<double> result;
  analysis::FftForward(frame, spectrum, 1);
  WDL_TypedBuf<FftComplex> work;
  analysis::FftInverse(spectrum, result, 1, work);
  EXPECT_NEAR(result[100], frame[100], 1e-14);
}

// Plans are made per length, once, whichever thread asks first; transforms of a length that
// several threads prepare and use at once all come out right.
TEST(PrepareFft, ConcurrentPreparationAndUseOfOneLength) {
  constexpr int kLength = 4096;
  const WDL_TypedBuf<double> frame = Noise(kLength, 12);
  std::vector<std::thread> threads;
  threads.reserve(4);
  // One counter per thread. Each thread writes its own element, so no lock is needed, and the main
  // thread does the asserting after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; t++) {
    // The index is captured by value because the loop changes it; the frame and counters can be
    // references because the threads are joined before either goes out of scope.
    threads.emplace_back([&frame, &wrong, t] {
      analysis::PrepareFft(kLength);
      // Spectrum, scratch and result belong to each thread; the threads share the read-only frame
      // and whatever plans the wrappers use.
      WDL_TypedBuf<FftComplex> spectrum, scratch;
      WDL_TypedBuf<double> result;
      // Repeating the round trip lets early transforms in one thread overlap with preparation in
      // another.
      for (int k = 0; k < 20; k++) {
        analysis::FftForward(frame, spectrum, 1);
        analysis::FftInverse(spectrum, result, 1, scratch);
        for (int i = 0; i < kLength; i++)
          if (std::fabs(result[i] - frame[i]) > 1e-12) wrong[static_cast<size_t>(t)]++;
      }
    });
  }
  // The counters may be read only after the joins, which order the threads' writes before the
  // comparison.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
