/*
 * Turns one GraphScene into vector-layer calls, from back to front: grid lines, held curve, live
 * curves, then labels, legend, note, readout and separator on top. DrawFrame opens and closes the
 * vector frame, so a drawing method called on its own needs a frame already begun. The class keeps
 * no state; everything comes from the scene, and methods that change stroke, fill or font settings
 * save and restore them around their work. Since y points upward, parts placed from the top
 * subtract from the scene height.
 */
#include "graph/GraphRenderer.h"

#include <algorithm>
#include <cmath>

#include "graph/GraphCurve4.h"
#include "utils/Levels.h"

namespace graph {

namespace {

// Distance of the axis labels from their line or edge, and the legend's layout.
constexpr double kLabelOffset = 2.8;
constexpr double kFirstLevelLabelRaise = 10.5;
constexpr double kLastLevelLabelDrop = 21.0;
constexpr double kLegendTop = 14.0;
constexpr double kLegendRowHeight = 12.0;
constexpr double kLegendLineStart = 40.0;
constexpr double kLegendLineEnd = 60.0;
constexpr double kLegendTextX = 65.0;
constexpr double kLegendTextRaise = 2.0;
// Distance of the note from the right edge.
constexpr double kNoteMargin = 8.0;
// Fill points closer than this to the last one kept are merged into one shape.
constexpr double kFillMergeDistance = 2.0;

// Keeps the low 8 bits, so a value outside 0 to 255 wraps and does not saturate: 256 gives 0 and
// -1 gives 255.
unsigned char LowByte(int v) {
  return static_cast<unsigned char>(v & 0xff);
}

// Truncates before the wrap: 0.5 gives 127 and 1.0 gives 255, but 1.01 gives 257 and so 1. Callers
// have to keep channels within 0 to 1.
unsigned char FloatChannel(double v) {
  return LowByte(static_cast<int>(v * 255.0));
}

// One marked coordinate is enough to make the point undefined. The comparison is exact, so a
// coordinate that is merely huge still counts as a point.
bool Defined(double x, double y) {
  return x != kUndefinedValue && y != kUndefinedValue;
}

// Begins a path of its own, so that the stroke does not repaint segments left from earlier lines.
// Width and colour are whatever the caller has set.
void Line(NVGcontext* vg, double x0, double y0, double x1, double y1) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, static_cast<float>(x0), static_cast<float>(y0));
  nvgLineTo(vg, static_cast<float>(x1), static_cast<float>(y1));
  nvgStroke(vg);
}

// Stroke width, stroke colour with alpha, fill colour with fillAlpha.
void SetCurveStyle(NVGcontext* vg, const GraphSceneCurve& curve, double alpha) {
  // The stroke's opacity comes in as a parameter because the legend draws its sample fully opaque,
  // while the curve's own line uses the style's alpha.
  nvgStrokeWidth(vg, static_cast<float>(curve.style.lineWidth));
  nvgStrokeColor(vg, GraphRenderer::FloatColor(curve.style.color, alpha));
  nvgFillColor(vg, GraphRenderer::FloatColor(curve.style.color, curve.style.fillAlpha));
}

}  // namespace

NVGcolor GraphRenderer::FloatColor(const std::array<float, 3>& color, double alpha) {
  return nvgRGBA(FloatChannel(color[0]), FloatChannel(color[1]), FloatChannel(color[2]),
                 FloatChannel(alpha));
}

NVGcolor GraphRenderer::IntColor(const std::array<int, 4>& color) {
  return nvgRGBA(LowByte(color[0]), LowByte(color[1]), LowByte(color[2]), LowByte(color[3]));
}

