// The hold button: it keeps the difference curve as it is when pressed, as a second line that
// later audio does not move, drops it when pressed again, shows whether a curve is held (also
// once a resize has rebuilt it), keeps the held line at its values over a resize, a reset and a
// sample-rate change, and adds nothing to the state, the parameters or the exported curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "editor/EditorLayout.h"
#include "editor/IHoldButtonControl.h"
#include "effect/Duoscope.h"
#include "framework/png/PngFile.h"
#include "graph/GraphControl10.h"
#include "graph/GraphScene.h"
#include "tests/EditorTestEffect.h"
#include "tests/host/HostHarness.h"

namespace {

using analysis::kDiffCurve;
using editortest::Click;
using editortest::ControlsOf;
using editortest::SizeButton;

constexpr int kBlock = 512;

// The hold button now attached, or nullptr unless there is exactly one.
IHoldButtonControl* HoldButton(effect::Duoscope& fx) {
  const auto found = ControlsOf<IHoldButtonControl>(*fx.GetGUI());
  return found.size() == 1 ? found[0] : nullptr;
}

// Stereo main input and side-chain played in blocks, the main input `gain` times the side-chain
// plus a tone of `toneHz` (none for 0): the difference curve follows the gain and the tone.
void Play(effect::Duoscope& fx, float gain, double toneHz, uint32_t seed) {
  const int frames = 44100;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
  std::vector<float> left(frames), right(frames), sc(frames), outL(kBlock), outR(kBlock);
  for (int i = 0; i < frames; ++i) {
    sc[static_cast<size_t>(i)] = noise(rng);
    const double tone =
        toneHz > 0.0 ? 0.3 * std::sin(2.0 * std::numbers::pi * toneHz * i / 44100.0) : 0.0;
    left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
        gain * sc[static_cast<size_t>(i)] + static_cast<float>(tone);
  }
  for (size_t offset = 0; offset + kBlock <= left.size(); offset += kBlock)
    editortest::RenderStereo(fx, left, right, sc, offset, kBlock, outL, outR);
}

struct Points {
  std::vector<double> xs, ys;
};

// The live difference curve's stored points, brought up to date first.
Points LiveDiff(effect::Duoscope& fx) {
  fx.RefreshCurves();
  WDL_MutexLock lock(&fx.GetMutex());
  const graph::GraphCurve4* c = fx.GetGraph()->GetCurve(kDiffCurve);
  return {std::vector<double>(c->GetXValues().begin(), c->GetXValues().end()),
          std::vector<double>(c->GetYValues().begin(), c->GetYValues().end())};
}

// The scene a render would draw now.
graph::GraphScene Scene(effect::Duoscope& fx) {
  fx.RefreshCurves();
  graph::GraphScene scene;
  WDL_MutexLock lock(&fx.GetMutex());
  fx.GetGraph()->CopyScene(scene);
  return scene;
}

double LargestDistance(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0.0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

class HoldCurve : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fx.SelectChannelConfig(1));
    fx.SetHostSampleRate(44100.0);
  }
  effect::Duoscope fx;
};

TEST_F(HoldCurve, HoldsTheDiffCurveAsItIsWhenPressedAndDropsItOnTheNextPress) {
  Play(fx, 1.0f, 0.0, 1);
  const Points first = LiveDiff(fx);
  IHoldButtonControl* button = HoldButton(fx);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->IsLit());
  EXPECT_FALSE(Scene(fx).hasHeldCurve);

  Click(*fx.GetGUI(), *button);
  EXPECT_TRUE(button->IsLit());
  EXPECT_TRUE(fx.IsCurveHeld());
  graph::GraphScene scene = Scene(fx);
  ASSERT_TRUE(scene.hasHeldCurve);
  EXPECT_LT(LargestDistance(scene.heldCurve.xs, first.xs), 1e-9);
  EXPECT_LT(LargestDistance(scene.heldCurve.ys, first.ys), 1e-9);
  EXPECT_EQ(scene.heldCurve.style.color, scene.curves[kDiffCurve].style.color);

  // Four times the level and a tone: the live curve rises, the held one stays.
  Play(fx, 4.0f, 1000.0, 2);
  const Points second = LiveDiff(fx);
  EXPECT_GT(LargestDistance(second.ys, first.ys), 5.0) << "the audio moved the live curve";
  scene = Scene(fx);
  ASSERT_TRUE(scene.hasHeldCurve);
  EXPECT_LT(LargestDistance(scene.heldCurve.ys, first.ys), 1e-9);
  EXPECT_LT(LargestDistance(scene.curves[kDiffCurve].ys, second.ys), 1e-9);

  Click(*fx.GetGUI(), *button);
  EXPECT_FALSE(button->IsLit());
  EXPECT_FALSE(fx.IsCurveHeld());
  EXPECT_FALSE(Scene(fx).hasHeldCurve);

  // Pressed again, it holds the curve of now.
  Click(*fx.GetGUI(), *button);
  scene = Scene(fx);
  ASSERT_TRUE(scene.hasHeldCurve);
  EXPECT_LT(LargestDistance(scene.heldCurve.ys, second.ys), 1e-9);
}

