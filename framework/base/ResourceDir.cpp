/*
 * Locates the resource folder by probing candidate folders for a marker file. ResourcePath asks
 * ResourceDir, which feeds ModuleDir's answer and the environment override into FindResourceDir.
 * Nothing is cached, so every call repeats the search, and failure travels up the chain as an
 * empty string.
 */
#include "framework/base/ResourceDir.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "InstallPaths.h"

namespace framework {

namespace {

namespace fs = std::filesystem;

// Any object inside this module; dladdr maps its address to the module's file.
const char kModuleAnchor = 0;

bool HoldsMarker(const fs::path& dir) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path count as false instead of throwing.
  return fs::is_regular_file(dir / kResourceMarker, ec);
}

std::string Normalised(const fs::path& dir) {
  // lexically_normal can leave a trailing slash ("a/b/.." becomes "a/"), which the loop strips
  // while keeping a lone "/".
  std::string s = dir.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string FindResourceDir(const std::string& moduleDir, const char* overrideDir) {
  if (overrideDir && *overrideDir)
    return HoldsMarker(overrideDir) ? Normalised(overrideDir) : std::string();
  if (moduleDir.empty()) return {};
  const fs::path base(moduleDir);
  for (const fs::path& dir :
       {base / "resources", base / kProductFolder / "resources", base / ".." / "resources",
        base / ".." / kBundleResourceFolder, base / install_paths::kResourcesFromModule})
    if (HoldsMarker(dir)) return Normalised(dir);
  return {};
}

std::string ModuleDir() {
  Dl_info info{};
  std::error_code ec;
  fs::path file;
  if (dladdr(&kModuleAnchor, &info) && info.dli_fname) file = info.dli_fname;
  // The main program may be reported by a bare name (found through PATH) or not at all.
  if (file.empty() || !file.has_parent_path()) file = fs::read_symlink("/proc/self/exe", ec);
  if (file.empty()) return {};
  // The loader may report a path relative to the working directory; this makes it absolute.
  const fs::path absolute = fs::absolute(file, ec);
  if (ec) return {};
  return Normalised(absolute.parent_path());
}

std::string ResourceDir() {
  return FindResourceDir(ModuleDir(), std::getenv(kResourceDirVariable));
}

std::string ResourcePath(const std::string& name) {
  const std::string dir = ResourceDir();
  return dir.empty() ? std::string() : dir + "/" + name;
}

}  // namespace framework
