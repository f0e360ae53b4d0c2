#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/UtilsTestHelpers.h"
#include "utils/Levels.h"
#include "utils/SmoothAvgHistogramDB.h"

namespace {

constexpr int kBins = 1024;

// The effect's configuration: 0.8 smoothing, default -60 (an amplitude of 60, sign ignored),
// -120 to 0 dB.
utils::SmoothAvgHistogramDB MakeEffectHistogram() {
  return utils::SmoothAvgHistogramDB(kBins, 0.8, -60.0, -120.0, 0.0);
}

void ExpectAllNear(const WDL_TypedBuf<double>& values, int size, double expected, double tol) {
  ASSERT_EQ(values.GetSize(), size);
  for (int i = 0; i < size; ++i) ASSERT_NEAR(values[i], expected, tol) << "bin " << i;
}

TEST(SmoothAvgHistogramDB, FreshHistogramReturnsDefaultAmplitude) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  WDL_TypedBuf<double> out = MakeBuf({1.0, 2.0});
  histogram.GetValues(out);
  ExpectAllNear(out, kBins, 60.0, 1e-9);
}

// Repeated updates of 0.001 (-60 dB) from the default: the level moves 20 % of the remaining
// distance in dB per update.
TEST(SmoothAvgHistogramDB, SettlesTowardRepeatedLevel) {
  const struct {
    int updates;
    double expectedDB;
    double tolDB;
  } cases[] = {
      {1, 20.0 * std::log10(6.6454), 1e-3},  // normalised 1.29636 -> 1.13709
      {10, -49.7, 0.05},
      {30, -59.9, 0.05},
      {200, -60.0, 1e-6},
  };
  const WDL_TypedBuf<double> level = MakeBuf(std::vector<double>(kBins, 0.001));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.updates);
    utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
    for (int k = 0; k < c.updates; ++k) histogram.AddValues(level);
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    ASSERT_EQ(out.GetSize(), kBins);
    for (int i = 0; i < kBins; ++i)
      ASSERT_NEAR(20.0 * std::log10(out[i]), c.expectedDB, c.tolDB) << "bin " << i;
  }
}

TEST(SmoothAvgHistogramDB, OneUpdateBlendsNormalisedLevels) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  histogram.AddValues(MakeBuf(std::vector<double>(kBins, 0.001)));
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  const double norm = (20.0 * std::log10(out[0]) + 120.0) / 120.0;
  EXPECT_NEAR(norm, 0.2 * 0.5 + 0.8 * 1.29636, 1e-5);
  EXPECT_NEAR(norm, 1.13709, 1e-5);
}

// Bins are independent; silence counts as minDB and levels above maxDB are not clamped.
TEST(SmoothAvgHistogramDB, EachBinSmoothsItsOwnLevel) {
  utils::SmoothAvgHistogramDB histogram(4, 0.5, 1.0, -120.0, 0.0);
  histogram.AddValues(MakeBuf({0.0, 0.001, 1.0, -4.0}));
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  // Halfway in dB between 0 dB and each bin's level (-120, -60, 0, +12.04).
  const std::vector<double> expectedDB = {-60.0, -30.0, 0.0, 10.0 * std::log10(4.0)};
  ASSERT_EQ(out.GetSize(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(20.0 * std::log10(out[i]), expectedDB[static_cast<size_t>(i)], 1e-9) << i;
}

TEST(SmoothAvgHistogramDB, SmoothingCoefficientWeighsPreviousLevel) {
  const struct {
    double coeff;
    double expectedAmp;
  } cases[] = {
      {0.0, 0.001}, {1.0, 60.0}, {0.5, std::sqrt(60.0 * 0.001)},  // halfway in dB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coeff);
    utils::SmoothAvgHistogramDB histogram(3, c.coeff, 60.0, -120.0, 0.0);
    histogram.AddValues(MakeBuf({0.001, 0.001, 0.001}));
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    ExpectAllNear(out, 3, c.expectedAmp, c.expectedAmp * 1e-9);
  }
}

TEST(SmoothAvgHistogramDB, IgnoresBuffersOfWrongSize) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  for (int size : {0, 1, kBins / 2, kBins - 1, kBins + 1}) {
    SCOPED_TRACE(size);
    histogram.AddValues(MakeBuf(std::vector<double>(static_cast<size_t>(size), 0.001)));
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    ExpectAllNear(out, kBins, 60.0, 1e-9);
  }
}

TEST(SmoothAvgHistogramDB, EmptyHistogramStaysEmpty) {
  utils::SmoothAvgHistogramDB histogram(0, 0.8, -60.0, -120.0, 0.0);
  histogram.AddValues(WDL_TypedBuf<double>());
  WDL_TypedBuf<double> out = MakeBuf({1.0});
  histogram.GetValues(out);
  EXPECT_TRUE(out.Empty());
}

TEST(SmoothAvgHistogramDB, ResetRestoresDefault) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  const WDL_TypedBuf<double> silence(kBins);
  for (int k = 0; k < 5; ++k) histogram.AddValues(silence);
  histogram.Reset();
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  ExpectAllNear(out, kBins, 60.0, 1e-9);
}