void GraphRenderer::DrawFrame(NVGcontext* vg, const GraphScene& scene, bool layGround) {
  // A pixel ratio of 1 makes one unit of the scene one pixel of the frame.
  nvgBeginFrame(vg, static_cast<float>(scene.width), static_cast<float>(scene.height), 1.0f);
  if (layGround) {
    const auto channel = [](float v) { return LowByte(static_cast<int>(v * 255.0f)); };
    // The alpha is fixed at 255, so the scene's fourth background value has no effect here.
    nvgClearFrame(vg, nvgRGBA(channel(scene.background[0]), channel(scene.background[1]),
                              channel(scene.background[2]), 255));
  }
  if (scene.hasHAxis) DrawAxis(vg, scene, scene.hAxis, true, false);
  if (scene.hasVAxis) DrawAxis(vg, scene, scene.vAxis, false, false);
  nvgSave(vg);
  DrawHeldCurve(vg, scene);
  DrawCurves(vg, scene);
  nvgRestore(vg);
  // Second pass over the axes: the labels come after the curves so that neither lines nor fills
  // cover them.
  if (scene.hasHAxis) DrawAxis(vg, scene, scene.hAxis, true, true);
  if (scene.hasVAxis) DrawAxis(vg, scene, scene.vAxis, false, true);
  DrawCurveDescriptions(vg, scene);
  DrawNote(vg, scene);
  DrawReadout(vg, scene);
  if (scene.separatorOn) DrawSeparatorY0(vg, scene);
  nvgEndFrame(vg);
}

// DrawFrame calls this twice per axis, once for lines and once for labels. Only inner entries get
// a grid line; the first and last stand for the graph's edges, and their labels are aligned or
// shifted inward.
void GraphRenderer::DrawAxis(NVGcontext* vg, const GraphScene& scene, const GraphAxis& axis,
                             bool horizontal, bool labels) {
  const double w = scene.width;
  const double h = scene.height;
  nvgSave(vg);
  nvgStrokeWidth(vg, 1.0f);
  nvgStrokeColor(vg, IntColor(axis.lineColor));
  const int n = static_cast<int>(axis.data.size());
  for (int i = 0; i < n; ++i) {
    const GraphAxisEntry& entry = axis.data[static_cast<size_t>(i)];
    const char* label = entry.label.c_str();
    const bool inner = i > 0 && i < n - 1;
    if (horizontal) {
      // The frequency axis uses the spectra's warped logarithmic mapping.
      const double x = utils::LinearToLogNorm(entry.position, scene.xMin, scene.xMax) * w;
      const double y = axis.labelYFactor * h + kLabelOffset;
      if (!labels) {
        if (inner) Line(vg, x, 0.0, x, h);
        continue;
      }
      if (inner)
        DrawText(vg, label, axis.labelColor, NVG_ALIGN_CENTER, NVG_ALIGN_BOTTOM, x, y, kTextSize,
                 axis.fontScale);
      if (i == 0)
        DrawText(vg, label, axis.labelColor, NVG_ALIGN_LEFT, NVG_ALIGN_BOTTOM, x + kLabelOffset, y,
                 kTextSize, axis.fontScale);
      if (i == n - 1)
        DrawText(vg, label, axis.labelColor, NVG_ALIGN_RIGHT, NVG_ALIGN_BOTTOM, x - kLabelOffset, y,
                 kTextSize, axis.fontScale);
    } else {
      // A position outside 0 to 1 sticks to the nearest edge, and the offset is added after that.
      // In a graph 300 high with no offset, 0.5 gives 150 and 1.2 gives 300, where the last
      // label's drop then puts its text at 279.
      const double y = std::clamp(entry.position, 0.0, 1.0) * h + axis.offsetY;
      const double x = axis.offsetX + kLabelOffset;
      if (!labels) {
        if (inner) Line(vg, 0.0, y, w, y);
        continue;
      }
      if (inner)
        DrawText(vg, label, axis.labelColor, NVG_ALIGN_LEFT, NVG_ALIGN_MIDDLE, x, y, kTextSize,
                 axis.fontScale);
      if (i == 0)
        DrawText(vg, label, axis.labelColor, NVG_ALIGN_LEFT, NVG_ALIGN_BOTTOM, x,
                 y + kFirstLevelLabelRaise, kTextSize, axis.fontScale);
      if (i == n - 1)
        DrawText(vg, label, axis.labelColor, NVG_ALIGN_LEFT, NVG_ALIGN_BOTTOM, x,
                 y - kLastLevelLabelDrop, kTextSize, axis.fontScale);
    }
  }
  nvgRestore(vg);
}

