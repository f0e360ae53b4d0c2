// The analysis settings' buttons, the averaging's reset button and the hold button in the
// editor's bottom bar: where they sit at each size, what a click does to the parameter and to the
// host's copy, how a host change, a state restore and a resize show, what the reset button
// calls, and the row's picture at the small and the big size against its stored one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "editor/EditorLayout.h"
#include "editor/IHoldButtonControl.h"
#include "editor/IResetButtonControl.h"
#include "editor/ISettingButtonControl.h"
#include "effect/Duoscope.h"
#include "framework/gui/IGraphicsLinux.h"
#include "framework/gui/ITextControl.h"
#include "framework/png/PngFile.h"
#include "framework/vector/LICE_PNG.h"
#include "tests/EditorTestEffect.h"
#include "tests/EditorTestHelpers.h"
#include "tests/GoldenPicture.h"
#include "tests/host/HostHarness.h"

namespace {

using editortest::AllControls;
using editortest::Click;
using editortest::ControlsOf;
using editortest::SizeButton;

struct SizeCase {
  int index;
  int width, height;
  bool compact;
};
constexpr SizeCase kCases[] = {
    {0, 464, 266, true},
    {1, 752, 428, false},
    {2, 1040, 592, false},
};

// The host's ID of a parameter: its index plus one.
std::string HostId(int paramIdx) {
  return std::to_string(paramIdx + 1);
}

double HostValue(effect::Duoscope& fx, int paramIdx) {
  double v = -1.0;
  EXPECT_TRUE(fx.GetHostParamNormalized(HostId(paramIdx).c_str(), &v));
  return v;
}

void Select(effect::Duoscope& fx, int index) {
  if (index == 0) return;
  IGraphics& surface = *fx.GetGUI();
  IGUIResizeButtonControl2* button = SizeButton(surface, index);
  ASSERT_NE(button, nullptr);
  Click(surface, *button);
  ASSERT_EQ(surface.Width(), kCases[index].width);
}

ISettingButtonControl* SettingButton(IGraphics& surface, int paramIdx) {
  for (ISettingButtonControl* b : ControlsOf<ISettingButtonControl>(surface))
    if (b->ParamIdx() == paramIdx) return b;
  return nullptr;
}

IResetButtonControl* ResetButton(IGraphics& surface) {
  const auto found = ControlsOf<IResetButtonControl>(surface);
  return found.size() == 1 ? found[0] : nullptr;
}

// What a control covers on screen: its rectangle, and for a text the box of its glyphs.
IRECT Covered(IGraphics& surface, IControl* control) {
  IRECT r = control->GetRECT();
  if (auto* text = dynamic_cast<ITextControl*>(control)) {
    if (text->GetTextString().empty()) return r;
    r = r.Union(surface.GetITextBox(text->GetIText(), text->GetTextString().c_str(), r));
  }
  return r;
}

TEST(SettingControls, TheRowLiesInTheFreePartOfTheBottomBarAtEverySize) {
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(c.width);
    effect::Duoscope fx;
    fx.DeclareHostParameters();
    Select(fx, c.index);
    IGraphics& surface = *fx.GetGUI();
    std::vector<IControl*> added, seed;
    for (IControl* control : AllControls(surface)) {
      if (dynamic_cast<ISettingButtonControl*>(control) ||
          dynamic_cast<IResetButtonControl*>(control) || dynamic_cast<IHoldButtonControl*>(control))
        added.push_back(control);
      else if (control != surface.GetControl(0))  // the background lies under everything
        seed.push_back(control);
    }
    ASSERT_EQ(added.size(), 6u) << "four settings, the reset button and the hold button";
    ASSERT_EQ(ControlsOf<ISettingButtonControl>(surface).size(), 4u);
    ASSERT_NE(ResetButton(surface), nullptr);
    ASSERT_EQ(ControlsOf<IHoldButtonControl>(surface).size(), 1u);
    // The size buttons, their labels, help, logo, version, name and graph.
    ASSERT_GE(seed.size(), 11u);
    const IRECT editorRect(0, 0, c.width, c.height);
    for (size_t i = 0; i < added.size(); ++i) {
      const IRECT r = added[i]->GetRECT();
      SCOPED_TRACE(testing::Message() << "control " << i << " at " << r.L << "," << r.T);
      EXPECT_GT(r.W(), 0);
      EXPECT_GT(r.H(), 0);
      EXPECT_TRUE(r.L >= 0 && r.T >= 0 && r.R <= c.width && r.B <= c.height) << "inside";
      EXPECT_TRUE(editorRect.Contains(r.L, r.T));
      for (IControl* other : seed) {
        const IRECT o = Covered(surface, other);
        EXPECT_FALSE(r.Intersects(o))
            << "covers a seed control at " << o.L << "," << o.T << "-" << o.R << "," << o.B;
      }
      for (size_t j = i + 1; j < added.size(); ++j)
        EXPECT_FALSE(r.Intersects(added[j]->GetRECT())) << "overlaps control " << j;
    }
    // The graph explicitly, whatever its place in the list.
    const IRECT graphRect = fx.GetGraph()->GetRECT();
    for (IControl* control : added) EXPECT_FALSE(control->GetRECT().Intersects(graphRect));
  }
}

