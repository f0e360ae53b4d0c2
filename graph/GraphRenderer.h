// Draws one graph scene with the vector layer, in the graph's drawing frame (origin at the
// bottom-left corner, y upward): grid lines, curves, labels, legend and separator.
// User-interface thread, with the vector layer's GL context current; no locks.
#pragma once

#include <array>

#include "framework/vector/NanoVG.h"
#include "graph/GraphScene.h"

namespace graph {

class GraphRenderer {
 public:
  // Size of every label and legend text, before an axis's font scale.
  static constexpr double kTextSize = 14.0;
  // The vector layer's flags the graph is drawn with: smooth lines and text, and fills without
  // an anti-aliased fringe, so that the fill's column shapes meet without seams.
  static constexpr int kVectorFlags =
      NVG_ANTIALIAS | NVG_STENCIL_STROKES | NVG_NO_CONVEX_FILL_FRINGES;

  // The whole frame, from nvgBeginFrame to nvgEndFrame, over the bound image: cleared to the
  // background colour already, or, with layGround, cleared by the vector layer to the (opaque)
  // background colour.
  static void DrawFrame(NVGcontext* vg, const GraphScene& scene, bool layGround = false);

  // The frame's parts, in the order DrawFrame draws them.
  // Grid lines (labels false) or labels (labels true) of one axis.
  static void DrawAxis(NVGcontext* vg, const GraphScene& scene, const GraphAxis& axis,
                       bool horizontal, bool labels);
  // The held curve's line, when the scene has one: drawn before the live curves, so under them.
  static void DrawHeldCurve(NVGcontext* vg, const GraphScene& scene);
  static void DrawCurves(NVGcontext* vg, const GraphScene& scene);
  // The area between the points and the fill's base line, as four-sided shapes filled as one
  // path; points closer than 2 pixels to the last one kept are merged into a wider shape.
  static void DrawCurveFill(NVGcontext* vg, const GraphScene& scene, const GraphSceneCurve& curve);
  // The polyline through the defined points; nothing for a negative width.
  static void DrawCurveLine(NVGcontext* vg, const GraphSceneCurve& curve);
  // One horizontal line across the width at the first point's height.
  static void DrawSingleValueLine(NVGcontext* vg, const GraphScene& scene,
                                  const GraphSceneCurve& curve);
  // The legend: one row per curve with a description, from the top.
  static void DrawCurveDescriptions(NVGcontext* vg, const GraphScene& scene);
  // The scene's note, right-aligned in the top-right corner, which no label or legend uses.
  static void DrawNote(NVGcontext* vg, const GraphScene& scene);
  // The readout: the cursor's vertical line and the box of its lines; nothing when not shown.
  static void DrawReadout(NVGcontext* vg, const GraphScene& scene);
  // Where the readout's box lies in the drawing frame (x, y its bottom-left corner): beside the
  // cursor, on its left near the right edge, at the pointer's height (near the top without a
  // pointer), and always inside a graph of width x height that can hold it.
  struct ReadoutBox {
    double x, y, width, height;
  };
  static ReadoutBox PlaceReadoutBox(const GraphReadout& readout, double width, double height);
  static constexpr double kReadoutTextSize = 12.0;
  static constexpr double kReadoutRowHeight = 14.0;
  static constexpr double kReadoutPadding = 5.0;
  static constexpr double kReadoutWidth = 150.0;
  // Distance of the box from the cursor line, and of a box without a pointer from the top.
  static constexpr double kReadoutGap = 8.0;
  static constexpr double kReadoutTopOffset = 30.0;
  // The line along the bottom edge.
  static void DrawSeparatorY0(NVGcontext* vg, const GraphScene& scene);
  // One text in the font "font" at size x scale; an empty text draws nothing.
  static void DrawText(NVGcontext* vg, const char* text, const std::array<int, 4>& color,
                       int halign, int valign, double x, double y, double size, double scale);

  // A colour held as floats, with the opacity the caller names: each channel times 255,
  // truncated, low 8 bits.
  static NVGcolor FloatColor(const std::array<float, 3>& color, double alpha);
  // A colour held as four ints: the low 8 bits of each.
  static NVGcolor IntColor(const std::array<int, 4>& color);
};

}  // namespace graph
