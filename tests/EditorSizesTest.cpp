// The editor's three sizes: the click paths of the size buttons, restored states that select a
// size (carried out on the editor's thread), host automation that must change nothing, the
// curves shown at once after a resize, and a restore loop racing the editor and the audio.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "editor/EditorLayout.h"
#include "editor/IGUIResizeButtonControl2.h"
#include "effect/Duoscope.h"
#include "framework/gui/IGraphicsLinux.h"
#include "graph/GraphControl10.h"
#include "tests/EditorTestEffect.h"

namespace {

using editortest::Click;
using editortest::SizeButton;
using editortest::SizeParams;
using Params = std::vector<double>;

struct Size {
  int w, h;
  bool operator==(const Size&) const = default;
};

Size EditorSize(effect::Duoscope& fx) {
  return {fx.GetGUI()->Width(), fx.GetGUI()->Height()};
}

Size GraphSize(effect::Duoscope& fx) {
  Size s{};
  fx.GetGraph()->GetSize(s.w, s.h);
  return s;
}

bool RestoreSizes(effect::Duoscope& fx, double small, double medium, double big) {
  const double values[] = {0.0, 0.0, small, medium, big};
  return fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), values, sizeof(values));
}

TEST(EditorSizes, SmallToMediumAndBack) {
  effect::Duoscope fx;
  IGraphics& surface = *fx.GetGUI();
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0}));
  Click(surface, *SizeButton(surface, 1));
  EXPECT_EQ(EditorSize(fx), (Size{752, 428}));
  EXPECT_EQ(SizeParams(fx), (Params{0, 1, 0}));
  // 464 + 288 and 200 + 162, rounded down to multiples of 4.
  EXPECT_EQ(GraphSize(fx), (Size{752, 360}));
  EXPECT_EQ(SizeButton(surface, 0)->GetValue(), 0.0);
  EXPECT_EQ(SizeButton(surface, 1)->GetValue(), 1.0);

  Click(surface, *SizeButton(surface, 0));
  EXPECT_EQ(EditorSize(fx), (Size{464, 266}));
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0}));
  EXPECT_EQ(GraphSize(fx), (Size{464, 200}));
}

TEST(EditorSizes, ClickingTheSelectedSizeChangesNothing) {
  effect::Duoscope fx;
  IGraphics& surface = *fx.GetGUI();
  Click(surface, *SizeButton(surface, 2));
  const std::vector<IControl*> before = editortest::AllControls(surface);
  const int changes = fx.GetStateChangeCount();
  Click(surface, *SizeButton(surface, 2));
  EXPECT_EQ(editortest::AllControls(surface), before) << "no rebuild";
  EXPECT_EQ(EditorSize(fx), (Size{1040, 592}));
  EXPECT_EQ(SizeParams(fx), (Params{0, 0, 1}));
  EXPECT_EQ(fx.GetStateChangeCount(), changes);
}

TEST(EditorSizes, ADoubleClickIsConsumedAndOptionClickSelects) {
  effect::Duoscope fx;
  IGraphics& surface = *fx.GetGUI();
  IGUIResizeButtonControl2* medium = SizeButton(surface, 1);
  const IRECT r = medium->GetRECT();
  EXPECT_TRUE(surface.OnMouseDblClick(r.L + 2, r.T + 2, IMouseMod::kLeft));
  EXPECT_EQ(EditorSize(fx), (Size{464, 266}));
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0}));

  Click(surface, *medium, IMouseMod::kLeft | IMouseMod::kOption);
  EXPECT_EQ(EditorSize(fx), (Size{752, 428}));
  EXPECT_EQ(SizeParams(fx), (Params{0, 1, 0}));
  // The second click of a double click on the new button.
  IGUIResizeButtonControl2* now = SizeButton(surface, 1);
  EXPECT_TRUE(surface.OnMouseDblClick((now->GetRECT().L + now->GetRECT().R) / 2,
                                      (now->GetRECT().T + now->GetRECT().B) / 2, 0));
  EXPECT_EQ(SizeParams(fx), (Params{0, 1, 0}));
}

