// Rectangle arithmetic of the editor records: intersection, union and their edge cases, and
// the frame size of bitmap records.
#include <gtest/gtest.h>

#include "framework/base/IGraphicsStructs.h"

namespace {

TEST(IRECT, IntersectAndUnion) {
  const struct {
    IRECT a, b;
    bool intersects;
    IRECT intersection, bounds;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}, {0, 0, 10, 10}},
      // Touching edges share no pixel.
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {}, {0, 0, 20, 10}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {}, {0, 0, 10, 20}},
      {{-5, -5, 1, 1}, {0, 0, 3, 3}, true, {0, 0, 1, 1}, {-5, -5, 3, 3}},
      // The empty rectangle joins nothing to a union.
      {{}, {3, 4, 5, 6}, false, {}, {3, 4, 5, 6}},
      {{3, 4, 5, 6}, {}, false, {}, {3, 4, 5, 6}},
      // A rectangle without height covers no pixel but still widens a union.
      {{4, 5, 8, 5}, {0, 0, 10, 10}, false, {}, {0, 0, 10, 10}},
      {{4, 12, 8, 12}, {0, 0, 10, 10}, false, {}, {0, 0, 10, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.a.L << "," << c.a.T << "," << c.a.R << "," << c.a.B << " / " << c.b.L << ","
                 << c.b.T << "," << c.b.R << "," << c.b.B);
    EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
    EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
    EXPECT_EQ(c.a.Intersect(c.b), c.intersection);
    EXPECT_EQ(c.b.Intersect(c.a), c.intersection);
    EXPECT_EQ(c.a.Union(c.b), c.bounds);
    EXPECT_EQ(c.b.Union(c.a), c.bounds);
  }
}

TEST(IBitmap, FrameSize) {
  const struct {
    int w, h, n;
    bool horizontal;
    int frameW, frameH;
  } cases[] = {
      {30, 90, 3, false, 30, 30}, {90, 30, 3, true, 30, 30},  {30, 31, 3, false, 30, 10},
      {30, 90, 1, false, 30, 90}, {30, 90, 0, false, 30, 90},
  };
  for (const auto& c : cases) {
    IBitmap b;
    b.W = c.w, b.H = c.h, b.N = c.n, b.framesAreHorizontal = c.horizontal;
    EXPECT_EQ(b.FrameWidth(), c.frameW) << c.w << "x" << c.h << "/" << c.n;
    EXPECT_EQ(b.FrameHeight(), c.frameH) << c.w << "x" << c.h << "/" << c.n;
  }
}

}  // namespace
