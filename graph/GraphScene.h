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
};

}  // namespace graph
