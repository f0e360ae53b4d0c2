#include "app/ModuleLocator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace app {

std::string LocateModule(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* env = std::getenv("DUOSCOPE_MODULE"); env && *env) return env;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ov-duoscope.so";
  return (exe.parent_path().parent_path() / "lib" / "ov-duoscope.so").string();
}

}  // namespace app