// Curves are painted in scene order, so a later one covers an earlier one, and each fill goes
// under its own line.
void GraphRenderer::DrawCurves(NVGcontext* vg, const GraphScene& scene) {
  for (const GraphSceneCurve& curve : scene.curves) {
    if (curve.style.singleValueH) {
      // The emptiness test must come first, because DrawSingleValueLine reads the first y
      // unchecked.
      if (!curve.ys.empty() && curve.ys[0] != kUndefinedValue)
        DrawSingleValueLine(vg, scene, curve);
      continue;
    }
    if (curve.style.fill) DrawCurveFill(vg, scene, curve);
    DrawCurveLine(vg, curve);
  }
}

void GraphRenderer::DrawHeldCurve(NVGcontext* vg, const GraphScene& scene) {
  if (scene.hasHeldCurve) DrawCurveLine(vg, scene.heldCurve);
}

void GraphRenderer::DrawCurveFill(NVGcontext* vg, const GraphScene& scene,
                                  const GraphSceneCurve& curve) {
  nvgSave(vg);
  nvgFillColor(vg, FloatColor(curve.style.color, curve.style.fillAlpha));
  // With a fraction of 0.5 and a height of 300 the base line lies at 150; points below it are
  // filled up to it.
  const double base = curve.style.fillOriginY * scene.height;
  const size_t n = std::min(curve.xs.size(), curve.ys.size());
  // The shapes overlap by one pixel so that no gap can open between them; filled as one path,
  // their union is covered once, where separate translucent fills would double the opacity of
  // every overlap and stripe the area.
  nvgBeginPath(vg);
  bool havePrevious = false;
  bool anyShape = false;
  double prevX = 0.0;
  double prevY = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double x = curve.xs[i];
    const double y = curve.ys[i];
    if (!Defined(x, y)) continue;
    // The first defined point only anchors the left side of the first shape, so a curve with fewer
    // than two defined points produces no area.
    if (!havePrevious) {
      havePrevious = true;
      prevX = x;
      prevY = y;
      continue;
    }
    // The distance is measured from the last kept point, not from the neighbour, so a dense run
    // still moves on: with x at 0, 0.5, 1, 1.5 and 2, one shape spans 0 to 2. The final index is
    // exempt, so that a defined last point ends the fill even when it is close to the one before.
    if (i < n - 1 && x - prevX < kFillMergeDistance) continue;
    // Each shape reaches one pixel past its right point.
    nvgMoveTo(vg, static_cast<float>(prevX), static_cast<float>(prevY));
    nvgLineTo(vg, static_cast<float>(x + 1.0), static_cast<float>(y));
    nvgLineTo(vg, static_cast<float>(x + 1.0), static_cast<float>(base));
    nvgLineTo(vg, static_cast<float>(prevX), static_cast<float>(base));
    nvgLineTo(vg, static_cast<float>(prevX), static_cast<float>(prevY));
    nvgClosePath(vg);
    anyShape = true;
    prevX = x;
    prevY = y;
  }
  if (anyShape) nvgFill(vg);
  nvgRestore(vg);
}

// Undefined points are left out without breaking the path, so their neighbours are joined
// directly: (0, 10), an undefined point and (4, 20) give one straight segment from (0, 10) to (4,
// 20).
void GraphRenderer::DrawCurveLine(NVGcontext* vg, const GraphSceneCurve& curve) {
  if (curve.style.lineWidth < 0.0) return;
  nvgSave(vg);
  SetCurveStyle(vg, curve, curve.style.alpha);
  nvgBeginPath(vg);
  bool first = true;
  // The shorter array sets the limit, so an index is valid in both.
  const size_t n = std::min(curve.xs.size(), curve.ys.size());
  for (size_t i = 0; i < n; ++i) {
    const double x = curve.xs[i];
    const double y = curve.ys[i];
    if (!Defined(x, y)) continue;
    // A flag decides where the path starts, since the points at the beginning may be undefined.
    if (first) {
      nvgMoveTo(vg, static_cast<float>(x), static_cast<float>(y));
      first = false;
    }
    nvgLineTo(vg, static_cast<float>(x), static_cast<float>(y));
  }
  nvgStroke(vg);
  nvgRestore(vg);
}

