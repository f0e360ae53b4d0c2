// The interface's optional tables as a host uses them: the display's points with what they
// stand for, the editor driven by mouse events and its timer, and the parameters' texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "tests/host/HostHarness.h"

namespace {

using host::Channel;
using host::HostEffect;
using host::Signal;

using analysis::kDiffCurve;
using analysis::kSignalCurve;

// A view container that keeps every size it is told.
struct HeardSizes {
  std::vector<std::pair<int, int>> sizes;
  const AcfViewContainer container{this, [](void* context, int32_t w, int32_t h) {
                                     static_cast<HeardSizes*>(context)->sizes.emplace_back(w, h);
                                   }};
};

// The saved state's five doubles select the editor of that width alone: the size parameters
// at 2, 3 and 4.
void ExpectSizeParameters(const AcfEffect& effect, int width) {
  const std::vector<uint8_t> chunk = effect.GetChunk(host::ChunkId());
  ASSERT_GE(chunk.size(), 5 * sizeof(double));
  double values[5];
  std::memcpy(values, chunk.data(), sizeof(values));
  EXPECT_EQ(values[2], width == 464 ? 1.0 : 0.0);
  EXPECT_EQ(values[3], width == 752 ? 1.0 : 0.0);
  EXPECT_EQ(values[4], width == 1040 ? 1.0 : 0.0);
}

void Play(HostEffect& fx, const Signal& main, const Channel& sc) {
  fx.Play(main, sc, host::PlayOptions{});
}

TEST(InterfaceExtensions, UnknownNamesGiveNoTable) {
  HostEffect fx(host::StereoId());
  const AcfEffectInterface& table = fx.Effect().Table();
  EXPECT_EQ(table.getExtension("org.orvale.acf.nothing/1"), nullptr);
  EXPECT_EQ(table.getExtension(nullptr), nullptr);
  EXPECT_NE(fx.Effect().DisplayExtension(), nullptr);
  EXPECT_NE(fx.Effect().EditorExtension(), nullptr);
}

// Each point's frequency follows the graph's axis and its level what the curve shows: a tone
// peaks at its frequency, and equal inputs put the difference at 0 dB.
TEST(InterfaceExtensions, DisplayPointsSayTheirFrequencyAndLevel) {
  HostEffect fx(host::StereoId(), 44100.0);
  const Channel noise = host::Noise(44100, 9u, 0.3f);
  Channel tone = host::Sine(44100, 1000.0, 44100.0, 0.5f);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
  Play(fx, {tone, tone}, noise);
  AcfEffect::Display display;
  ASSERT_TRUE(fx.Effect().GetDisplay(&display));
  const AcfEffect::Curve& signal = display.curves[kSignalCurve];
  ASSERT_EQ(signal.hz.size(), 256u);
  EXPECT_EQ(signal.info.scale, ACF_SCALE_DB);
  EXPECT_DOUBLE_EQ(signal.info.maxHz, 22050.0);
  EXPECT_DOUBLE_EQ(signal.info.minValue, -120.0);
  EXPECT_DOUBLE_EQ(signal.info.maxValue, 0.0);
  EXPECT_TRUE(std::is_sorted(signal.hz.begin(), signal.hz.end()));
  EXPECT_NEAR(signal.hz.back(), 22050.0, 1e-6);
  const size_t peak =
      static_cast<size_t>(std::max_element(signal.dB.begin(), signal.dB.end()) - signal.dB.begin());
  EXPECT_NEAR(signal.hz[peak], 1000.0, 60.0);
  EXPECT_LT(signal.dB[peak], 0.0);
  EXPECT_GT(signal.dB[peak], -40.0);

  // The difference curve: the tone stands out by tens of dB at 1 kHz, elsewhere the inputs are
  // nearly equal.
  const AcfEffect::Curve& diff = display.curves[kDiffCurve];
  EXPECT_EQ(diff.info.scale, ACF_SCALE_LINEAR);
  const size_t diffPeak =
      static_cast<size_t>(std::max_element(diff.dB.begin(), diff.dB.end()) - diff.dB.begin());
  EXPECT_NEAR(diff.hz[diffPeak], 1000.0, 60.0);
  EXPECT_GT(diff.dB[diffPeak], 20.0);
  for (size_t i = 0; i < diff.dB.size(); ++i)
    if (diff.hz[i] > 3000.0 && diff.hz[i] < 15000.0) {
      EXPECT_NEAR(diff.dB[i], 0.0, 3.0) << i;
    }
  // The reference line: equal levels.
  EXPECT_NEAR(display.curves[0].dB[0], 0.0, 1e-9);
}

// A host that shows the editor forwards the mouse: a click on the medium button resizes it, and
// the view container hears the size.
TEST(InterfaceExtensions, EditorMouseEventsSelectASize) {
  HostEffect fx(host::StereoId());
  HeardSizes heard;
  ASSERT_EQ(fx.Effect().SetViewContainer(&heard.container), ACF_OK);
  EXPECT_GT(fx.Effect().EditorTimerPeriod(), 0);
  // Hover, then a click in the middle of the medium button at (38, 208).
  EXPECT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_MOVE, 50, 220, 0), ACF_OK);
  EXPECT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_DOWN, 50, 220, ACF_MOD_LEFT), ACF_OK);
  EXPECT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_UP, 50, 220, ACF_MOD_LEFT), ACF_OK);
  EXPECT_EQ(fx.Effect().EditorTimer(), ACF_OK);
  int w = 0, h = 0;
  fx.Effect().ViewSize(&w, &h);
  EXPECT_EQ(w, 752);
  EXPECT_EQ(h, 428);
  EXPECT_EQ(heard.sizes, (std::vector<std::pair<int, int>>{{752, 428}}));
  EXPECT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_LEAVE, 0, 0, 0), ACF_OK);
  EXPECT_NE(fx.Effect().EditorMouse(99, 0, 0, 0), ACF_OK) << "unknown event";
  fx.Effect().SetViewContainer(nullptr);
}

