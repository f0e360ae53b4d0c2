/*
 * Cuts a path after its last slash; "a/b" gives "b", "a/" nothing.
 */
#include "utils/FileNames.h"

namespace utils {

std::string GetFileName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

}  // namespace utils
