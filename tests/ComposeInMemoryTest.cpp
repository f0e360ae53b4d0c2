// The editor composed in memory, as a window shows it: the same pixels as the GL composition at
// every size, with moving curves, a hovered button and each logo frame; afterwards only what
// changed is drawn again, and a quiet graph is not rendered at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "editor/IBitmapControlAnim2.h"
#include "effect/Duoscope.h"
#include "framework/gui/IGraphicsLinux.h"
#include "graph/GraphControl10.h"
#include "tests/EditorTestEffect.h"

namespace {

using editortest::Click;
using editortest::SizeButton;

int64_t wallClockMs = 0;
int64_t TestClock() {
  return wallClockMs;
}

// The editor's effect with the logo on a clock of the test's own and audio to play.
class ComposeInMemory : public testing::Test {
 protected:
  void SetUp() override {
    IBitmapControlAnim2::SetWallClock(&TestClock);
    ASSERT_TRUE(fx.SelectChannelConfig(1));
    fx.SetHostSampleRate(44100.0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = noise(rng);
      right[i] = 0.5f * left[i];
      sc[i] = noise(rng) * 0.1f;
    }
  }
  void TearDown() override {
    surface().DiscardGL();
    IBitmapControlAnim2::SetWallClock(nullptr);
  }

  IGraphicsLinux& surface() { return *static_cast<IGraphicsLinux*>(fx.GetGUI()); }

  // Plays blocks of the signals (silence when quiet), from where the last call stopped.
  void Play(int blocks, bool quiet = false) {
    const std::vector<float> silence(left.size(), 0.0f);
    for (int b = 0; b < blocks; ++b, offset = (offset + 512) % (left.size() - 512))
      editortest::RenderStereo(fx, quiet ? silence : left, quiet ? silence : right,
                               quiet ? silence : sc, offset, 512, outL, outR);
  }

  // Brings the window's copy up to date; whole when its size is not the editor's.
  IGraphicsLinux::Changes Update() {
    surface().CatchUp();
    const int w = surface().Width(), h = surface().Height();
    const bool whole = w != windowW || h != windowH;
    if (whole) window.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xdeadbeefu);
    windowW = w;
    windowH = h;
    return surface().ComposeInMemory({window.data(), w, h, w}, whole);
  }

  // The window's copy equals the GL composition, pixel for pixel.
  void ExpectSameAsGL() {
    const gltest::Picture gl = editortest::ComposedEditor(fx);
    if (gl.w == 0) GTEST_SKIP() << "no offscreen OpenGL";
    ASSERT_EQ(gl.w, windowW);
    ASSERT_EQ(gl.h, windowH);
    size_t different = 0;
    for (size_t i = 0; i < window.size(); ++i) different += window[i] != gl.argb[i];
    EXPECT_EQ(different, 0u);
  }

  effect::Duoscope fx;
  std::vector<float> left = std::vector<float>(44100), right = left, sc = left;
  std::vector<float> outL = std::vector<float>(512), outR = outL;
  size_t offset = 0;
  std::vector<uint32_t> window;
  int windowW = 0, windowH = 0;
};

TEST_F(ComposeInMemory, GivesTheGLPixelsAtEverySize) {
  for (const int size : {0, 2, 1}) {
    SCOPED_TRACE(size);
    if (size != 0) Click(surface(), *SizeButton(surface(), size));
    Play(20);
    Update();
    ExpectSameAsGL();
    // Then only what changed is drawn into the same copy: new curves, a logo frame, a hovered
    // size button.
    Play(3);
    wallClockMs += 130;
    surface().OnTimer();
    const IRECT button = SizeButton(surface(), size == 0 ? 2 : 0)->GetRECT();
    surface().OnMouseOver((button.L + button.R) / 2, (button.T + button.B) / 2, 0);
    Update();
    ExpectSameAsGL();
    surface().OnMouseOut();
  }
}