// Every value's text fits on its key, so the text never spills onto a neighbour.
TEST(SettingControls, EveryTextFitsItsKey) {
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(c.width);
    effect::Duoscope fx;
    fx.DeclareHostParameters();
    Select(fx, c.index);
    IGraphics& surface = *fx.GetGUI();
    for (const analysis::SettingInfo& info : analysis::kSettings) {
      ISettingButtonControl* button = SettingButton(surface, info.paramIdx);
      ASSERT_NE(button, nullptr) << info.name;
      ASSERT_EQ(button->NumValues(), info.numValues);
      for (int v = 0; v < info.numValues; ++v) {
        surface.SetParameterFromPlug(info.paramIdx, static_cast<double>(v), false);
        int w = 0, h = 0;
        ASSERT_TRUE(
            surface.MeasureIText(IText(c.compact ? 10 : 11, IColor(), "Tahoma", IText::kStyleBold),
                                 button->GetShownText().c_str(), &w, &h));
        EXPECT_LE(w + 6, button->GetRECT().W()) << button->GetShownText();
        EXPECT_LE(h, button->GetRECT().H());
      }
    }
    const IText keyText(c.compact ? 10 : 11, IColor(), "Tahoma", IText::kStyleBold);
    IResetButtonControl* reset = ResetButton(surface);
    const auto holds = ControlsOf<IHoldButtonControl>(surface);
    ASSERT_NE(reset, nullptr);
    ASSERT_EQ(holds.size(), 1u);
    const struct {
      IRECT rect;
      std::string text;
    } keys[] = {{reset->GetRECT(), reset->GetShownText()},
                {holds[0]->GetRECT(), holds[0]->GetShownText()}};
    for (const auto& key : keys) {
      int w = 0, h = 0;
      ASSERT_TRUE(surface.MeasureIText(keyText, key.text.c_str(), &w, &h));
      EXPECT_LE(w + 6, key.rect.W()) << key.text;
      EXPECT_LE(h, key.rect.H()) << key.text;
    }
  }
}

// The texts a button shows for each value, long and compact, written out here.
struct ShownCase {
  int setting;
  std::vector<std::string> full;
  std::vector<std::string> compact;
};
const std::vector<ShownCase>& ShownCases() {
  static const std::vector<ShownCase> cases = {
      {analysis::kChannelSetting,
       {"channel left", "channel right", "channel mid", "channel side"},
       {"ch L", "ch R", "ch M", "ch S"}},
      {analysis::kSmoothSetting,
       {"smooth off", "smooth 1/24", "smooth 1/12", "smooth 1/6", "smooth 1/3", "smooth 1"},
       {"sm off", "sm 1/24", "sm 1/12", "sm 1/6", "sm 1/3", "sm 1"}},
      {analysis::kMatchSetting, {"match off", "match on"}, {"lm off", "lm on"}},
      {analysis::kAverageSetting,
       {"average seed", "average slow", "average infinite"},
       {"av seed", "av slow", "av inf"}},
  };
  return cases;
}

