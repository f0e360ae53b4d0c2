/*
 * Converts between plain, normalized and typed values from the range in the parameter's info; the
 * text lookup normalizes each candidate first, because the effect formats normalized values.
 */
#include "plugin/common/ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bridge {

bool IsStepped(const AcfParameterInfo& info) {
  return info.isBoolean ||
         (info.minValue == std::floor(info.minValue) &&
          info.maxValue == std::floor(info.maxValue) && info.maxValue > info.minValue);
}

double PlainToNormalized(const AcfParameterInfo& info, double plain) {
  const double span = info.maxValue - info.minValue;
  // The negated test also catches a NaN span; a NaN plain value would pass through the clamp
  // unchanged.
  if (!(span > 0.0) || std::isnan(plain)) return 0.0;
  return std::clamp((plain - info.minValue) / span, 0.0, 1.0);
}

double NormalizedToPlain(const AcfParameterInfo& info, bool stepped, double normalized) {
  const double plain = info.minValue + normalized * (info.maxValue - info.minValue);
  // Over a range of 0 to 4, a stepped 0.3 gives 1.2 and rounds to 1.
  return stepped ? std::round(plain) : plain;
}

bool TextToPlain(const AcfEffectInterface& effect, AcfInstance* instance,
                 const AcfParameterInfo& info, bool stepped, const char* text, double* plain) {
  const double lo = info.minValue, hi = info.maxValue;
  if (stepped) {
    char valueText[256];
    // Compares the effect's own text for each whole value, lowest first, so the lowest wins when
    // two share a text.
    for (double v = lo; v <= hi; v += 1.0) {
      if (effect.getParameterText(instance, info.id, PlainToNormalized(info, v), valueText,
                                  sizeof(valueText)) == ACF_OK &&
          std::strcmp(valueText, text) == 0) {
        *plain = v;
        return true;
      }
    }
  }
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  // Refuses text with no number or with trailing characters; the negated range test refuses NaN
  // too.
  if (end == text || *end != '\0' || !(number >= lo && number <= hi)) return false;
  if (stepped && number != std::floor(number)) return false;
  *plain = number;
  return true;
}

}  // namespace bridge
