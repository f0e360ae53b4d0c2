/*
 * Picks the module's path by trying sources in order of precedence, without loading anything; a
 * path from the caller or the environment is returned unchecked.
 */
#include "app/ModuleLocator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "InstallPaths.h"

namespace app {

std::string LocateModule(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* env = std::getenv("DUOSCOPE_MODULE"); env && *env) return env;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the executable's own location, only the bare file name is left to offer.
  if (ec) return "ov-duoscope.so";
  const std::filesystem::path bin = exe.parent_path();
  const std::filesystem::path installed =
      (bin / install_paths::kModuleFromBin / "ov-duoscope.so").lexically_normal();
  const std::filesystem::path buildTree = bin.parent_path() / "lib" / "ov-duoscope.so";
  // When neither file exists the installed path is returned, so a later failure can name the
  // expected place.
  if (!std::filesystem::exists(installed, ec) && std::filesystem::exists(buildTree, ec))
    return buildTree.string();
  return installed.string();
}

}  // namespace app