// A click steps to the next value (wrapping after the last), a right or shift click back; the
// parameter, the host's copy, the effect's settings and the shown text all follow.
TEST(SettingControls, ClicksStepThroughTheValuesAndTheHostFollows) {
  for (const SizeCase& c : {kCases[0], kCases[2]}) {
    for (const ShownCase& shown : ShownCases()) {
      const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(shown.setting)];
      SCOPED_TRACE(testing::Message() << c.width << " " << info.name);
      effect::Duoscope fx;
      fx.DeclareHostParameters();
      fx.DeclareHostParameters();
      Select(fx, c.index);
      IGraphics& surface = *fx.GetGUI();
      const std::vector<std::string>& texts = c.compact ? shown.compact : shown.full;
      ISettingButtonControl* button = SettingButton(surface, info.paramIdx);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->GetShownText(), texts[0]);
      const int n = info.numValues;
      for (int step = 1; step <= n; ++step) {
        Click(surface, *button);
        const int expected = step % n;
        EXPECT_EQ(fx.GetParam(info.paramIdx)->Value(), expected);
        EXPECT_DOUBLE_EQ(HostValue(fx, info.paramIdx), static_cast<double>(expected) / (n - 1));
        EXPECT_EQ(analysis::SettingValues(fx.GetSettings())[static_cast<size_t>(shown.setting)],
                  expected);
        EXPECT_EQ(button->GetShownText(), texts[static_cast<size_t>(expected)]);
      }
      Click(surface, *button, IMouseMod::kRight);
      EXPECT_EQ(fx.GetParam(info.paramIdx)->Value(), n - 1) << "back from the first: the last";
      Click(surface, *button, IMouseMod::kLeft | IMouseMod::kShift);
      EXPECT_EQ(fx.GetParam(info.paramIdx)->Value(), n - 2);
      EXPECT_DOUBLE_EQ(HostValue(fx, info.paramIdx), static_cast<double>(n - 2) / (n - 1));
      // A double click is a second click, never a reset to the default.
      const IRECT r = button->GetRECT();
      surface.OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, IMouseMod::kLeft);
      EXPECT_TRUE(surface.OnMouseDblClick((r.L + r.R) / 2, (r.T + r.B) / 2, IMouseMod::kLeft));
      EXPECT_EQ(fx.GetParam(info.paramIdx)->Value(), (n - 2 + 2) % n);
      // Option resets to the default.
      Click(surface, *button, IMouseMod::kLeft | IMouseMod::kOption);
      EXPECT_EQ(fx.GetParam(info.paramIdx)->Value(), 0.0);
      EXPECT_EQ(HostValue(fx, info.paramIdx), 0.0);
    }
  }
}

