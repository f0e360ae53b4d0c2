/*
 * Lays out the plugin editor and keeps its size parameters in step with the window. BuildEditor
 * creates the controls through a GUIHelper9 that lives only for that call, places the settings'
 * row, and stores the graph and size button pointers in EditorParts, where ApplyEditorSize later
 * finds the buttons. The two must agree on kSizes: its order is also the order of the button table
 * and of EditorParts::sizeButtons, so one index selects a parameter, a window size and a button.
 */
#include "editor/EditorLayout.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "Version.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisSettings.h"
#include "editor/GUIHelper9.h"
#include "editor/IGUIResizeButtonControl2.h"
#include "editor/IHoldButtonControl.h"
#include "editor/IResetButtonControl.h"
#include "editor/ISettingButtonControl.h"
#include "framework/base/ResourceDir.h"
#include "framework/gui/IGraphics.h"
#include "framework/plugin/IParam.h"
#include "framework/plugin/IPlugBase.h"
#include "graph/FrequencyAxis.h"
#include "graph/GraphControl10.h"

namespace editor {

namespace {

using analysis::kDiffCurve;
using analysis::kFftSize;
using analysis::kMaxDB;
using analysis::kMinDB;
using analysis::kNumCurvePoints;
using analysis::kNumCurves;
using analysis::kReferenceCurve;
using analysis::kReferenceLevel;
using analysis::kScCurve;
using analysis::kSignalCurve;

constexpr int kButtonFrames = 3;
constexpr int kButtonTop = 208;

struct SizeButton {
  int id;
  const char* file;
  int x;
};
// Entry i belongs to kSizes[i], because BuildEditor pairs the two tables by index; reordering one
// alone would make a button select another size.
constexpr std::array<SizeButton, kNumSizes> kSizeButtons = {{
    {110, "resources/img/small-gui-button.png", 10},
    {111, "resources/img/med-gui-button.png", 38},
    {112, "resources/img/big-gui-button.png", 66},
}};

// Resource ids and files of the settings' keys.
struct Key {
  int id;
  const char* file;
};
constexpr Key kSettingKey = {113, "resources/img/setting-key.png"};
constexpr Key kResetKey = {114, "resources/img/reset-key.png"};
constexpr Key kCompactSettingKey = {115, "resources/img/setting-key-compact.png"};
constexpr Key kCompactResetKey = {116, "resources/img/reset-key-compact.png"};
constexpr Key kHoldKey = {117, "resources/img/hold-key.png"};
constexpr Key kCompactHoldKey = {118, "resources/img/hold-key-compact.png"};
constexpr int kKeyTextSize = 11;
constexpr int kCompactKeyTextSize = 10;

// Each setting's name on its button, long and compact, and the compact value texts where the
// long ones do not fit.
struct ButtonWords {
  const char* name;
  const char* shortName;
  std::array<const char*, 6> shortTexts;
};
// Indexed by setting, then by value, in step with analysis::kSettings. The unfilled places of
// shortTexts are null pointers, so a setting that gains a value needs a short text here as well:
// SettingButtonText checks the value against numValues, not against this table.
constexpr std::array<ButtonWords, analysis::kNumSettings> kButtonWords = {{
    {"channel", "ch", {"L", "R", "M", "S"}},
    {"smooth", "sm", {"off", "1/24", "1/12", "1/6", "1/3", "1"}},
    {"match", "lm", {"off", "on"}},
    {"average", "av", {"seed", "slow", "inf"}},
}};

// Walks x from left to right, adding each key's width and the gap. Counting the four settings
// named above, a 464 wide surface puts their keys at 98, 158, 218 and 278, reset at 338 and hold
// at 388, ending at 420. At 752 the steps are 126, so reset stands at 602 and hold at 672, ending
// at 708. The widths are constants and are not read from the images, so a key image of another
// width needs its constant changed too.
void BuildSettingsRow(IPlugBase* plug, IGraphics* surface, GUIHelper9& helper, int y,
                      const EditorParts& parts) {
  // Measured against the medium width, so of the three sizes only the 464 wide one is compact.
  const bool compact = surface->Width() < kSizes[1].width;
  const Key key = compact ? kCompactSettingKey : kSettingKey;
  const int keyWidth = compact ? kCompactSettingKeyWidth : kSettingKeyWidth;
  const int textSize = compact ? kCompactKeyTextSize : kKeyTextSize;
  int x = kSettingsLeft;
  for (int s = 0; s < analysis::kNumSettings; ++s) {
    const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(s)];
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(info.numValues));
    // Texts are pushed in value order, so a text's position in the vector is the parameter value
    // it stands for.
    for (int v = 0; v < info.numValues; ++v) texts.push_back(SettingButtonText(s, v, compact));
    helper.MakeSettingButton(plug, surface, key.id, key.file, x, y, info.paramIdx, std::move(texts),
                             textSize, s == analysis::kMatchSetting);
    x += keyWidth + kSettingsGap;
  }
  const analysis::SettingInfo& averaging = analysis::kSettings[analysis::kAverageSetting];
  const Key reset = compact ? kCompactResetKey : kResetKey;
  helper.MakeResetButton(plug, surface, reset.id, reset.file, x, y, averaging.paramIdx, "reset",
                         textSize, averaging.numValues,
                         static_cast<int>(analysis::Averaging::kInfinite), parts.restartAveraging);
  x += (compact ? kCompactResetKeyWidth : kResetKeyWidth) + kSettingsGap;
  // The graph keeps a held curve across rebuilds: the new button shows whether there is one.
  const Key hold = compact ? kCompactHoldKey : kHoldKey;
  // An empty std::function throws when called, so an unset isCurveHeld counts as nothing held.
  const bool held = parts.isCurveHeld && parts.isCurveHeld();
  helper.MakeHoldButton(plug, surface, hold.id, hold.file, x, y, "hold", textSize, held,
                        parts.toggleHold);
}

}  // namespace

