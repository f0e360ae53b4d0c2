// Path helpers for resource and manual file names.
// Any thread; stateless.
#pragma once

#include <string>

namespace utils {

// The part after the last '/', or the whole path when it has none.
std::string GetFileName(const std::string& path);

}  // namespace utils
