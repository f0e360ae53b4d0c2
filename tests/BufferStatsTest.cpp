/*
 * Checks the averaging and zero-detection helpers on small buffers with results worked by hand,
 * empty input included.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/UtilsTestHelpers.h"
#include "utils/BufferStats.h"

namespace {

TEST(ComputeAvg, MeanOfFirstNValues) {
  const double values[] = {1.0, -2.0, 4.0, 100.0};
  // (1 - 2 + 4) / 3 = 1; the 100 lies past the count, so including it would change the mean.
  EXPECT_DOUBLE_EQ(utils::ComputeAvg(values, 3), 1.0);
  EXPECT_DOUBLE_EQ(utils::ComputeAvg(values, 1), 1.0);
  // A count of zero or less must give exactly 0, and a null pointer is fine with count 0.
  EXPECT_EQ(utils::ComputeAvg(values, 0), 0.0);
  EXPECT_EQ(utils::ComputeAvg(values, -1), 0.0);
  EXPECT_EQ(utils::ComputeAvg(nullptr, 0), 0.0);
}

TEST(ComputeAbsAvg, MeanOfMagnitudes) {
  // (1 + 2 + 3 + 6) / 4 = 3, where a signed mean would give -1.
  EXPECT_DOUBLE_EQ(utils::ComputeAbsAvg(MakeBuf({1.0, -2.0, 3.0, -6.0})), 3.0);
  EXPECT_DOUBLE_EQ(utils::ComputeAbsAvg(MakeBuf({-0.5})), 0.5);
  EXPECT_EQ(utils::ComputeAbsAvg(MakeBuf({})), 0.0);
}

// The cases pin the threshold between 1e-16 and 2e-16, for either sign; an empty buffer counts as
// all zero.
TEST(IsAllZero, OnlyMagnitudesAboveThresholdCount) {
  const struct {
    std::vector<double> values;
    bool expected;
  } cases[] = {
      {{}, true},
      {{0.0, 0.0, 0.0}, true},
      {{1e-16, -1e-16, 0.0}, true},
      {{0.0, 0.0, -2e-16}, false},
      {{0.5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values));
    EXPECT_EQ(utils::IsAllZero(MakeBuf(c.values)), c.expected);
  }
}

// One part is enough: {0, -1e-15} fails through its imaginary part, {2e-16, 0} through its real
// part.
TEST(IsAllZeroComplex, EitherPartAboveThresholdCounts) {
  const struct {
    std::vector<FftComplex> bins;
    bool expected;
  } cases[] = {
      {{}, true},
      {{{0.0, 0.0}, {1e-16, -1e-16}}, true},
      {{{0.0, 0.0}, {0.0, -1e-15}}, false},
      {{{2e-16, 0.0}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bins.size());
    WDL_TypedBuf<FftComplex> spectrum;
    spectrum.Set(c.bins.data(), static_cast<int>(c.bins.size()));
    EXPECT_EQ(utils::IsAllZeroComplex(spectrum), c.expected);
  }
}

}  // namespace