TEST_F(ComposeInMemory, DrawsOnlyWhatChanged) {
  Play(20);
  graph::GraphControl10& graph = *fx.GetGraph();
  const IGraphicsLinux::Changes first = Update();
  ASSERT_EQ(first.count, 1);  // the whole editor, the graph within it
  EXPECT_EQ(first.rects[0], IRECT(0, 0, windowW, windowH));

  long renders = graph.GetMemoryRenderCount();
  EXPECT_EQ(Update().count, 0);
  EXPECT_EQ(graph.GetMemoryRenderCount(), renders);

  // A copy that starts again (a new window) gets everything, the unchanged graph too.
  windowW = 0;
  EXPECT_EQ(Update().count, 1);
  EXPECT_EQ(graph.GetMemoryRenderCount(), ++renders);
  ExpectSameAsGL();

  // The logo's next frame: its rectangle alone, and the graph is not rendered.
  const std::vector<IBitmapControlAnim2*> logos =
      editortest::ControlsOf<IBitmapControlAnim2>(surface());
  ASSERT_EQ(logos.size(), 1u);
  IGraphicsLinux::Changes logo;
  for (int step = 0; step < 1000 && logo.count == 0; ++step) {
    wallClockMs += 10;
    surface().OnTimer();
    logo = Update();
  }
  ASSERT_EQ(logo.count, 1);
  EXPECT_EQ(logo.rects[0], logos[0]->GetRECT().Union(logos[0]->GetDrawRECT()));
  EXPECT_EQ(graph.GetMemoryRenderCount(), renders);

  // New audio: the graph's rectangle.
  Play(2);
  const IGraphicsLinux::Changes curves = Update();
  ASSERT_EQ(curves.count, 1);
  EXPECT_EQ(curves.rects[0], graph.GetRECT());
  EXPECT_EQ(graph.GetMemoryRenderCount(), renders + 1);
  ExpectSameAsGL();
}

// Silence leaves the points where they are: blocks keep coming, the graph is not rendered again.
TEST_F(ComposeInMemory, AQuietGraphIsNotRenderedAgain) {
  Play(20, true);
  Update();
  graph::GraphControl10& graph = *fx.GetGraph();
  const long renders = graph.GetMemoryRenderCount();
  for (int tick = 0; tick < 10; ++tick) {
    Play(4, true);
    surface().OnTimer();
    EXPECT_EQ(Update().count, 0);
  }
  EXPECT_EQ(graph.GetMemoryRenderCount(), renders);
  EXPECT_EQ(outL, std::vector<float>(512, 0.0f));
  ExpectSameAsGL();
}

// The interface's picture is still: the logo at its first frame whatever the clock, so the same
// state gives the same pixels; the window's composition goes on following the clock.
TEST_F(ComposeInMemory, TheStillPictureRestsTheLogo) {
  Play(20);
  const std::vector<IBitmapControlAnim2*> logos =
      editortest::ControlsOf<IBitmapControlAnim2>(surface());
  ASSERT_EQ(logos.size(), 1u);
  const IRECT logo = logos[0]->GetRECT();
  const auto still = [this] {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!fx.GetEditorPicture(nullptr, 0, &w, &h)) return pixels;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!fx.GetEditorPicture(pixels.data(), w * h, &w, &h)) pixels.clear();
    return pixels;
  };
  // The logo's frame on the clock now, as its next repaint would take it.
  const auto clockFrame = [&] {
    logos[0]->IsDirty();
    return logos[0]->GetCurrentFrame();
  };
  // Two clock times whose frames differ, neither the first.
  wallClockMs = 1000;
  while (clockFrame() == 0) wallClockMs += 10;
  const int frameA = clockFrame();
  const std::vector<uint32_t> a = still();
  if (a.empty()) GTEST_SKIP() << "no offscreen OpenGL";
  while (clockFrame() == frameA || clockFrame() == 0) wallClockMs += 10;
  EXPECT_EQ(still(), a);

  // The window's composition shows the clock's frame: the logo differs from the still one, and
  // only there.
  Update();
  ExpectSameAsGL();
  int logoDiffers = 0, elsewhere = 0;
  for (int y = 0; y < windowH; ++y)
    for (int x = 0; x < windowW; ++x) {
      const size_t i =
          static_cast<size_t>(y) * static_cast<size_t>(windowW) + static_cast<size_t>(x);
      if (window[i] == a[i]) continue;
      (logo.Contains(x, y) ? logoDiffers : elsewhere) += 1;
    }
  EXPECT_GT(logoDiffers, 20);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
