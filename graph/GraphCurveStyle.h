// How one curve of the graph is drawn: its legend colour, line and fill. The graph's curve keeps
// it and a scene copies it for the drawing. Plain data.
#pragma once

#include <array>

namespace graph {

struct GraphCurveStyle {
  std::array<int, 4> descriptionColor = {0, 0, 0, 0};  // red, green, blue, alpha, 0 to 255
  std::array<float, 3> color = {0.0f, 0.0f, 0.0f};     // red, green, blue, 0 to 1
  double alpha = 1.0;                                  // the line's opacity
  double lineWidth = 1.0;                              // a negative width hides the line
  bool fill = false;
  double fillOriginY = 0.0;  // the fill's base line, as a fraction of the graph height
  double fillAlpha = 0.125;
  bool singleValueH = false;  // one horizontal line at the height of the first point
};

}  // namespace graph