TEST(SmoothAvgHistogramDB, RepeatedAndAlternatingSpectraFollowTheFormula) {
  // One spectrum smoothed in several times in a row, then another, then the first again: every
  // step is the plain update from the amplitudes given.
  const double a = 0.001, b = 0.25;
  const double sequence[] = {a, a, a, b, a, a, b, b, 0.0, a};
  utils::SmoothAvgHistogramDB histogram(4, 0.8, -60.0, -120.0, 0.0);
  double level = utils::AmpToDBNorm(-60.0, -120.0, 0.0);
  for (double amp : sequence) {
    WDL_TypedBuf<double> in(4);
    for (double& v : in) v = amp;
    histogram.AddValues(in);
    level = (1.0 - 0.8) * utils::AmpToDBNorm(amp, -120.0, 0.0) + 0.8 * level;
    WDL_TypedBuf<double> out;
    histogram.GetValues(out);
    EXPECT_DOUBLE_EQ(out[3], utils::DBNormToAmp(level, -120.0, 0.0)) << amp;
  }
}

// A spectrum whose bins span the whole range: silence, below the floor, inside, above 0 dB.
WDL_TypedBuf<double> VariedSpectrum(unsigned seed) {
  std::vector<double> v(kBins);
  unsigned x = seed;
  for (int i = 0; i < kBins; ++i) {
    x = x * 1664525u + 1013904223u;
    v[static_cast<size_t>(i)] =
        i % 97 == 0 ? 0.0 : std::pow(10.0, -9.0 + 10.0 * (x >> 8) / 16777216.0);
  }
  return MakeBuf(v);
}

void ExpectLevelsNear(const WDL_TypedBuf<double>& a, const WDL_TypedBuf<double>& b) {
  ASSERT_EQ(a.GetSize(), b.GetSize());
  for (int i = 0; i < a.GetSize(); ++i)
    ASSERT_NEAR(a[i], b[i], 1e-12 * (1.0 + std::fabs(b[i]))) << "bin " << i;
}

// Queued steps, applied at once, give what the same number of AddValues gives, including
// across a change of input, a reset (which keeps the queued input) and reads in between.
TEST(SmoothAvgHistogramDBQueue, StepsEqualRepeatedAdds) {
  constexpr int kReset = -1;
  constexpr int kSameInput = 1 << 20;  // added to a step count: no new input first
  const struct {
    const char* name;
    std::vector<int> stepsPerInput;  // steps with a new input each; kReset: a reset
  } cases[] = {
      {"one step", {1}},
      {"a few steps per spectrum", {4, 4, 3, 5}},
      {"one-frame blocks", {2048, 1, 2048}},
      {"reset between", {3, kReset, 2, 6}},
      {"a reset keeps the queued input", {3, kReset, kSameInput + 4}},
      {"no step with an input", {0, 7, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    utils::SmoothAvgHistogramDB queued = MakeEffectHistogram();
    utils::SmoothAvgHistogramDB added = MakeEffectHistogram();
    WDL_TypedBuf<double> input = VariedSpectrum(1);
    unsigned seed = 1;
    for (int steps : c.stepsPerInput) {
      if (steps == kReset) {
        queued.Reset();
        added.Reset();
        continue;
      }
      if (steps >= kSameInput) {
        steps -= kSameInput;
      } else {
        input = VariedSpectrum(++seed);
        queued.QueueInput(input);
      }
      for (int k = 0; k < steps; ++k) {
        queued.QueueStep();
        added.AddValues(input);
      }
      WDL_TypedBuf<double> fromQueued, fromAdded;
      queued.GetValues(fromQueued);
      added.GetValues(fromAdded);
      ExpectLevelsNear(fromQueued, fromAdded);
    }
    queued.ApplyQueued();
    EXPECT_EQ(queued.GetQueuedSteps(), 0);
    ExpectLevelsNear(queued.GetLevels(), added.GetLevels());
  }
}

TEST(SmoothAvgHistogramDBQueue, AnInputOfTheWrongSizeQueuesNothing) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  histogram.QueueInput(MakeBuf(std::vector<double>(kBins / 2, 0.001)));
  histogram.QueueStep();
  EXPECT_EQ(histogram.GetQueuedSteps(), 0);
  WDL_TypedBuf<double> out;
  histogram.GetValues(out);
  ExpectAllNear(out, kBins, 60.0, 1e-9);
}

TEST(SmoothAvgHistogramDBQueue, StepsOnCopiesEqualStepsInPlace) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  histogram.QueueInput(VariedSpectrum(3));
  for (int k = 0; k < 9; ++k) histogram.QueueStep();
  while (histogram.ConvertPending(kBins)) {
  }
  WDL_TypedBuf<double> levels = histogram.GetLevels();
  histogram.ApplySteps(levels, histogram.GetQueuedLevels(), histogram.GetQueuedSteps());
  histogram.ApplyQueued();
  for (int i = 0; i < kBins; ++i) ASSERT_EQ(levels[i], histogram.GetLevels()[i]) << i;
}

