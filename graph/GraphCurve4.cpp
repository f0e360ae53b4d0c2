/*
 * Holds a curve's style and scale settings beside two parallel arrays of pixel points; the setters
 * only store, while SetValue overwrites one point at a time and reports whether it changed.
 */
#include "graph/GraphCurve4.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace graph {

// numValues is declared before both buffers, so it is initialised first and they are sized with
// the clamped count; a negative argument gives an empty curve.
GraphCurve4::GraphCurve4(int numValuesArg)
    : numValues(std::max(numValuesArg, 0)), xValues(numValues), yValues(numValues) {}

void GraphCurve4::SetDescription(const char* text, const std::array<int, 4>& textColor) {
  if (text == nullptr) {
    description.reset();
  } else {
    std::string_view view(text);
    description.emplace(view.substr(0, kMaxDescriptionLength));
  }
  style.descriptionColor = textColor;
}

void GraphCurve4::SetYScale(bool dB, double minYValue, double maxYValue) {
  yScaleDB = dB;
  minY = minYValue;
  maxY = maxYValue;
}

void GraphCurve4::SetColor(int red, int green, int blue) {
  style.color = {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                 static_cast<float>(blue) / 255.0f};
}

void GraphCurve4::SetFill(bool on, double originY) {
  style.fill = on;
  style.fillOriginY = originY;
}

bool GraphCurve4::SetValue(double t, double x, double y) {
  // Truncation toward zero: t slightly below 0.0 still lands on the first point. The negated
  // range test also rejects NaN and infinities.
  const double index = std::trunc((numValues - 1) * t);
  // With five points, t = 0.6 gives trunc(2.4) = 2; an empty curve rejects every t.
  if (!(index >= 0.0 && index < numValues)) return false;
  const int i = static_cast<int>(index);
  const bool changed = !(xValues[i] == x && yValues[i] == y);
  xValues[i] = x;
  yValues[i] = y;
  return changed;
}

const char* GraphCurve4::GetDescription() const {
  return description ? description->c_str() : nullptr;
}

}  // namespace graph