// The curve is held on the press even when the points wait to be computed: the press computes
// them first.
TEST_F(HoldCurve, APressTakesTheCurveOfTheLastBlockPlayed) {
  Play(fx, 1.0f, 0.0, 3);
  LiveDiff(fx);
  Play(fx, 2.0f, 3000.0, 4);  // not read since
  Click(*fx.GetGUI(), *HoldButton(fx));
  const graph::GraphScene scene = Scene(fx);
  ASSERT_TRUE(scene.hasHeldCurve);
  EXPECT_LT(LargestDistance(scene.heldCurve.ys, LiveDiff(fx).ys), 1e-9);
}

// A resize rebuilds the button; the new one shows whether a curve is held, and its press still
// drops and holds.
TEST_F(HoldCurve, TheButtonShowsTheHeldStateAfterAResize) {
  Play(fx, 1.0f, 0.0, 5);
  Click(*fx.GetGUI(), *HoldButton(fx));
  for (const int index : {2, 1, 0, 1}) {
    SCOPED_TRACE(index);
    const bool held = fx.IsCurveHeld();
    Click(*fx.GetGUI(), *SizeButton(*fx.GetGUI(), index));
    ASSERT_EQ(fx.GetGUI()->Width(), editor::kSizes[static_cast<size_t>(index)].width);
    IHoldButtonControl* button = HoldButton(fx);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->IsLit(), held);
    EXPECT_EQ(Scene(fx).hasHeldCurve, held);
    // Toggled for the next size: held, then not, then held again.
    Click(*fx.GetGUI(), *button);
    EXPECT_EQ(button->IsLit(), !held);
    EXPECT_EQ(fx.IsCurveHeld(), !held);
  }
}

// Held at the small size, the line lies after each resize where the live difference curve of the
// same values lies at the new size (no audio since: the live curve shows the same values), at
// t = i / 255 of the new width.
TEST_F(HoldCurve, AfterAResizeTheHeldLineLiesWhereTheDiffCurveOfTheSameValuesWould) {
  Play(fx, 2.0f, 2000.0, 6);
  Click(*fx.GetGUI(), *HoldButton(fx));
  for (const int index : {2, 1, 0}) {
    SCOPED_TRACE(index);
    Click(*fx.GetGUI(), *SizeButton(*fx.GetGUI(), index));
    int w = 0, h = 0;
    fx.GetGraph()->GetSize(w, h);
    const Points live = LiveDiff(fx);
    const graph::GraphScene scene = Scene(fx);
    ASSERT_TRUE(scene.hasHeldCurve);
    ASSERT_EQ(scene.width, w);
    EXPECT_LT(LargestDistance(scene.heldCurve.ys, live.ys), 1e-9 * h);
    EXPECT_LT(LargestDistance(scene.heldCurve.xs, live.xs), 1e-9 * w);
    ASSERT_EQ(scene.heldCurve.xs.size(), 256u);
    for (size_t i = 0; i < 256; ++i) EXPECT_NEAR(scene.heldCurve.xs[i], w * (i / 255.0), 1e-9);
  }
}

// The held curve is the user's snapshot: a reset of the effect and a new sample rate keep it,
// point for point.
TEST_F(HoldCurve, AResetAndANewSampleRateKeepTheHeldCurve) {
  Play(fx, 1.0f, 500.0, 7);
  Click(*fx.GetGUI(), *HoldButton(fx));
  const graph::GraphScene before = Scene(fx);
  ASSERT_TRUE(before.hasHeldCurve);
  fx.Reset();
  fx.SetHostSampleRate(96000.0);
  fx.Reset();
  Play(fx, 3.0f, 0.0, 8);
  const graph::GraphScene after = Scene(fx);
  ASSERT_TRUE(after.hasHeldCurve);
  EXPECT_EQ(after.heldCurve.xs, before.heldCurve.xs);
  EXPECT_EQ(after.heldCurve.ys, before.heldCurve.ys);
  EXPECT_TRUE(HoldButton(fx)->IsLit());
}

