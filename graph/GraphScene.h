// Everything one render of the graph draws, copied from the graph under the effect mutex so
// that the drawing itself runs without it: sizes, colours, axes and every curve's style and
// points. Plain data; the user-interface thread reuses one, so steady copies do not allocate.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graph/GraphAxis.h"
#include "graph/GraphCurveStyle.h"

namespace graph {

struct GraphSceneCurve {
  bool hasDescription = false;
  std::string description;
  GraphCurveStyle style;
  std::vector<double> xs;  // pixel points of the drawing frame (origin bottom-left, y up)
  std::vector<double> ys;
};

// The readout under the cursor: the point the cursor snapped to, what it stands for and the
// lines of text the box shows, formatted in place so that copies never allocate.
struct GraphReadout {
  static constexpr int kNumLines = 4;
  bool shown = false;
  int index = 0;                  // the stored point the cursor snapped to
  double x = 0.0;                 // its pixel column in the drawing frame
  double pointerY = -1;           // the pointer's height in the drawing frame; negative: no pointer
  double hz = 0.0;                // the point's frequency
  bool hasNote = false;           // false at 0 Hz
  std::array<char, 8> note = {};  // nearest note and octave, "C#5"
  double cents = 0.0;
  double signalDb = 0.0;
  double scDb = 0.0;
  double diffDb = 0.0;
  // The curves each level line is coloured like; -1 for the frequency line.
  std::array<int, kNumLines> lineCurves = {-1, -1, -1, -1};
  std::array<std::array<char, 32>, kNumLines> lines = {};
};

struct GraphScene {
  int width = 0;
  int height = 0;
  std::array<float, 4> background = {0.0f, 0.0f, 0.0f, 1.0f};
  double xMin = 0.0;
  double xMax = 1.0;
  bool hasHAxis = false;
  bool hasVAxis = false;
  GraphAxis hAxis;
  GraphAxis vAxis;
  std::vector<GraphSceneCurve> curves;
  bool separatorOn = false;
  double separatorWidth = 1.0;
  std::array<int, 4> separatorColor = {0, 0, 0, 0};
  // A short text in the top-right corner (empty: none), held in place so copies never allocate.
  std::array<char, 32> note = {};
  // The curve the user holds, drawn under the live curves: its style and its points placed for
  // this scene's size. Nothing while hasHeldCurve is false.
  bool hasHeldCurve = false;
  GraphSceneCurve heldCurve;
  GraphReadout readout;
};

}  // namespace graph
