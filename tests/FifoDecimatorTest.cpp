/*
 * Feeds blocks of values to a FifoDecimator and checks what GetValues hands back: the newest
 * maxSize values left after decimation, oldest first. Reset with a size and factor has to come
 * before the adds, since an unconfigured fifo keeps nothing. That form of Reset leaves kept values
 * alone, while the one without arguments zeroes them. A parameterised fixture repeats add, reset
 * and read while counting heap calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/UtilsTestHelpers.h"
#include "tests/heap/HeapCalls.h"
#include "utils/FifoDecimator.h"

namespace {

using Values = std::vector<double>;

struct FifoCase {
  const char* name;
  bool isSamples;
  int maxSize;
  // Share of the values that survives: 1.0 passes a block unchanged, 0.5 turns four values into
  // two.
  double decimFactor;
  std::vector<Values> inputs;
  Values expected;
};

TEST(FifoDecimator, KeepsMostRecentDecimatedValues) {
  // In "magnitude decimation" each pair yields its value of larger magnitude, sign included: {0,
  // 7, -8, 1} gives 7, -8. With maxSize 3 there is room for just one older value, the 3 from the
  // first block.
  const FifoCase cases[] = {
      {"samples, two adds", true, 4, 1.0, {{1, 2, 3}, {4, 5, 6}}, {3, 4, 5, 6}},
      {"magnitudes, two adds", false, 4, 1.0, {{1, 2, 3}, {4, 5, 6}}, {3, 4, 5, 6}},
      {"one add above maxSize", true, 4, 1.0, {{1, 2, 3, 4, 5, 6, 7}}, {4, 5, 6, 7}},
      {"below maxSize", true, 8, 1.0, {{1, 2}, {3}}, {1, 2, 3}},
      {"exactly maxSize", false, 3, 1.0, {{1, 2}, {3}}, {1, 2, 3}},
      {"magnitude decimation", false, 3, 0.5, {{1, -5, 2, 3}, {0, 7, -8, 1}}, {3, 7, -8}},
      {"waveform decimation", true, 4, 0.5, {{1, 2, 3, 4, 5, 6}}, {1, 4, 6}},
      // The empty adds must not repeat the previous decimated buffer.
      {"empty adds", true, 8, 0.5, {{1, 2, 3, 4}, {}, {}}, {1, 4}},
      {"maxSize 0", true, 0, 1.0, {{1, 2, 3}}, {}},
      {"negative maxSize", false, -2, 1.0, {{1, 2, 3}}, {}},
  };
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.name);
    utils::FifoDecimator fifo(c.isSamples);
    fifo.Reset(c.maxSize, c.decimFactor);
    for (const Values& in : c.inputs) fifo.AddValues(MakeBuf(in));
    // Nine stale values, more than any case expects, so a read that did not shrink or empty the
    // output would show.
    WDL_TypedBuf<double> out = MakeBuf({9, 9, 9, 9, 9, 9, 9, 9, 9});
    fifo.GetValues(out);
    EXPECT_EQ(ToVector(out), c.expected);
  }
}

TEST(FifoDecimator, UnconfiguredKeepsNothing) {
  for (bool isSamples : {true, false}) {
    SCOPED_TRACE(isSamples);
    utils::FifoDecimator fifo(isSamples);
    WDL_TypedBuf<double> out;
    fifo.GetValues(out);
    EXPECT_TRUE(out.Empty());
    fifo.AddValues(MakeBuf({1, 2, 3}));
    fifo.AddValues(MakeBuf({4}));
    fifo.GetValues(out);
    EXPECT_TRUE(out.Empty());
  }
}

TEST(FifoDecimator, ResetZeroesKeptValuesAndKeepsCount) {
  utils::FifoDecimator fifo(true);
  fifo.Reset(4, 1.0);
  fifo.AddValues(MakeBuf({1, 2, 3}));
  // The three zeros still count as kept values: adding 9, 8 makes five, and the oldest zero drops
  // out at maxSize 4.
  fifo.Reset();
  WDL_TypedBuf<double> out;
  fifo.GetValues(out);
  EXPECT_EQ(ToVector(out), Values({0, 0, 0}));
  fifo.AddValues(MakeBuf({9, 8}));
  fifo.GetValues(out);
  EXPECT_EQ(ToVector(out), Values({0, 0, 9, 8}));
}

TEST(FifoDecimator, SmallerMaxSizeTrimsOnNextAdd) {
  utils::FifoDecimator fifo(false);
  fifo.Reset(4, 1.0);
  fifo.AddValues(MakeBuf({1, 2, 3, 4}));
  fifo.Reset(2, 1.0);
  WDL_TypedBuf<double> out;
  fifo.GetValues(out);
  EXPECT_EQ(ToVector(out), Values({1, 2, 3, 4}));
  fifo.AddValues(MakeBuf({5}));
  fifo.GetValues(out);
  EXPECT_EQ(ToVector(out), Values({4, 5}));
}

struct RealtimeCase {
  bool isSamples;
  int maxSize;
  double decimFactor;
};

class FifoDecimatorRealtime : public testing::TestWithParam<RealtimeCase> {};

// After one add of a given size, further adds and reads into a sized output allocate nothing.
TEST_P(FifoDecimatorRealtime, NoAllocationAfterFirstUse) {
  const RealtimeCase& c = GetParam();
  utils::FifoDecimator fifo(c.isSamples);
  fifo.Reset(c.maxSize, c.decimFactor);
  WDL_TypedBuf<double> block(1024);
  for (int i = 0; i < block.GetSize(); ++i) block[i] = (i % 7) - 3.0;
  WDL_TypedBuf<double> out;
  out.Reserve(c.maxSize);
  // Warm-up add, outside the count. At maxSize 4096 and factor 1.0 the fifo holds only 1024 values
  // here, so filling up the rest inside the loop must not allocate either.
  fifo.AddValues(block);

  if (!heap::CountScope::Available()) GTEST_SKIP() << "the sanitizer keeps its own allocator";
  heap::CountScope heapCalls;
  for (int k = 0; k < 20; ++k) {
    fifo.AddValues(block);
    fifo.Reset();
    fifo.GetValues(out);
  }
  // Counting ends before the check, whose message may itself allocate.
  heapCalls.Stop();
  EXPECT_EQ(heapCalls.Calls(), 0) << heapCalls.Summary();
}

INSTANTIATE_TEST_SUITE_P(Configurations, FifoDecimatorRealtime,
                         testing::Values(RealtimeCase{true, 0, 1.0}, RealtimeCase{true, 4096, 1.0},
                                         RealtimeCase{true, 4096, 0.25},
                                         RealtimeCase{false, 100, 0.25},
                                         RealtimeCase{false, 300, 1.0}));

}  // namespace
