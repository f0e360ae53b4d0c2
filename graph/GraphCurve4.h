// One curve of the graph: its style, its value scale and its points, stored as pixel
// coordinates of the graph's drawing frame (origin bottom-left, y upward).
// Style setters: constructor thread. SetValue: audio thread, with the effect mutex held by
// the caller; readers on other threads hold the same mutex.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "framework/base/WDL_TypedBuf.h"
#include "graph/GraphCurveStyle.h"

namespace graph {

// A coordinate equal to this marks an undefined point, which drawing skips.
inline constexpr double kUndefinedValue = 1e16;

class GraphCurve4 {
 public:
  // Longest description a curve keeps; longer texts are cut.
  static constexpr int kMaxDescriptionLength = 255;

  // numValues points, all at (0, 0).
  explicit GraphCurve4(int numValues);
  virtual ~GraphCurve4() = default;
  GraphCurve4(const GraphCurve4&) = delete;
  GraphCurve4& operator=(const GraphCurve4&) = delete;

  // Legend text and its colour (red, green, blue, alpha, 0 to 255); nullptr removes the text.
  void SetDescription(const char* text, const std::array<int, 4>& color);
  // Value shown at the bottom edge (minY) and at the top edge (maxY); with dB, values are
  // amplitudes and minY, maxY levels in dB. Points already stored do not move.
  void SetYScale(bool dB, double minYValue, double maxYValue);
  // Channels 0 to 255, stored as fractions.
  void SetColor(int red, int green, int blue);
  void SetAlpha(double value) { style.alpha = value; }
  // A negative width hides the line.
  void SetLineWidth(double width) { style.lineWidth = width; }
  // originY: height of the fill's base line as a fraction of the graph height.
  void SetFill(bool on, double originY);
  void SetFillAlpha(double value) { style.fillAlpha = value; }
  // The curve becomes one horizontal line at the height of its first point.
  void SetSingleValueH(bool on) { style.singleValueH = on; }

  // Writes the pixel point (x, y) at index trunc((numValues - 1) * t), t from 0.0 (first
  // point) to 1.0 (last point); an index outside the curve, or t not a number, writes nothing.
  // True when the point differs from what it held.
  bool SetValue(double t, double x, double y);

  // nullptr when the curve has no description.
  const char* GetDescription() const;
  // Everything the setters above set but the text and the value scale.
  const GraphCurveStyle& GetStyle() const { return style; }
  bool IsYScaleDB() const { return yScaleDB; }
  double GetMinY() const { return minY; }
  double GetMaxY() const { return maxY; }
  int GetNumValues() const { return numValues; }
  const WDL_TypedBuf<double>& GetXValues() const { return xValues; }
  const WDL_TypedBuf<double>& GetYValues() const { return yValues; }

 private:
  std::optional<std::string> description;
  GraphCurveStyle style;
  bool yScaleDB = false;
  double minY = 0.0;
  double maxY = 1.0;
  int numValues;
  WDL_TypedBuf<double> xValues;
  WDL_TypedBuf<double> yValues;
};

}  // namespace graph
