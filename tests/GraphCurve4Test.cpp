/*
 * Checks one curve on its own: an array of x and one of y, a style, an optional description and a
 * vertical scale. A write gives a fraction t, which is multiplied by the number of points less one
 * and truncated to choose the index; an index outside the arrays is dropped. The curve stores x
 * and y just as given, so converting values to pixels is left to its caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graph/GraphCurve4.h"

namespace {

using graph::GraphCurve4;

struct SetValueCase {
  int numValues;
  double t;
  int expectedIndex;  // -1: nothing written
};

class GraphCurve4SetValue : public testing::TestWithParam<SetValueCase> {};

TEST_P(GraphCurve4SetValue, WritesOnlyTheTruncatedIndex) {
  const SetValueCase c = GetParam();
  GraphCurve4 curve(c.numValues);
  // Different nonzero values for x and y reveal swapped arrays as well as missing writes.
  curve.SetValue(c.t, 7.0, 9.0);

  ASSERT_EQ(curve.GetXValues().GetSize(), c.numValues);
  ASSERT_EQ(curve.GetYValues().GetSize(), c.numValues);
  for (int i = 0; i < c.numValues; ++i) {
    const bool written = i == c.expectedIndex;
    EXPECT_EQ(curve.GetXValues()[i], written ? 7.0 : 0.0) << "index " << i;
    EXPECT_EQ(curve.GetYValues()[i], written ? 9.0 : 0.0) << "index " << i;
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Truncation goes towards zero, so -0.5 / 255 still reaches point 0 while -1.0 / 255 gives -1 and
// is dropped. NaN and infinities must be rejected before the conversion to an integer, which is
// undefined for them. A single point takes both t = 0 and t = 1, as t is multiplied by 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphCurve4SetValue,
    testing::Values(SetValueCase{256, 0.0, 0}, SetValueCase{256, 1.0, 255},
                    SetValueCase{256, -0.5 / 255, 0}, SetValueCase{256, -1.0 / 255, -1},
                    SetValueCase{256, 1.0 + 1.0 / 255, -1}, SetValueCase{256, 0.999 / 255, 0},
                    SetValueCase{256, 254.5 / 255, 254}, SetValueCase{256, kNaN, -1},
                    SetValueCase{256, kInf, -1}, SetValueCase{256, -kInf, -1},
                    SetValueCase{0, 0.0, -1}, SetValueCase{0, 1.0, -1}, SetValueCase{0, -0.5, -1},
                    SetValueCase{1, 0.0, 0}, SetValueCase{1, 1.0, 0}, SetValueCase{2, 0.5, 0},
                    SetValueCase{2, 1.0, 1}));

// The hand-off writes point j of 256 at t = j / 255 and relies on landing exactly on j.
TEST(GraphCurve4, EveryFractionOf255LandsOnItsOwnPoint) {
  GraphCurve4 curve(256);
  // If i / 255.0 * 255 rounded to just below i, truncation would write point i - 1 and leave i
  // unset.
  for (int i = 0; i < 256; ++i) curve.SetValue(i / 255.0, i, -i);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(curve.GetXValues()[i], i);
    EXPECT_EQ(curve.GetYValues()[i], -i);
  }
}

TEST(GraphCurve4, SecondWriteToAnIndexWins) {
  GraphCurve4 curve(256);
  // 10.2 and 10.7 both truncate to index 10.
  curve.SetValue(10.2 / 255, 1.0, 2.0);
  curve.SetValue(10.7 / 255, 3.0, 4.0);
  EXPECT_EQ(curve.GetXValues()[10], 3.0);
  EXPECT_EQ(curve.GetYValues()[10], 4.0);
}

TEST(GraphCurve4, DescriptionSetTwiceKeepsTheSecond) {
  GraphCurve4 curve(4);
  EXPECT_EQ(curve.GetDescription(), nullptr);

  curve.SetDescription("sc signal", {1, 2, 3, 4});
  curve.SetDescription("diff", {170, 170, 170, 255});
  ASSERT_NE(curve.GetDescription(), nullptr);
  EXPECT_STREQ(curve.GetDescription(), "diff");
  EXPECT_EQ(curve.GetStyle().descriptionColor, (std::array<int, 4>{170, 170, 170, 255}));

  // Null removes the description, whatever colour comes with it.
  curve.SetDescription(nullptr, {0, 0, 0, 0});
  EXPECT_EQ(curve.GetDescription(), nullptr);
}

TEST(GraphCurve4, EmptyDescriptionIsStillADescription) {
  GraphCurve4 curve(4);
  curve.SetDescription("", {1, 2, 3, 4});
  // Having a description depends on the pointer given, not on the length of its text.
  ASSERT_NE(curve.GetDescription(), nullptr);
  EXPECT_STREQ(curve.GetDescription(), "");
}

TEST(GraphCurve4, DescriptionIsCutAt255Characters) {
  GraphCurve4 curve(4);
  // Longer than the limit, so the text must be cut and still end properly.
  const std::string longText(300, 'a');
  curve.SetDescription(longText.c_str(), {1, 2, 3, 4});
  EXPECT_EQ(std::string(curve.GetDescription()), std::string(255, 'a'));
}

TEST(GraphCurve4, ColorChannelsAreStoredAsFractions) {
  GraphCurve4 curve(4);
  curve.SetColor(255, 200, 64);
  EXPECT_FLOAT_EQ(curve.GetStyle().color[0], 1.0f);
  EXPECT_FLOAT_EQ(curve.GetStyle().color[1], 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(curve.GetStyle().color[2], 64.0f / 255.0f);
  // The drawing pass multiplies by 255 and truncates; the channel must come back whole.
  for (int channel = 0; channel <= 255; ++channel) {
    curve.SetColor(channel, 0, 0);
    // A fraction that came back as 63.99 would be truncated to 63 and darken the channel by one
    // step.
    EXPECT_EQ(static_cast<int>(curve.GetStyle().color[0] * 255.0f), channel);
  }
}

TEST(GraphCurve4, ScaleChangeDoesNotMoveStoredPoints) {
  GraphCurve4 curve(4);
  curve.SetValue(1.0, 5.0, 6.0);
  // Stored points are not converted again, so after a scale change the caller has to write the
  // values anew.
  curve.SetYScale(true, -120.0, 0.0);
  EXPECT_EQ(curve.GetXValues()[3], 5.0);
  EXPECT_EQ(curve.GetYValues()[3], 6.0);
  EXPECT_TRUE(curve.IsYScaleDB());
  EXPECT_EQ(curve.GetMinY(), -120.0);
  EXPECT_EQ(curve.GetMaxY(), 0.0);
}

}  // namespace