// Needs at least one y value, which DrawCurves checks before calling. The curve's x values play no
// part.
void GraphRenderer::DrawSingleValueLine(NVGcontext* vg, const GraphScene& scene,
                                        const GraphSceneCurve& curve) {
  nvgSave(vg);
  nvgStrokeWidth(vg, static_cast<float>(curve.style.lineWidth));
  nvgStrokeColor(vg, FloatColor(curve.style.color, curve.style.alpha));
  Line(vg, 0.0, curve.ys[0], scene.width, curve.ys[0]);
  nvgRestore(vg);
}

void GraphRenderer::DrawCurveDescriptions(NVGcontext* vg, const GraphScene& scene) {
  int row = 0;
  for (const GraphSceneCurve& curve : scene.curves) {
    if (!curve.hasDescription) continue;
    // row counts described curves only, so a curve without text leaves no gap. In a graph 300 high
    // the rows lie at 286, 274 and so on downward.
    const double y = scene.height - (kLegendRowHeight * row + kLegendTop);
    nvgSave(vg);
    SetCurveStyle(vg, curve, 1.0);
    Line(vg, kLegendLineStart, y, kLegendLineEnd, y);
    DrawText(vg, curve.description.c_str(), curve.style.descriptionColor, NVG_ALIGN_LEFT,
             NVG_ALIGN_MIDDLE, kLegendTextX, y + kLegendTextRaise, kTextSize, 1.0);
    nvgRestore(vg);
    ++row;
  }
}

void GraphRenderer::DrawNote(NVGcontext* vg, const GraphScene& scene) {
  if (scene.note[0] == '\0') return;
  // The labels' colour when there is an axis, else the first described curve's.
  std::array<int, 4> color = {255, 255, 255, 255};
  // White remains when there is neither a horizontal axis nor a described curve.
  if (scene.hasHAxis) {
    color = scene.hAxis.labelColor;
  } else {
    for (const GraphSceneCurve& curve : scene.curves)
      if (curve.hasDescription) {
        color = curve.style.descriptionColor;
        break;
      }
  }
  // DrawText reads up to a terminator, so a note filling all 32 characters would be read past its
  // end. The scene is const, hence the copy; at most 31 characters are drawn.
  std::array<char, 32> text = scene.note;
  text.back() = '\0';
  DrawText(vg, text.data(), color, NVG_ALIGN_RIGHT, NVG_ALIGN_MIDDLE, scene.width - kNoteMargin,
           scene.height - kLegendTop + kLegendTextRaise, kTextSize, 1.0);
}

// The box measures 150 by 66: four rows of 14 plus two paddings of 5. In a graph 400 wide with the
// cursor at 300, the right side would end at 458, so the box moves to the left and starts at 142.
GraphRenderer::ReadoutBox GraphRenderer::PlaceReadoutBox(const GraphReadout& readout, double width,
                                                         double height) {
  ReadoutBox box{0.0, 0.0, kReadoutWidth,
                 GraphReadout::kNumLines * kReadoutRowHeight + 2.0 * kReadoutPadding};
  box.x = readout.x + kReadoutGap;
  if (box.x + box.width > width) box.x = readout.x - kReadoutGap - box.width;
  // The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow. A
  // graph narrower than the box therefore gets it at 0, running over the right edge.
  box.x = std::clamp(box.x, 0.0, std::max(width - box.width, 0.0));
  // A pointer at 100 centres the box on it, from 67 to 133. Without a pointer, in a graph 300
  // high, the box starts at 204 and its top stays 30 below the edge.
  box.y = readout.pointerY >= 0.0 ? readout.pointerY - 0.5 * box.height
                                  : height - kReadoutTopOffset - box.height;
  box.y = std::clamp(box.y, 0.0, std::max(height - box.height, 0.0));
  return box;
}