// Through the loaded module, as a host drives it: a click on the hold key (the small editor's
// row, after the four settings and the reset key) holds a curve, yet the state chunk keeps every
// byte, the parameters stay the nine they were and the display lists the same curves.
TEST(HoldCurveThroughTheInterface, NotInTheStateNorTheParametersNorTheDisplay) {
  host::HostEffect fx(host::StereoId(), 44100.0);
  const host::Channel noise = host::Noise(44100, 11u, 0.3f);
  host::Channel tone = host::Sine(44100, 700.0, 44100.0, 0.4f);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
  fx.Play({tone, tone}, noise, host::PlayOptions{});

  const size_t params = fx.Effect().Parameters().size();
  EXPECT_EQ(params, 9u);
  int32_t rc = 0;
  const std::vector<uint8_t> before = fx.Effect().GetChunk(host::ChunkId(), &rc);
  ASSERT_EQ(rc, ACF_OK);
  AcfEffect::Display shownBefore;
  ASSERT_TRUE(fx.Effect().GetDisplay(&shownBefore));
  AcfEffect::Picture unheld;
  const bool pictures = fx.Effect().GetEditorPicture(&unheld);

  const int x =
      editor::kSettingsLeft + 4 * (editor::kCompactSettingKeyWidth + editor::kSettingsGap) +
      editor::kCompactResetKeyWidth + editor::kSettingsGap + editor::kCompactHoldKeyWidth / 2;
  const int y = 208 + 12;
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_DOWN, x, y, ACF_MOD_LEFT), ACF_OK);
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_UP, x, y, ACF_MOD_LEFT), ACF_OK);

  if (pictures) {
    // The click reached the key: it is lit now.
    AcfEffect::Picture held;
    ASSERT_TRUE(fx.Effect().GetEditorPicture(&held));
    ASSERT_EQ(held.pixels.size(), unheld.pixels.size());
    int keyChanged = 0;
    for (int py = 208; py < 232; ++py)
      for (int px = x - 12; px < x + 12; ++px) {
        const size_t i = static_cast<size_t>(py) * static_cast<size_t>(held.width) + px;
        if (held.pixels[i] != unheld.pixels[i]) ++keyChanged;
      }
    EXPECT_GT(keyChanged, 50);
  }

  EXPECT_EQ(fx.Effect().GetChunk(host::ChunkId(), &rc), before);
  EXPECT_EQ(rc, ACF_OK);
  EXPECT_EQ(fx.Effect().Parameters().size(), params);
  AcfEffect::Display shownAfter;
  ASSERT_TRUE(fx.Effect().GetDisplay(&shownAfter));
  ASSERT_EQ(shownAfter.curves.size(), shownBefore.curves.size());
  for (size_t c = 0; c < shownAfter.curves.size(); ++c) {
    EXPECT_EQ(shownAfter.curves[c].name, shownBefore.curves[c].name);
    EXPECT_EQ(shownAfter.curves[c].ys, shownBefore.curves[c].ys);
  }
  // The restore of the saved bytes compares equal with a curve held.
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), before), 1);
}

// With DUOSCOPE_HOLD_PICTURES naming a folder, the whole editor with a held curve at the big and
// the small size is written there as hold-big.png and hold-small.png: a main input 12 dB over
// the side-chain with a tone at 400 Hz held, then one 6 dB under it with a tone at 1.5 kHz.
TEST(HoldCurvePictures, WrittenWhenAsked) {
  const char* folder = std::getenv("DUOSCOPE_HOLD_PICTURES");
  if (folder == nullptr) GTEST_SKIP() << "DUOSCOPE_HOLD_PICTURES is not set";
  for (const int index : {2, 0}) {
    effect::Duoscope fx;
    ASSERT_TRUE(fx.SelectChannelConfig(1));
    fx.SetHostSampleRate(44100.0);
    if (index != 0) Click(*fx.GetGUI(), *SizeButton(*fx.GetGUI(), index));
    Play(fx, 4.0f, 400.0, 9);
    Click(*fx.GetGUI(), *HoldButton(fx));
    Play(fx, 0.5f, 1500.0, 10);
    const gltest::Picture p = editortest::ComposedEditor(fx);
    if (p.w == 0) GTEST_SKIP() << "no offscreen OpenGL";
    const std::vector<unsigned char> png = pngfile::Encode(p.argb.data(), p.w, p.h);
    const std::filesystem::path file =
        std::filesystem::path(folder) / (index == 0 ? "hold-small.png" : "hold-big.png");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_TRUE(std::filesystem::exists(file));
    static_cast<IGraphicsLinux*>(fx.GetGUI())->DiscardGL();
  }
}

}  // namespace