// An index out of range gives an empty string instead of reading past a table. As an example,
// setting 1 with value 3 gives "sm 1/6" when compact; the long form takes its value text from
// analysis::kSettings instead.
std::string SettingButtonText(int setting, int value, bool compact) {
  if (setting < 0 || setting >= analysis::kNumSettings) return "";
  const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(setting)];
  if (value < 0 || value >= info.numValues) return "";
  const ButtonWords& words = kButtonWords[static_cast<size_t>(setting)];
  const size_t v = static_cast<size_t>(value);
  return compact ? std::string(words.shortName) + " " + words.shortTexts[v]
                 : std::string(words.name) + " " + info.texts[v];
}

// The graph is made only when createGraph is set, while the other controls are made anew on each
// call, at positions computed from the surface's current size. The surface must therefore have its
// new size before the call.
void BuildEditor(IPlugBase* plug, IGraphics* surface, int dy, bool createGraph, double sampleRate,
                 EditorParts& parts) {
  // Owns the new controls until AttachAll at the end, so an exception on the way frees them.
  GUIHelper9 helper;
  surface->AttachBackground(102, "resources/img/background.png");
  helper.MakeVersionText(plug, surface, version::kString, 1);
  helper.MakeAnimatedLogo(plug, surface, 105, "resources/img/logo-anim.png", 1);
  helper.MakeNameBitmap(plug, surface, 104, "resources/img/plugname.png", 1);
  if (createGraph) {
    parts.graph = helper.MakeGraph(plug, surface, kGraphParam, "Graph", 106,
                                   "resources/img/graph.png", 1, 0, 0, kNumCurves, kNumCurvePoints);
    // Taken when the graph is created, so later rebuilds without createGraph leave the base size
    // as it was.
    parts.graph->GetSize(parts.graphBaseWidth, parts.graphBaseHeight);
    ConfigureGraph(*parts.graph, sampleRate);
  }
  for (int i = 0; i < kNumSizes; ++i) {
    const SizeButton& b = kSizeButtons[static_cast<size_t>(i)];
    const EditorSize& size = kSizes[static_cast<size_t>(i)];
    // These pointers do not own the buttons; each rebuild overwrites them with the new ones.
    parts.sizeButtons[static_cast<size_t>(i)] =
        helper.MakeSizeButton(plug, surface, b.id, b.file, kButtonFrames, b.x, kButtonTop + dy,
                              size.paramIdx, size.width, size.height, "");
  }
  BuildSettingsRow(plug, surface, helper, kButtonTop + dy, parts);
  helper.MakeHelpButton(plug, surface, 108, "resources/img/help-button.png",
                        "manual/OV-Duoscope_manual-EN.pdf", 1);
  // Must come last: a control made after this call would be destroyed with the helper instead of
  // reaching the surface.
  helper.AttachAll(surface);
}