// The host sets each value; the button shows it, at once and after a resize rebuilds the row.
TEST(SettingControls, HostChangesAndRestoresShowOnTheButtons) {
  effect::Duoscope fx;
  fx.DeclareHostParameters();
  IGraphics& surface = *fx.GetGUI();
  for (const ShownCase& shown : ShownCases()) {
    const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(shown.setting)];
    SCOPED_TRACE(info.name);
    for (int v = 0; v < info.numValues; ++v) {
      const double normalized = static_cast<double>(v) / (info.numValues - 1);
      ASSERT_TRUE(fx.SetHostParamNormalized(HostId(info.paramIdx).c_str(), normalized));
      ISettingButtonControl* button = SettingButton(surface, info.paramIdx);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->GetShownText(), shown.compact[static_cast<size_t>(v)]);
      EXPECT_TRUE(button->IsDirty()) << "redrawn";
    }
  }
  // A state with other values, restored while the big editor is shown, then a resize.
  Select(fx, 2);
  ByteChunk saved;
  {
    effect::Duoscope other;
    const int values[] = {3, 4, 1, 1};
    for (int s = 0; s < analysis::kNumSettings; ++s)
      other.SetParameterFromGUI(
          analysis::kSettings[static_cast<size_t>(s)].paramIdx,
          values[s] / (analysis::kSettings[static_cast<size_t>(s)].numValues - 1.0));
    ASSERT_TRUE(other.SaveState(&saved));
  }
  // The restored state selects the small editor; the big one shows until the next tick.
  ASSERT_TRUE(fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), saved.GetBytes(),
                          static_cast<uint32_t>(saved.Size())));
  const std::vector<std::string> expectBig = {"channel side", "smooth 1/3", "match on",
                                              "average slow"};
  const std::vector<std::string> expectSmall = {"ch S", "sm 1/3", "lm on", "av slow"};
  ASSERT_EQ(surface.Width(), 1040);
  for (int s = 0; s < analysis::kNumSettings; ++s)
    EXPECT_EQ(SettingButton(surface, analysis::kSettings[static_cast<size_t>(s)].paramIdx)
                  ->GetShownText(),
              expectBig[static_cast<size_t>(s)]);
  surface.OnTimer();
  ASSERT_EQ(surface.Width(), 464);
  for (int s = 0; s < analysis::kNumSettings; ++s)
    EXPECT_EQ(SettingButton(surface, analysis::kSettings[static_cast<size_t>(s)].paramIdx)
                  ->GetShownText(),
              expectSmall[static_cast<size_t>(s)]);
  // And the rebuilt row at the medium size.
  Select(fx, 1);
  for (int s = 0; s < analysis::kNumSettings; ++s)
    EXPECT_EQ(SettingButton(surface, analysis::kSettings[static_cast<size_t>(s)].paramIdx)
                  ->GetShownText(),
              expectBig[static_cast<size_t>(s)]);
}

constexpr int kAveraging = analysis::kSettings[analysis::kAverageSetting].paramIdx;

// The brightness summed over a rectangle of a composed picture.
long Brightness(const gltest::Picture& p, const IRECT& r) {
  long sum = 0;
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x) {
      const gltest::Rgba c = p.At(x, y);
      sum += c.r + c.g + c.b;
    }
  return sum;
}

bool SamePixels(const gltest::Picture& a, const gltest::Picture& b, const IRECT& r) {
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x)
      if (gltest::MaxChannelDifference(a.At(x, y), b.At(x, y)) != 0) return false;
  return true;
}

// What the screen shows follows: a host change redraws its key, the pointer lights the key
// under it, and the reset key brightens once the averaging is infinite.
TEST(SettingControls, ChangesShowInTheComposedEditor) {
  effect::Duoscope fx;
  fx.DeclareHostParameters();
  Select(fx, 1);
  IGraphics& surface = *fx.GetGUI();
  const gltest::Picture before = editortest::ComposedEditor(fx);
  if (before.w == 0) GTEST_SKIP() << "no offscreen OpenGL";
  const analysis::SettingInfo& channel = analysis::kSettings[analysis::kChannelSetting];
  const analysis::SettingInfo& smoothing = analysis::kSettings[analysis::kSmoothSetting];
  const IRECT channelKey = SettingButton(surface, channel.paramIdx)->GetRECT();
  const IRECT smoothingKey = SettingButton(surface, smoothing.paramIdx)->GetRECT();
  const IRECT resetKey = ResetButton(surface)->GetRECT();

  ASSERT_TRUE(fx.SetHostParamNormalized(HostId(channel.paramIdx).c_str(), 1.0));
  const gltest::Picture side = editortest::ComposedEditor(fx);
  EXPECT_FALSE(SamePixels(before, side, channelKey));
  EXPECT_TRUE(SamePixels(before, side, smoothingKey));

  const int x = (smoothingKey.L + smoothingKey.R) / 2, y = (smoothingKey.T + smoothingKey.B) / 2;
  surface.OnMouseOver(x, y, 0);
  const gltest::Picture hovered = editortest::ComposedEditor(fx);
  EXPECT_GT(Brightness(hovered, smoothingKey), Brightness(side, smoothingKey));
  surface.OnMouseOut();
  EXPECT_TRUE(SamePixels(side, editortest::ComposedEditor(fx), smoothingKey));

  const analysis::SettingInfo& averaging = analysis::kSettings[analysis::kAverageSetting];
  ASSERT_TRUE(fx.SetHostParamNormalized(HostId(averaging.paramIdx).c_str(), 1.0));
  const gltest::Picture infinite = editortest::ComposedEditor(fx);
  EXPECT_GT(Brightness(infinite, resetKey), Brightness(side, resetKey) * 3 / 2)
      << "the dimmed reset key lights up";
}

