// The animated logo: the frame shown at each wall-clock time, and redrawing only when the
// frame changes, checked on the control and through the surface's timer and repaint.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <limits>

#include "editor/IBitmapControlAnim2.h"
#include "framework/gui/IGraphics.h"
#include "tests/EditorTestHelpers.h"

namespace {

constexpr int kFrames = 31;
constexpr double kSpeed = 0.5;  // one pass in 2 s, a cycle there and back in 4 s
constexpr int64_t kCycle = 4000;

int64_t fakeMs = 0;
int64_t FakeWallClock() {
  return fakeMs;
}

int LogoFrame(int64_t ms) {
  return IBitmapControlAnim2::FrameAt(ms, kFrames, kSpeed, true, true);
}

TEST(IBitmapControlAnim2, FramesOfTheEasedBackAndForthCycle) {
  const struct {
    int64_t t;
    int frame;
  } cases[] = {{0, 0},     {500, 3},   {1000, 14}, {1950, 30},
               {2000, 29}, {3000, 13}, {3871, 0},  {3999, 0}};
  // The same frames in any cycle, before the epoch too.
  for (const int64_t cycles :
       {int64_t{0}, int64_t{1}, int64_t{425000000}, int64_t{-1}, int64_t{-425000000}}) {
    for (const auto& c : cases) {
      const int64_t ms = c.t + cycles * kCycle;
      EXPECT_EQ(LogoFrame(ms), c.frame) << "t " << ms;
    }
  }
  for (int64_t t = 3871; t < kCycle; ++t) EXPECT_EQ(LogoFrame(t), 0) << "t " << t;
}

TEST(IBitmapControlAnim2, CycleRisesToTheLastFrameAtTheTurnAndFallsBackToTheFirst) {
  int previous = LogoFrame(0);
  int highest = previous;
  for (int64_t t = 1; t < kCycle; ++t) {
    const int frame = LogoFrame(t);
    if (t < 2000)
      EXPECT_GE(frame, previous) << "t " << t;
    else
      EXPECT_LE(frame, previous) << "t " << t;
    EXPECT_TRUE(frame != kFrames - 1 || (t > 1800 && t < 2000)) << "t " << t;
    highest = std::max(highest, frame);
    previous = frame;
  }
  EXPECT_EQ(highest, kFrames - 1);
  EXPECT_EQ(LogoFrame(1999), kFrames - 1);
  for (int64_t k = -3; k <= 3; ++k) EXPECT_EQ(LogoFrame(k * kCycle), 0) << "cycle " << k;
}

TEST(IBitmapControlAnim2, FrameAtOtherSettingsAndGuards) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int64_t t;
    int frames;
    double speed;
    bool backAndForth, eased;
    int frame;
  } cases[] = {
      // Forward only, linear: 1000 ms passes of 4 frames.
      {0, 4, 1.0, false, false, 0},
      {249, 4, 1.0, false, false, 0},
      {250, 4, 1.0, false, false, 1},
      {999, 4, 1.0, false, false, 3},
      {1000, 4, 1.0, false, false, 0},
      {-1, 4, 1.0, false, false, 3},
      // There and back, linear: the way back repeats the frames in reverse.
      {1000, 4, 1.0, true, false, 3},
      {1250, 4, 1.0, true, false, 2},
      {1750, 4, 1.0, true, false, 0},
      {1999, 4, 1.0, true, false, 0},
      {2000, 4, 1.0, true, false, 0},
      // Forward only, eased.
      {1000, kFrames, kSpeed, false, true, 14},
      {1999, kFrames, kSpeed, false, true, 30},
      {2000, kFrames, kSpeed, false, true, 0},
      // A pass of 333 ms: trunc(1 / 3 * 1000).
      {332, 3, 3.0, false, false, 2},
      {333, 3, 3.0, false, false, 0},
      // Nothing to animate, or no usable speed.
      {1000, 1, 1.0, true, true, 0},
      {1000, 0, 1.0, true, true, 0},
      {-1000, -2, 1.0, true, true, 0},
      {1500, 4, 0.0, true, false, 0},
      {1500, 4, -1.0, true, false, 0},
      {1500, 4, nan, true, false, 0},
      {1500, 4, inf, true, false, 0},
      {1500, 4, 5000.0, true, false, 0},  // a pass shorter than 1 ms
      {1500, 4, 1e-300, true, false, 0},  // a pass longer than any clock
  };
  for (const auto& c : cases)
    EXPECT_EQ(IBitmapControlAnim2::FrameAt(c.t, c.frames, c.speed, c.backAndForth, c.eased),
              c.frame)
        << "t " << c.t << ", " << c.frames << " frames, speed " << c.speed << ", back and forth "
        << c.backAndForth << ", eased " << c.eased;
}

class LogoTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeMs = 1000;
    IBitmapControlAnim2::SetWallClock(&FakeWallClock);
  }
  void TearDown() override { IBitmapControlAnim2::SetWallClock(nullptr); }

  editortest::FrameStrip strip{kFrames};
};

TEST_F(LogoTest, AnUnchangedFrameIsNotRedrawn) {
  IGraphics surface(nullptr, 8, 8);
  auto* logo = new IBitmapControlAnim2(nullptr, 2, 2, strip.Bitmap(), kSpeed, true, true);
  surface.AttachControl(logo);
  EXPECT_TRUE(logo->GetIgnoreMouse());
  EXPECT_EQ(logo->GLDraw(true), nullptr);

  EXPECT_TRUE(logo->IsDirty());
  EXPECT_EQ(logo->GetCurrentFrame(), 14);
  // Until drawn, the new frame keeps it dirty.
  EXPECT_TRUE(logo->IsDirty());
  EXPECT_TRUE(logo->Draw());
  EXPECT_FALSE(logo->IsDirty());
  fakeMs = 1001;  // same frame
  EXPECT_FALSE(logo->IsDirty());
  fakeMs = 1200;
  EXPECT_TRUE(logo->IsDirty());
  EXPECT_EQ(logo->GetCurrentFrame(), 19);
  EXPECT_TRUE(logo->Draw());
  EXPECT_FALSE(logo->IsDirty());
  // Back to a frame drawn before, but not the last one drawn.
  fakeMs = 1000;
  EXPECT_TRUE(logo->IsDirty());
}

// Counts its repaints.
class CountingLogo : public IBitmapControlAnim2 {
 public:
  using IBitmapControlAnim2::IBitmapControlAnim2;
  bool Draw() override {
    ++draws;
    return IBitmapControlAnim2::Draw();
  }
  int draws = 0;
};

TEST_F(LogoTest, SurfaceRepaintsTheLogoOnlyWhenItsFrameChanges) {
  IGraphics surface(nullptr, 8, 8);
  auto* logo = new CountingLogo(nullptr, 2, 2, strip.Bitmap(), kSpeed, true, true);
  surface.AttachControl(logo);
  const LICE_MemBitmap& store = surface.GetBackingStore();

  surface.DrawDirtyControls();
  EXPECT_EQ(logo->draws, 1);
  EXPECT_EQ(store.getPixel(3, 3), editortest::FrameStrip::FrameColour(14));

  // Same frame (1000 to 1001 ms): nothing waits and nothing is repainted.
  for (const int64_t ms : {1000, 1001, 1001}) {
    fakeMs = ms;
    surface.OnTimer();
    EXPECT_TRUE(surface.GetPendingRegion().Empty()) << ms;
    EXPECT_TRUE(surface.DrawDirtyControls().Empty()) << ms;
  }
  EXPECT_EQ(logo->draws, 1);

  fakeMs = 1200;
  surface.OnTimer();
  EXPECT_EQ(surface.GetPendingRegion(), IRECT(2, 2, 4, 4));
  EXPECT_EQ(surface.DrawDirtyControls(), IRECT(2, 2, 4, 4));
  EXPECT_EQ(logo->draws, 2);
  EXPECT_EQ(store.getPixel(3, 3), editortest::FrameStrip::FrameColour(19));

  surface.OnTimer();
  EXPECT_TRUE(surface.DrawDirtyControls().Empty());
  EXPECT_EQ(logo->draws, 2);
}

int64_t RealtimeMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TEST_F(LogoTest, SystemClockIsMillisecondsSinceTheEpoch) {
  IBitmapControlAnim2::SetWallClock(nullptr);
  IBitmapControlAnim2 logo(nullptr, 0, 0, strip.Bitmap(), kSpeed, true, false);
  // Frames last about 65 ms here; the two readings around IsDirty span at most one change.
  const int64_t before = RealtimeMs();
  logo.IsDirty();
  const int64_t after = RealtimeMs();
  const int frame = logo.GetCurrentFrame();
  EXPECT_TRUE(frame == IBitmapControlAnim2::FrameAt(before, kFrames, kSpeed, true, false) ||
              frame == IBitmapControlAnim2::FrameAt(after, kFrames, kSpeed, true, false))
      << frame << " between " << before << " and " << after;
}

}  // namespace