void ConfigureGraph(graph::GraphControl10& g, double sampleRate) {
  graph::GraphControl10* graph = &g;
  // Legend texts share the axis labels' grey.
  const std::array<int, 4> legend = graph::kAxisLabelColor;
  graph->SetBackgroundColor(0, 0, 0, 255);
  graph->SetSeparatorY0(2.0, {24, 24, 24, 255});
  graph->SetYScaleFactor(1.0);
  // The axis depends on the sample rate, so a new rate means configuring again.
  graph::SetFrequencyAxis(graph, kFftSize, sampleRate);

  struct CurveStyle {
    int curve;
    const char* description;
    int r, g, b;
    double lineWidth;
    bool fill;
    bool dB;
  };
  const CurveStyle styles[] = {
      {kSignalCurve, "signal", 64, 64, 255, 2.0, true, true},
      {kScCurve, "sc signal", 200, 200, 255, 1.0, true, true},
      {kDiffCurve, "diff", 255, 200, 64, 2.0, false, false},
  };
  for (const CurveStyle& style : styles) {
    graph->SetCurveDescription(style.curve, style.description, legend);
    graph->SetCurveColor(style.curve, style.r, style.g, style.b);
    graph->SetCurveAlpha(style.curve, 1.0);
    graph->SetCurveLineWidth(style.curve, style.lineWidth);
    graph->SetCurveFill(style.curve, style.fill, 0.0);
    // A fill opacity is set just for the filled curves, signal and sc signal.
    if (style.fill) graph->SetCurveFillAlpha(style.curve, 0.2);
    graph->SetCurveYScale(style.curve, style.dB, kMinDB, kMaxDB);
  }
  // The reference curve is styled apart from the table because it has no legend text and shows one
  // constant level, kReferenceLevel, instead of a run of points.
  graph->SetCurveColor(kReferenceCurve, 200, 200, 255);
  graph->SetCurveAlpha(kReferenceCurve, 1.0);
  graph->SetCurveLineWidth(kReferenceCurve, 2.0);
  graph->SetCurveFill(kReferenceCurve, false, 0.0);
  graph->SetCurveYScale(kReferenceCurve, false, kMinDB, kMaxDB);
  graph->SetCurveSingleValueH(kReferenceCurve, true);
  graph->SetCurveSingleValue(kReferenceCurve, kReferenceLevel);

  graph->AddVAxis(graph::kLevelAxisEntries, graph::kLevelAxisCount, graph::kAxisLineColor,
                  graph::kAxisLabelColor, 0.0, 4.0, 1.0);
  graph->SetReadoutCurves(kSignalCurve, kScCurve, kDiffCurve, kReferenceLevel);
}

std::string GraphFontPath() {
  std::string path = framework::ResourcePath(IGraphics::kFontResource);
  std::error_code ec;
  // A bundle whose font was lost (a partial install, a packager's pruning) still labels its
  // graph: without a font the frequency and level axes would have no numbers, and the graph
  // could not be read. The system's DejaVu Sans is what font.ttf is copied from.
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    static std::atomic<bool> said{false};
    // exchange returns the previous value, so one caller alone prints the message, even when
    // several threads or editors get here.
    if (!said.exchange(true))
      std::fprintf(stderr, "duoscope: the bundle's font %s is missing; the graph uses %s\n",
                   IGraphics::kFontResource, IGraphics::kFallbackFont);
    path = IGraphics::kFallbackFont;
  }
  return path;
}

// Relies on kSizes growing in both directions, since the last size that fits wins. 800 x 500 holds
// entries 0 and 1 and gives 1; 1100 x 300 is wide enough for the biggest but too low for the
// medium one, and gives 0.
int LargestSizeWithin(int width, int height) {
  int best = 0;
  for (int i = 0; i < kNumSizes; ++i) {
    const EditorSize& size = kSizes[static_cast<size_t>(i)];
    if (size.width <= width && size.height <= height) best = i;
  }
  return best;
}

// Parameter 3 gives 1, while the graph's parameter 1 is not a size and gives -1.
int SizeIndexOfParam(int paramIdx) {
  for (int i = 0; i < kNumSizes; ++i)
    if (kSizes[static_cast<size_t>(i)].paramIdx == paramIdx) return i;
  return -1;
}

// With index 2 selected, parameters 2 and 3 go back to their defaults, parameter 4 is left alone
// and the editor becomes 1040 x 592. Without an open surface neither the other parameters nor the
// window change.
void ApplyEditorSize(IPlugBase* plug, int index, const EditorParts& parts) {
  if (plug == nullptr || index < 0 || index >= kNumSizes) return;
  const EditorSize& size = kSizes[static_cast<size_t>(index)];
  const IParam* selected = plug->GetParam(size.paramIdx);
  // A size that was just switched off stops here, so dropping to 0 never resizes the editor.
  if (selected == nullptr || static_cast<int>(selected->Value()) != 1) return;
  IGraphics* surface = plug->GetGUI();
  for (int i = 0; i < kNumSizes; ++i) {
    if (i == index || surface == nullptr) continue;
    const int other = kSizes[static_cast<size_t>(i)].paramIdx;
    IParam* param = plug->GetParam(other);
    param->Set(param->GetDefault());
    surface->SetParameterFromPlug(other, param->Value(), false);
  }
  // Null until BuildEditor has made the buttons; then the parameters are still settled but no
  // resize follows.
  const IGUIResizeButtonControl2* button = parts.sizeButtons[static_cast<size_t>(index)];
  if (surface != nullptr && button != nullptr && !button->IsInHandler())
    surface->ResizeEditor(size.width, size.height);
}

}  // namespace editor