// Long runs of queued inputs without a read: the ring fills, inputs that no longer count are
// dropped unconverted and, where they still count, the oldest is converted on arrival. Read in
// small pieces or at once, the levels are those of adding every step.
TEST(SmoothAvgHistogramDBQueue, LongRunsWithoutReadsEqualRepeatedAdds) {
  const struct {
    const char* name;
    int steps;  // per input
    int inputs;
    int piece;  // bins converted per ConvertPending call
  } cases[] = {
      {"64-frame blocks", 32, 40, 128},
      {"512-frame blocks", 4, 150, 1000},
      {"frame-sized blocks: the ring fills", 1, 300, 128},
      {"inputs without steps in between", 0, 100, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    utils::SmoothAvgHistogramDB queued = MakeEffectHistogram();
    utils::SmoothAvgHistogramDB added = MakeEffectHistogram();
    for (int i = 0; i < c.inputs; ++i) {
      const WDL_TypedBuf<double> input = VariedSpectrum(static_cast<unsigned>(i + 1));
      queued.QueueInput(input);
      // Every fifth input without steps still makes the others count.
      const int steps = c.steps == 0 && i % 5 == 0 ? 3 : c.steps;
      for (int k = 0; k < steps; ++k) {
        queued.QueueStep();
        added.AddValues(input);
      }
    }
    while (queued.ConvertPending(c.piece)) {
    }
    WDL_TypedBuf<double> levels = queued.GetLevels();
    queued.ApplySteps(levels, queued.GetQueuedLevels(), queued.GetQueuedSteps());
    ExpectLevelsNear(levels, added.GetLevels());
  }
}

// A reader that copies the levels piecewise relies on the version to see every change.
TEST(SmoothAvgHistogramDBQueue, TheVersionChangesWithTheLevelsOnly) {
  utils::SmoothAvgHistogramDB histogram = MakeEffectHistogram();
  const WDL_TypedBuf<double> input = VariedSpectrum(4);
  const struct {
    const char* name;
    bool changesLevels;
    void (*apply)(utils::SmoothAvgHistogramDB&, const WDL_TypedBuf<double>&);
  } cases[] = {
      {"queue input", true, [](auto& h, const auto& in) { h.QueueInput(in); }},
      {"queue step", false, [](auto& h, const auto&) { h.QueueStep(); }},
      {"apply queued", true, [](auto& h, const auto&) { h.ApplyQueued(); }},
      {"apply with nothing queued", false, [](auto& h, const auto&) { h.ApplyQueued(); }},
      {"add values", true, [](auto& h, const auto& in) { h.AddValues(in); }},
      {"reset", true, [](auto& h, const auto&) { h.Reset(); }},
      {"read", false,
       [](auto& h, const auto&) {
         WDL_TypedBuf<double> out;
         h.GetValues(out);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned long before = histogram.GetLevelsVersion();
    c.apply(histogram, input);
    EXPECT_EQ(histogram.GetLevelsVersion() != before, c.changesLevels);
  }
}

}  // namespace