// An effect with the editor's and the settings' parameters, as the real one declares them,
// whose editor is built by BuildEditor without a graph, the reset action counting its calls.
class SettingsPlug : public IPlugBase {
 public:
  SettingsPlug() : IPlugBase(editortest::PlugConfig(effect::Duoscope::kNumParams)) {
    for (const editor::EditorSize& size : editor::kSizes)
      GetParam(size.paramIdx)->InitInt(size.paramName, 0, 0, 1);
    for (const analysis::SettingInfo& info : analysis::kSettings)
      GetParam(info.paramIdx)->InitInt(info.name, 0, 0, info.numValues - 1);
  }
  void ParameterChanged(int idx) override { changed.push_back(idx); }
  std::vector<int> changed;
};

class ResetButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    parts.restartAveraging = [this] { ++restarts; };
    editor::BuildEditor(&plug, &surface, 0, false, 44100.0, parts);
    surface.SyncControls();
    reset = ResetButton(surface);
    averaging = SettingButton(surface, kAveraging);
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(averaging, nullptr);
  }

  SettingsPlug plug;
  IGraphicsLinux surface{&plug, 464, 266};
  editor::EditorParts parts;
  int restarts = 0;
  IResetButtonControl* reset = nullptr;
  ISettingButtonControl* averaging = nullptr;
};

TEST_F(ResetButtonTest, ActsOnlyWhileTheAveragingIsInfinite) {
  EXPECT_FALSE(reset->IsActive()) << "seed";
  EXPECT_TRUE(reset->IsGrayed());
  Click(surface, *reset);
  EXPECT_EQ(restarts, 0);

  // Stepped by its button: seed, slow, infinite.
  Click(surface, *averaging);
  EXPECT_FALSE(reset->IsActive()) << "slow";
  Click(surface, *averaging);
  EXPECT_TRUE(reset->IsActive()) << "infinite";
  plug.changed.clear();
  Click(surface, *reset);
  Click(surface, *reset, IMouseMod::kLeft | IMouseMod::kOption);
  Click(surface, *reset, IMouseMod::kRight);
  EXPECT_EQ(restarts, 3);
  EXPECT_TRUE(plug.changed.empty()) << "the reset changes no parameter";
  EXPECT_EQ(plug.GetParam(kAveraging)->Value(), 2.0);

  // Set by the host: slow dims it, infinite wakes it.
  surface.SetParameterFromPlug(kAveraging, 1.0, false);
  EXPECT_FALSE(reset->IsActive());
  Click(surface, *reset);
  EXPECT_EQ(restarts, 3);
  surface.SetParameterFromPlug(kAveraging, 2.0, false);
  EXPECT_TRUE(reset->IsActive());
  const IRECT r = reset->GetRECT();
  surface.OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, IMouseMod::kLeft);
  EXPECT_TRUE(surface.OnMouseDblClick((r.L + r.R) / 2, (r.T + r.B) / 2, IMouseMod::kLeft));
  EXPECT_EQ(restarts, 5) << "a double click restarts twice";
}