// A window's copy of the picture: asked with too little room it learns the size; then it gets the
// whole picture, and afterwards only the rectangles that changed, united when it takes fewer; a
// copy of another size gets the whole picture again.
TEST(InterfaceExtensions, AWindowsPictureIsUpdatedWhereItChanged) {
  HostEffect fx(host::StereoId(), 44100.0);
  const AcfEditorExtension& editor = *fx.Effect().EditorExtension();
  AcfInstance* instance = fx.Effect().Raw();
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0, count = -1;
  AcfRect rects[4];
  const auto update = [&](int32_t maxRects) {
    return editor.updateEditorPicture(instance, pixels.data(), static_cast<int32_t>(pixels.size()),
                                      &w, &h, rects, maxRects, &count);
  };
  ASSERT_EQ(update(4), ACF_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(w, 464);
  EXPECT_EQ(h, 266);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(editor.updateEditorPicture(instance, nullptr, 0, &w, &h, rects, 0, &count),
            ACF_ERR_INVALID_ARG);

  pixels.assign(464 * 266, 0u);
  w = h = 0;
  ASSERT_EQ(update(4), ACF_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_EQ(rects[0].top, 0);
  EXPECT_EQ(rects[0].right, 464);
  EXPECT_EQ(rects[0].bottom, 266);
  // The picture was written (the unit tests compare it with the offscreen one, pixel for pixel).
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), 0);

  Play(fx, {host::Noise(8192, 3u, 0.3f), host::Noise(8192, 4u, 0.3f)}, host::Noise(8192, 5u, 0.1f));
  ASSERT_EQ(update(4), ACF_OK);
  ASSERT_GE(count, 1);
  // The graph (464 x 200 at the top) changed; everything it returns lies within the picture.
  bool graphSeen = false;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(rects[i].left >= 0 && rects[i].top >= 0 && rects[i].right <= 464 &&
                rects[i].bottom <= 266);
    graphSeen |=
        rects[i].left == 0 && rects[i].top == 0 && rects[i].right == 464 && rects[i].bottom >= 200;
  }
  EXPECT_TRUE(graphSeen);

  // Fewer places than changes: one rectangle around them all.
  Play(fx, {host::Noise(2048, 6u, 0.3f), host::Noise(2048, 7u, 0.3f)}, host::Noise(2048, 8u, 0.1f));
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_MOVE, 50, 220, 0), ACF_OK);
  ASSERT_EQ(update(1), ACF_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_EQ(rects[0].top, 0);
  EXPECT_GT(rects[0].bottom, 200);

  w = 10;
  ASSERT_EQ(update(4), ACF_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].right, 464);
  EXPECT_EQ(rects[0].bottom, 266);
}

