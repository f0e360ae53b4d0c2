// The editor's layout: its three sizes, the controls BuildEditor places at each of them, the
// graph's styles, and the size parameters' rule that exactly one size is selected.
#pragma once

#include <array>
#include <functional>
#include <string>
class IGraphics;
class IPlugBase;
class IGUIResizeButtonControl2;
namespace graph {
class GraphControl10;
}

namespace editor {

struct EditorSize {
  int paramIdx;
  const char* paramName;
  int width, height;
};
inline constexpr int kNumSizes = 3;
inline constexpr std::array<EditorSize, kNumSizes> kSizes = {{
    {2, "SmallGUI", 464, 266},
    {3, "MediumGUI", 752, 428},
    {4, "BigGUI", 1040, 592},
}};
inline constexpr int kGraphParam = 1;

// What the effect keeps of the editor: the graph, which survives rebuilds, the current size
// buttons (small, medium, big), the graph's size in the smallest layout, what the reset
// button calls to restart the infinite averaging, and what the hold button calls to hold or
// drop the difference curve (returning whether one is held now) and to learn, when it is
// built, whether one is held (user-interface thread).
struct EditorParts {
  graph::GraphControl10* graph = nullptr;
  std::array<IGUIResizeButtonControl2*, kNumSizes> sizeButtons{};
  int graphBaseWidth = 256;
  int graphBaseHeight = 256;
  std::function<void()> restartAveraging;
  std::function<bool()> toggleHold;
  std::function<bool()> isCurveHeld;
};

// The row of the analysis settings' buttons, the reset button and the hold button, right of the
// size buttons: its left edge, the gap between keys and the keys' widths, full and (in the
// smallest editor) compact. The row ends left of the logo at the small and the medium size.
inline constexpr int kSettingsLeft = 98;
inline constexpr int kSettingsGap = 6;
inline constexpr int kSettingKeyWidth = 120;
inline constexpr int kResetKeyWidth = 64;
inline constexpr int kHoldKeyWidth = 36;
inline constexpr int kCompactSettingKeyWidth = 54;
inline constexpr int kCompactResetKeyWidth = 44;
inline constexpr int kCompactHoldKeyWidth = 32;

// Attaches the editor's controls to the surface at its current size, the size buttons and the
// settings' row moved down by dy; the smallest editor gets the compact settings' keys. With
// createGraph the graph is made (and its parameter declared), configured for the sample rate and
// stored in parts; without, the graph is left to the caller.
void BuildEditor(IPlugBase* plug, IGraphics* surface, int dy, bool createGraph, double sampleRate,
                 EditorParts& parts);

// The text a setting's button shows for value (its long form, or the compact one).
std::string SettingButtonText(int setting, int value, bool compact);

// Background, separator, frequency axis, the four curves' styles and the level axis.
void ConfigureGraph(graph::GraphControl10& graph, double sampleRate);

// The font of the graph's text: the bundle's "font.ttf", else the surface's fallback font, so
// that a missing resource does not leave the graph without its labels.
std::string GraphFontPath();

// The size parameter of index i was set: when it is 1, the other sizes drop to 0 (the bound
// controls follow, the host is not told) and, unless button i is handling its own click (it
// resizes after the change has returned), the editor takes the size. Effect's mutex held.
void ApplyEditorSize(IPlugBase* plug, int index, const EditorParts& parts);

// The index of the largest size that fits in width x height; 0 (the smallest) when none does.
int LargestSizeWithin(int width, int height);

// The size index whose parameter is paramIdx, or -1.
int SizeIndexOfParam(int paramIdx);

}  // namespace editor