void GraphRenderer::DrawReadout(NVGcontext* vg, const GraphScene& scene) {
  const GraphReadout& readout = scene.readout;
  if (!readout.shown) return;
  nvgSave(vg);
  nvgStrokeWidth(vg, 1.0f);
  nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 150));
  // On a pixel's centre, so that the line stays one pixel wide.
  const double lineX = std::floor(readout.x) + 0.5;
  Line(vg, lineX, 0.0, lineX, scene.height);

  const ReadoutBox box = PlaceReadoutBox(readout, scene.width, scene.height);
  nvgFillColor(vg, nvgRGBA(0, 0, 0, 170));
  nvgBeginPath(vg);
  nvgMoveTo(vg, static_cast<float>(box.x), static_cast<float>(box.y));
  nvgLineTo(vg, static_cast<float>(box.x + box.width), static_cast<float>(box.y));
  nvgLineTo(vg, static_cast<float>(box.x + box.width), static_cast<float>(box.y + box.height));
  nvgLineTo(vg, static_cast<float>(box.x), static_cast<float>(box.y + box.height));
  nvgClosePath(vg);
  nvgFill(vg);
  nvgRestore(vg);

  for (int row = 0; row < GraphReadout::kNumLines; ++row) {
    std::array<int, 4> color = {235, 235, 235, 255};
    const int curve = readout.lineCurves[static_cast<size_t>(row)];
    // The frequency line's -1, or an index beyond the scene's curves, keeps the light grey.
    if (curve >= 0 && curve < static_cast<int>(scene.curves.size())) {
      // The curve's colour halfway to white, to read on the dark box.
      const std::array<float, 3>& c = scene.curves[static_cast<size_t>(curve)].style.color;
      // Pure red (1, 0, 0) becomes (255, 127, 127).
      color = {FloatChannel(0.5 + 0.5 * c[0]), FloatChannel(0.5 + 0.5 * c[1]),
               FloatChannel(0.5 + 0.5 * c[2]), 255};
    }
    std::array<char, 32> text = readout.lines[static_cast<size_t>(row)];
    text.back() = '\0';
    // Rows run from the top down, each text centred in its row: for the 66-pixel box they lie 54,
    // 40, 26 and 12 above its bottom edge.
    const double y = box.y + box.height - kReadoutPadding - (row + 0.5) * kReadoutRowHeight;
    DrawText(vg, text.data(), color, NVG_ALIGN_LEFT, NVG_ALIGN_MIDDLE, box.x + kReadoutPadding, y,
             kReadoutTextSize, 1.0);
  }
}

void GraphRenderer::DrawSeparatorY0(NVGcontext* vg, const GraphScene& scene) {
  nvgSave(vg);
  nvgStrokeWidth(vg, static_cast<float>(scene.separatorWidth));
  nvgStrokeColor(vg, IntColor(scene.separatorColor));
  // A stroke is centred on its path, so raising it by half its width keeps all of it inside the
  // graph: a width of 2 covers 0 to 2.
  const double y = scene.separatorWidth * 0.5;
  Line(vg, 0.0, y, scene.width, y);
  nvgRestore(vg);
}

void GraphRenderer::DrawText(NVGcontext* vg, const char* text, const std::array<int, 4>& color,
                             int halign, int valign, double x, double y, double size,
                             double scale) {
  if (text == nullptr || text[0] == '\0') return;
  nvgSave(vg);
  nvgFontSize(vg, static_cast<float>(size * scale));
  // The font must already be registered in this context under the name "font"; otherwise NanoVG
  // draws no text.
  nvgFontFace(vg, "font");
  nvgFontBlur(vg, 0.0f);
  nvgTextAlign(vg, halign | valign);
  nvgFillColor(vg, IntColor(color));
  nvgText(vg, static_cast<float>(x), static_cast<float>(y), text, nullptr);
  nvgRestore(vg);
}

}  // namespace graph
