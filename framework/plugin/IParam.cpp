/*
 * Holds a parameter's value inside its range and converts it to and from the 0-to-1 scale.
 * SetNormalized runs through GetNonNormalized, which clamps, scales and rounds to the step, and
 * ends in Set, which clamps once more. InitInt supplies the range and default these conversions
 * rely on.
 */
#include "framework/plugin/IParam.h"

#include <algorithm>
#include <cmath>

// Null becomes an empty text; longer texts are cut to 31 bytes.
std::string IParam::Truncated(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > static_cast<size_t>(kMaxTextLength - 1)) s.resize(kMaxTextLength - 1);
  return s;
}

void IParam::InitInt(const char* paramName, int defaultVal, int minVal, int maxVal,
                     const char* paramLabel, const char* paramGroup) {
  if (type == kTypeNone) type = kTypeInt;
  name = Truncated(paramName);
  label = Truncated(paramLabel);
  group = Truncated(paramGroup);
  value = defaultVal;
  minValue = minVal;
  // A range at least 1 wide keeps the divisor in GetNormalized above zero: 3 to 3 becomes 3 to 4.
  maxValue = std::max(static_cast<double>(maxVal), minValue + 1.0);
  step = 1.0;
  defaultValue = defaultVal;
  displayPrecision = 0;
  shape = 1.0;
}

void IParam::Set(double v) {
  // A non-number cannot be ordered by the clamp; it would leave the range unnoticed.
  if (std::isnan(v)) v = defaultValue;
  value = std::clamp(v, minValue, maxValue);
}

double IParam::GetNormalized(double nonNormalized) const {
  if (maxValue <= minValue) return 0.0;
  return std::clamp((nonNormalized - minValue) / (maxValue - minValue), 0.0, 1.0);
}

double IParam::GetNonNormalized(double normalized) const {
  if (std::isnan(normalized)) normalized = GetNormalized(defaultValue);
  normalized = std::clamp(normalized, 0.0, 1.0);
  double v = minValue + normalized * (maxValue - minValue);
  // In a range of 0 to 5, a normalised 0.5 gives 2.5, and floor(3.0) makes it 3.
  if (type != kTypeDouble && step > 0.0) v = std::floor(0.5 + v / step) * step;
  return std::min(v, maxValue);
}

void IParam::SetNormalized(double normalized) {
  Set(GetNonNormalized(normalized));
}

void IParam::SetDisplayText(int v, const char* text) {
  for (auto& entry : displayTexts) {
    if (entry.first == v) {
      entry.second = Truncated(text);
      return;
    }
  }
  displayTexts.emplace_back(v, Truncated(text));
}

const char* IParam::GetDisplayText(int v) const {
  for (const auto& entry : displayTexts)
    if (entry.first == v) return entry.second.c_str();
  return nullptr;
}
