/*
 * Both functions hand the text straight to nlohmann::json and keep no state.
 */
#include "tests/host/JsonText.h"

namespace jsontext {

nlohmann::json Parse(const std::string& text) {
  return nlohmann::json::parse(text);
}

bool IsJson(const std::string& text) {
  return nlohmann::json::accept(text);
}

}  // namespace jsontext