// Without an action the button still draws and takes clicks.
TEST(ResetButtonWithoutAction, ClicksChangeNothing) {
  SettingsPlug plug;
  IGraphicsLinux surface{&plug, 752, 428};
  editor::EditorParts parts;
  editor::BuildEditor(&plug, &surface, 162, false, 44100.0, parts);
  surface.SetParameterFromPlug(kAveraging, 2.0, false);
  IResetButtonControl* reset = ResetButton(surface);
  ASSERT_NE(reset, nullptr);
  EXPECT_TRUE(reset->IsActive());
  Click(surface, *reset);
  EXPECT_TRUE(plug.changed.empty());
}

// The whole path a host takes: mouse events through the editor table of the loaded module
// change a setting, and the host reads the new value back.
TEST(SettingControlsThroughTheInterface, AClickChangesTheHostsValue) {
  host::HostEffect fx(host::StereoId());
  const analysis::SettingInfo& smoothing = analysis::kSettings[analysis::kSmoothSetting];
  const std::string id = HostId(smoothing.paramIdx);
  // The smoothing key, second in the small editor's row.
  const int x = editor::kSettingsLeft + editor::kCompactSettingKeyWidth + editor::kSettingsGap +
                editor::kCompactSettingKeyWidth / 2;
  const int y = 208 + 12;
  EXPECT_EQ(fx.Effect().GetParameter(id), 0.0);
  for (int v = 1; v <= 3; ++v) {
    ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_DOWN, x, y, ACF_MOD_LEFT), ACF_OK);
    ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_UP, x, y, ACF_MOD_LEFT), ACF_OK);
    EXPECT_DOUBLE_EQ(fx.Effect().GetParameter(id), v / 5.0);
  }
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_DOWN, x, y, ACF_MOD_RIGHT), ACF_OK);
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_UP, x, y, ACF_MOD_RIGHT), ACF_OK);
  EXPECT_DOUBLE_EQ(fx.Effect().GetParameter(id), 2 / 5.0);
  // The host's own change, then a click steps on from it.
  ASSERT_EQ(fx.Effect().SetParameter(id, 1.0), ACF_OK);
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_DOWN, x, y, ACF_MOD_LEFT), ACF_OK);
  EXPECT_DOUBLE_EQ(fx.Effect().GetParameter(id), 0.0) << "wrapped from the last value";
}

// The row's stored picture: rows from the graph's bottom to above the name and version (which
// changes with every release), columns left of the logo (the help button lies below the rows).
void ExpectRowMatchesGolden(int sizeIndex, const char* name) {
  effect::Duoscope fx;
  fx.DeclareHostParameters();
  Select(fx, sizeIndex);
  IGraphics& surface = *fx.GetGUI();
  // One of each look: a lit toggle, an active reset, values other than the defaults, a lit hold
  // key.
  const int values[] = {3, 3, 1, 2};
  for (int s = 0; s < analysis::kNumSettings; ++s) {
    const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(s)];
    fx.SetHostParamNormalized(HostId(info.paramIdx).c_str(), values[s] / (info.numValues - 1.0));
  }
  const auto holds = ControlsOf<IHoldButtonControl>(surface);
  ASSERT_EQ(holds.size(), 1u);
  Click(surface, *holds[0]);
  ASSERT_TRUE(holds[0]->IsLit());
  const gltest::Picture whole = editortest::ComposedEditor(fx);
  if (whole.w == 0) GTEST_SKIP() << "no offscreen OpenGL";
  const int w = surface.Width(), h = surface.Height();
  const int left = 0, right = w - 42, top = h - 66, bottom = h - 32;
  gltest::Picture p{right - left, bottom - top,
                    std::vector<uint32_t>(static_cast<size_t>(right - left) * (bottom - top))};
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      p.argb[static_cast<size_t>(y - top) * p.w + (x - left)] =
          whole.argb[static_cast<size_t>(y) * whole.w + x];
  gltest::ExpectMatchesGolden(p, name);
}

TEST(SettingControlsPicture, TheSmallRowMatchesItsGoldenPicture) {
  ExpectRowMatchesGolden(0, "settings-row-small.png");
}

TEST(SettingControlsPicture, TheBigRowMatchesItsGoldenPicture) {
  ExpectRowMatchesGolden(2, "settings-row-big.png");
}

}  // namespace
