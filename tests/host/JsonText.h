// JSON text the commands write, parsed in one place for every test program: the parser's
// templates would otherwise compile again in each program that reads a report.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace jsontext {

// The document; throws nlohmann::json::parse_error when the text is not JSON.
nlohmann::json Parse(const std::string& text);

// Whether the text is one JSON document.
bool IsJson(const std::string& text);

}  // namespace jsontext