TEST(EditorSizes, SizeButtonsAnswerThePointer) {
  effect::Duoscope fx;
  IGraphics& surface = *fx.GetGUI();
  const IRECT r = SizeButton(surface, 2)->GetRECT();
  surface.OnMouseOver(r.L + 1, r.T + 1, 0);
  EXPECT_EQ(SizeButton(surface, 2)->GetValue(), 0.5) << "the hover image";
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0})) << "hovering selects nothing";
  surface.OnMouseOver(2, 2, 0);
  EXPECT_EQ(SizeButton(surface, 2)->GetValue(), 0.0);
  const IRECT selected = SizeButton(surface, 0)->GetRECT();
  surface.OnMouseOver(selected.L + 1, selected.T + 1, 0);
  surface.OnMouseOut();
  EXPECT_EQ(SizeButton(surface, 0)->GetValue(), 1.0) << "the selected size stays lit";
}

TEST(EditorSizes, HostAutomationOfTheSizesChangesNothing) {
  effect::Duoscope fx;
  for (const char* id : {"3", "4", "5"}) {
    fx.SetHostParamNormalized(id, 1.0);
    fx.SetHostParamNormalized(id, 0.0);
  }
  fx.GetGUI()->OnTimer();
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0}));
  EXPECT_EQ(EditorSize(fx), (Size{464, 266}));
}

// The parameters change at once; the size follows on the editor's thread.
TEST(EditorSizes, RestoredStatesSelectASizeAtTheNextTick) {
  struct Case {
    const char* what;
    Params restored;
    Size size;
    Params after;
  };
  const Case cases[] = {
      {"big alone", {0, 0, 1}, {1040, 592}, {0, 0, 1}},
      {"small and big: the lower index wins", {1, 0, 1}, {464, 266}, {1, 0, 0}},
      {"none selected keeps the size", {0, 0, 0}, {752, 428}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    effect::Duoscope fx;
    Click(*fx.GetGUI(), *SizeButton(*fx.GetGUI(), 1));
    ASSERT_EQ(EditorSize(fx), (Size{752, 428}));
    ASSERT_TRUE(RestoreSizes(fx, c.restored[0], c.restored[1], c.restored[2]));
    EXPECT_EQ(SizeParams(fx), c.after);
    EXPECT_EQ(EditorSize(fx), (Size{752, 428})) << "not yet";
    fx.GetGUI()->OnTimer();
    EXPECT_EQ(EditorSize(fx), c.size);
    EXPECT_EQ(SizeParams(fx), c.after);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(SizeButton(*fx.GetGUI(), i)->GetValue(), c.after[static_cast<size_t>(i)]);
  }
}

// A click's resize that comes after a restore's request, before the editor's thread carried it
// out, wipes the request: the next tick still gives the editor the size the parameters hold.
TEST(EditorSizes, AClickResizeOvertakingARestoreEndsAtTheRestoredSize) {
  effect::Duoscope fx;
  ASSERT_TRUE(RestoreSizes(fx, 1, 0, 0));
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0}));
  // The button's own resize, for a medium click whose parameter change the restore overrode.
  fx.GetGUI()->ResizeEditor(752, 428);
  ASSERT_EQ(EditorSize(fx), (Size{752, 428}));
  fx.GetGUI()->OnTimer();
  EXPECT_EQ(EditorSize(fx), (Size{464, 266}));
  EXPECT_EQ(SizeParams(fx), (Params{1, 0, 0}));
}

// Pixels of the blue of the "signal" curve's line in columns [left, right) of the picture.
int SignalLinePixels(const gltest::Picture& p, int left, int right, int bottom) {
  int count = 0;
  for (int y = 0; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const gltest::Rgba c = p.At(x, y);
      count += c.b > 200 && c.r < 110 && c.g < 110 ? 1 : 0;
    }
  return count;
}

