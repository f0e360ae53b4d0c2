#include "editor/IHelpButtonControl.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

IHelpButtonControl::IHelpButtonControl(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg,
                                       std::string filePathArg)
    : IBitmapControl(plugArg, x, y, bitmapArg), filePath(std::move(filePathArg)) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filePath, ec)) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
      std::fprintf(stderr, "duoscope: the manual %s is missing\n", filePath.c_str());
  }
}

void IHelpButtonControl::OnMouseDown(int x, int y, int modifiers) {
  OpenWithDefaultViewer(filePath);
  IControl::OnMouseDown(x, y, modifiers);
}

bool IHelpButtonControl::OpenWithDefaultViewer(const std::string& path) {
  // posix_spawnp takes non-const strings but leaves them untouched; the copies keep the
  // path whole, whatever its length or characters.
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    std::fprintf(stderr, "duoscope: cannot start xdg-open to open %s: %s\n", path.c_str(),
                 std::strerror(error));
    return false;
  }
  // Reaped by its own waiter, so that the user-interface thread never blocks and no signal
  // disposition of the host process is changed.
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the viewer still runs; its exit status stays unread.
  }
  return true;
}