// A host that resizes the editor gets the largest size within what it offers, the small one
// when none fits; the view container hears only changes, and the size parameters follow.
TEST(InterfaceExtensions, OfferedSizesGiveTheLargestEditorWithin) {
  struct Case {
    int offerW, offerH;
    int takenW, takenH;
  };
  const Case cases[] = {
      {752, 428, 752, 428},        {2000, 2000, 1040, 592}, {1039, 592, 752, 428},
      {1040, 591, 752, 428},       {1040, 592, 1040, 592},  {751, 1000, 464, 266},
      {100, 100, 464, 266},        {0, 0, 464, 266},        {-5, 100000, 464, 266},
      {100000, 100000, 1040, 592},
  };
  HostEffect fx(host::StereoId());
  HeardSizes heard;
  ASSERT_EQ(fx.Effect().SetViewContainer(&heard.container), ACF_OK);
  std::pair<int, int> current{464, 266};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offerW) + "x" + std::to_string(c.offerH));
    heard.sizes.clear();
    ASSERT_EQ(fx.Effect().FitEditorSize(c.offerW, c.offerH), ACF_OK);
    int w = 0, h = 0;
    fx.Effect().ViewSize(&w, &h);
    EXPECT_EQ(w, c.takenW);
    EXPECT_EQ(h, c.takenH);
    const std::pair<int, int> taken{c.takenW, c.takenH};
    const std::vector<std::pair<int, int>> told =
        taken == current ? std::vector<std::pair<int, int>>{} : std::vector{taken};
    EXPECT_EQ(heard.sizes, told);
    current = taken;
    ExpectSizeParameters(fx.Effect(), c.takenW);
  }
  fx.Effect().SetViewContainer(nullptr);
}

// A host selects a size by its index, as a click on its button would: the view container hears
// each change, the size parameters and the graph follow, and an index without a size changes
// nothing. The earlier editor table's name gives the same table.
TEST(InterfaceExtensions, SizesSelectedByIndex) {
  struct Case {
    int index;
    int32_t result;
    int w, h;  // the editor's size after the call
    int graphW, graphH;
  };
  const Case cases[] = {
      {2, ACF_OK, 1040, 592, 1040, 524},
      {0, ACF_OK, 464, 266, 464, 200},
      {1, ACF_OK, 752, 428, 752, 360},
      {1, ACF_OK, 752, 428, 752, 360},
      {3, ACF_ERR_INVALID_ARG, 752, 428, 752, 360},
      {-1, ACF_ERR_INVALID_ARG, 752, 428, 752, 360},
      {0, ACF_OK, 464, 266, 464, 200},
  };
  HostEffect fx(host::StereoId());
  const AcfEffectInterface& table = fx.Effect().Table();
  EXPECT_EQ(table.getExtension("org.orvale.acf.editor/3"), fx.Effect().EditorExtension());
  EXPECT_EQ(table.getExtension("org.orvale.acf.editor/2"), nullptr);
  AcfEffect::Display display;
  HeardSizes heard;
  ASSERT_EQ(fx.Effect().SetViewContainer(&heard.container), ACF_OK);
  std::pair<int, int> current{464, 266};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    heard.sizes.clear();
    EXPECT_EQ(fx.Effect().SetEditorSize(c.index), c.result);
    int w = 0, h = 0;
    fx.Effect().ViewSize(&w, &h);
    EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h));
    const std::pair<int, int> taken{c.w, c.h};
    const std::vector<std::pair<int, int>> told =
        taken == current ? std::vector<std::pair<int, int>>{} : std::vector{taken};
    EXPECT_EQ(heard.sizes, told);
    current = taken;
    ASSERT_TRUE(fx.Effect().GetDisplay(&display));
    EXPECT_EQ(std::pair(display.width, display.height), std::pair(c.graphW, c.graphH));
    ExpectSizeParameters(fx.Effect(), c.w);
  }
  fx.Effect().SetViewContainer(nullptr);
}

TEST(InterfaceExtensions, ParameterTexts) {
  HostEffect fx(host::MonoId());
  const struct {
    const char* id;
    double value;
    const char* text;
  } cases[] = {
      {"MasterBypassID", 0.0, "bypass"},
      {"MasterBypassID", 1.0, "on"},
      {"3", 1.0, "1"},
      {"3", 0.0, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fx.Effect().ParameterText(c.id, c.value), c.text) << c.id << " " << c.value;
  EXPECT_EQ(fx.Effect().ParameterText("nope", 0.0), "");
}

}  // namespace