// After a resize the graph shows the last spectra over its new width at once, with no block
// analysed since.
TEST(EditorSizes, TheCurvesShowAtOnceAfterAResize) {
  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(1));
  fx.SetHostSampleRate(44100.0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> left(44100), right(44100), sc(44100, 0.0f), outL(512), outR(512);
  for (size_t i = 0; i < left.size(); ++i) left[i] = right[i] = noise(rng);
  for (size_t offset = 0; offset + 512 <= left.size(); offset += 512)
    editortest::RenderStereo(fx, left, right, sc, offset, 512, outL, outR);

  const gltest::Picture small = editortest::ComposedEditor(fx);
  if (small.w == 0) GTEST_SKIP() << "no offscreen OpenGL";
  EXPECT_GT(SignalLinePixels(small, 0, 464, 200), 300);

  for (const int index : {2, 1, 0}) {
    SCOPED_TRACE(index);
    Click(*fx.GetGUI(), *SizeButton(*fx.GetGUI(), index));
    const gltest::Picture p = editortest::ComposedEditor(fx);
    int gw = 0, gh = 0;
    fx.GetGraph()->GetSize(gw, gh);
    ASSERT_EQ(p.w, fx.GetGUI()->Width());
    // The curve reaches the right part of the new graph, not only the old width.
    EXPECT_GT(SignalLinePixels(p, gw / 2, gw, gh), gw / 4);
  }
  fx.GetGUI()->OnTimer();
  static_cast<IGraphicsLinux*>(fx.GetGUI())->DiscardGL();
}

// A host thread restores states in a loop while the editor's thread composes at 25 frames per
// second and clicks sizes, and the audio thread renders at real-time pace. Nothing may
// deadlock; at the end the parameters and the size agree and the audio passed unchanged.
TEST(EditorSizes, RestoresRacingTheEditorAndTheAudioEndInAgreement) {
  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(1));
  fx.SetHostSampleRate(48000.0);
  auto* surface = static_cast<IGraphicsLinux*>(fx.GetGUI());
  constexpr auto kRun = std::chrono::seconds(3);
  std::atomic<bool> done{false};
  std::atomic<long> restores{0}, frames{0}, blocks{0}, mismatches{0};

  auto watched = std::async(std::launch::async, [&] {
    std::thread host([&] {
      std::mt19937 rng(7);
      while (!done.load()) {
        const int selected = static_cast<int>(rng() % 3);
        RestoreSizes(fx, selected == 0, selected == 1, selected == 2);
        restores.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 7));
      }
    });
    std::thread audio([&] {
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
      std::vector<float> left(48000), right(48000), sc(48000), outL(256), outR(256);
      for (size_t i = 0; i < left.size(); ++i) {
        left[i] = noise(rng);
        right[i] = noise(rng);
        sc[i] = noise(rng);
      }
      const auto start = std::chrono::steady_clock::now();
      size_t offset = 0;
      for (long k = 1; !done.load(); ++k) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(k * 256 * 1000000 / 48000));
        editortest::RenderStereo(fx, left, right, sc, offset, 256, outL, outR);
        for (size_t i = 0; i < 256; ++i)
          if (outL[i] != left[offset + i] || outR[i] != right[offset + i]) mismatches.fetch_add(1);
        blocks.fetch_add(1);
        offset = (offset + 256) % (left.size() - 256);
      }
    });
    // The editor's thread: timer, composition, now and then a click on a size button.
    std::mt19937 rng(13);
    const auto start = std::chrono::steady_clock::now();
    for (long k = 1; std::chrono::steady_clock::now() - start < kRun; ++k) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
      surface->OnTimer();
      surface->ComposeOffscreen();
      if (k % 5 == 0)
        if (IGUIResizeButtonControl2* button = SizeButton(*surface, static_cast<int>(rng() % 3)))
          Click(*surface, *button);
      frames.fetch_add(1);
    }
    done = true;
    host.join();
    audio.join();
  });
  if (watched.wait_for(kRun + std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "deadlock: the threads did not finish";
    std::abort();
  }
  surface->OnTimer();
  const int selected = editortest::SelectedSize(fx);
  ASSERT_GE(selected, 0) << "exactly one size selected";
  const editor::EditorSize& size = editor::kSizes[static_cast<size_t>(selected)];
  EXPECT_EQ(EditorSize(fx), (Size{size.width, size.height}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(SizeButton(*surface, i)->GetValue(), i == selected ? 1.0 : 0.0);
  EXPECT_EQ(mismatches.load(), 0);
  // Each thread ran; how often depends on the machine (under the thread sanitizer a
  // composition takes most of a second).
  EXPECT_GT(restores.load(), 0);
  EXPECT_GT(blocks.load(), 0);
  EXPECT_GT(frames.load(), 0) << "the editor's thread composed";
  surface->DiscardGL();
}

}  // namespace
