/*
 * Sets a frequency axis on a graph for various sample rates and reads back its range and its
 * entries. The upper bound is half the sample rate; the lower one is the rate divided by a
 * transform size that grows in multiples of 2048 at higher rates. Entries run from 20 Hz to 20
 * kHz, and high rates lose the lowest ones. The first and last entries that remain carry no label.
 * A rate that cannot be placed is refused and leaves the graph as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/FrequencyAxis.h"
#include "graph/GraphAxis.h"
#include "graph/GraphControl10.h"

namespace {

using graph::GraphControl10;

struct AxisCase {
  double sampleRate;
  double xMin;
  double xMax;
  int count;
  double firstValue;  // Hz of the first kept entry, which has no label
};

class FrequencyAxisRates : public testing::TestWithParam<AxisCase> {};

TEST_P(FrequencyAxisRates, BoundsAndKeptEntries) {
  const AxisCase c = GetParam();
  GraphControl10 graph(nullptr, IRECT(0, 0, 460, 200), 1, 4, 256, "");
  graph::SetFrequencyAxis(&graph, 2048, c.sampleRate);

  EXPECT_DOUBLE_EQ(graph.GetXMin(), c.xMin);
  EXPECT_DOUBLE_EQ(graph.GetXMax(), c.xMax);
  const graph::GraphAxis* axis = graph.GetHAxis();
  ASSERT_NE(axis, nullptr);
  // Fatal on a mismatch, because front() and back() below need a non-empty list.
  ASSERT_EQ(static_cast<int>(axis->data.size()), c.count);
  // Positions are plain fractions of xMax, neither logarithmic nor measured from xMin: 20 Hz at
  // 44100 is 20 / 22050, about 0.0009.
  EXPECT_DOUBLE_EQ(axis->data.front().position, c.firstValue / c.xMax);
  EXPECT_EQ(axis->data.front().label, "");
  // The 20 kHz entry stays even when it lies beyond the axis: at 8000 its position is 20000 / 4000
  // = 5.
  EXPECT_DOUBLE_EQ(axis->data.back().position, 20000.0 / c.xMax);
  EXPECT_EQ(axis->data.back().label, "");
  EXPECT_EQ(axis->lineColor, (std::array<int, 4>{48, 48, 48, 255}));
  EXPECT_EQ(axis->labelColor, (std::array<int, 4>{170, 170, 170, 255}));
  EXPECT_EQ(axis->labelYFactor, 0.0);
  EXPECT_EQ(axis->fontScale, 1.0);
}

// The lower bound does not decide which entries are dropped: 44100 and 88200 share an xMin of
// about 21.53 Hz, yet only 88200 loses the 20 Hz entry.
INSTANTIATE_TEST_SUITE_P(Rates, FrequencyAxisRates,
                         testing::Values(AxisCase{44100.0, 44100.0 / 2048, 22050.0, 10, 20.0},
                                         AxisCase{48000.0, 48000.0 / 2048, 24000.0, 10, 20.0},
                                         AxisCase{22050.0, 22050.0 / 2048, 11025.0, 10, 20.0},
                                         AxisCase{88200.0, 88200.0 / 4096, 44100.0, 9, 50.0},
                                         AxisCase{96000.0, 23.4375, 48000.0, 9, 50.0},
                                         AxisCase{192000.0, 23.4375, 96000.0, 8, 100.0},
                                         AxisCase{8000.0, 8000.0 / 2048, 4000.0, 10, 20.0},
                                         AxisCase{384000.0, 384000.0 / (9 * 2048), 192000.0, 7,
                                                  200.0}));

// A rate the axis cannot place (none, negative, not a number, or so high that no entry of the
// table would be left) leaves the axis of the last rate it could place.
TEST(FrequencyAxis, AnUnplaceableRateKeepsTheLastAxis) {
  GraphControl10 graph(nullptr, IRECT(0, 0, 460, 200), 1, 4, 256, "");
  ASSERT_TRUE(graph::SetFrequencyAxis(&graph, 2048, 96000.0));
  const double xMin = graph.GetXMin();
  const double xMax = graph.GetXMax();
  // A copy, so the comparison below still holds the old entries if a refused call were to alter
  // the axis.
  const std::vector<graph::GraphAxisEntry> entries = graph.GetHAxis()->data;
  // 32e6 sits just above the limit: 31e6, tried after the loop, is still accepted with a single
  // entry.
  for (const double rate : {0.0, -48000.0, std::nan(""), HUGE_VAL, 32e6, 1e12, 1e300}) {
    SCOPED_TRACE(rate);
    EXPECT_FALSE(graph::SetFrequencyAxis(&graph, 2048, rate));
    EXPECT_EQ(graph.GetXMin(), xMin);
    EXPECT_EQ(graph.GetXMax(), xMax);
    ASSERT_NE(graph.GetHAxis(), nullptr);
    ASSERT_EQ(graph.GetHAxis()->data.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(graph.GetHAxis()->data[i].label, entries[i].label);
  }
  // The highest rate it places keeps one entry.
  ASSERT_TRUE(graph::SetFrequencyAxis(&graph, 2048, 31.0e6));
  EXPECT_EQ(graph.GetHAxis()->data.size(), 1u);
}

TEST(FrequencyAxis, LabelsAt44100) {
  GraphControl10 graph(nullptr, IRECT(0, 0, 460, 200), 1, 4, 256, "");
  graph::SetFrequencyAxis(&graph, 2048, 44100.0);
  const std::vector<std::string> expected = {"",     "50Hz", "100Hz", "200Hz", "500Hz",
                                             "1KHz", "2KHz", "5KHz",  "10KHz", ""};
  const graph::GraphAxis* axis = graph.GetHAxis();
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->data.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(axis->data[i].label, expected[i]);
}

TEST(FrequencyAxis, LabelsAt96000DropTheFirstEntry) {
  GraphControl10 graph(nullptr, IRECT(0, 0, 460, 200), 1, 4, 256, "");
  graph::SetFrequencyAxis(&graph, 2048, 96000.0);
  // The blank label belongs to whichever entry comes first, not to a fixed frequency: 50 Hz is
  // labelled at 44100 but blank here, where it leads the list.
  const std::vector<std::string> expected = {"",     "100Hz", "200Hz", "500Hz", "1KHz",
                                             "2KHz", "5KHz",  "10KHz", ""};
  const graph::GraphAxis* axis = graph.GetHAxis();
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->data.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(axis->data[i].label, expected[i]);
}

// The drawing warps an entry's position p onto the logarithmic axis:
// u = ln(F' / xMin) / ln(xMax / xMin) with F = p * xMax and F' = xMin + F (xMax - xMin) / xMax.
TEST(FrequencyAxis, WarpedPositionsAt44100) {
  GraphControl10 graph(nullptr, IRECT(0, 0, 460, 200), 1, 4, 256, "");
  graph::SetFrequencyAxis(&graph, 2048, 44100.0);
  const double xMin = graph.GetXMin();
  const double xMax = graph.GetXMax();
  const graph::GraphAxis* axis = graph.GetHAxis();
  ASSERT_NE(axis, nullptr);

  // The u values are rounded to three decimals, hence the tolerance of 0.0005 below.
  struct {
    size_t entry;
    double hz;
    double u;
  } const cases[] = {{0, 20.0, 0.095},   {1, 50.0, 0.173},    {2, 100.0, 0.250},
                     {5, 1000.0, 0.557}, {8, 10000.0, 0.886}, {9, 20000.0, 0.986}};
  for (const auto& c : cases) {
    const double f = axis->data[c.entry].position * xMax;
    EXPECT_NEAR(f, c.hz, 1e-9);
    // For 100 Hz, F' is 21.53 + 99.90 = 121.44 and xMax / xMin is 1024, so u = ln(5.64) / ln(1024)
    // = 0.250. Adding xMin keeps u positive for 20 Hz, which lies below xMin.
    const double u = std::log((xMin + f * (xMax - xMin) / xMax) / xMin) / std::log(xMax / xMin);
    EXPECT_NEAR(u, c.u, 0.0005) << c.hz << " Hz";
  }
}

TEST(FrequencyAxis, RateChangeReplacesTheAxis) {
  GraphControl10 graph(nullptr, IRECT(0, 0, 460, 200), 1, 4, 256, "");
  graph::SetFrequencyAxis(&graph, 2048, 96000.0);
  // Going from nine entries to ten shows replacement: appending would leave 19, and a stale axis
  // would have "100Hz" as entry 1.
  graph::SetFrequencyAxis(&graph, 2048, 44100.0);
  ASSERT_NE(graph.GetHAxis(), nullptr);
  EXPECT_EQ(graph.GetHAxis()->data.size(), 10u);
  EXPECT_EQ(graph.GetHAxis()->data[1].label, "50Hz");
  EXPECT_DOUBLE_EQ(graph.GetXMax(), 22050.0);
}

TEST(FrequencyAxis, NoGraphIsIgnored) {
  // Passes by returning without a crash; the result is not checked.
  graph::SetFrequencyAxis(nullptr, 2048, 44100.0);
}

}  // namespace
