// X11 helpers of the tests that show a plug-in's editor in a window of their own: a virtual X
// server of the test's own, the plug-in's window inside a parent, its pixels, and clicks sent to
// it. Test thread.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace x11test {

// A virtual X server of the test's own, which picks a free display number itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          "1600x1000x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Neither of its outputs is the test's: a test that ends early must not leave its runner
    // waiting on the server's copy of them.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid = -1;
      close(fds[0]);
      return;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    display = XOpenDisplay(name.c_str());
  }
  ~VirtualDisplay() {
    if (display) XCloseDisplay(display);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  ::Display* Get() const { return display; }

 private:
  pid_t pid = -1;
  std::string name;
  ::Display* display = nullptr;
};

struct WindowState {
  Window window = 0;
  int width = 0;
  int height = 0;
};

// The plug-in's window inside parent (its only child).
inline WindowState ChildOf(::Display* display, Window parent) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  WindowState state;
  XSync(display, False);
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return state;
  if (count == 1) {
    state.window = children[0];
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(display, state.window, &root, &x, &y, &w, &h, &border, &depth);
    state.width = static_cast<int>(w);
    state.height = static_cast<int>(h);
  }
  if (children) XFree(children);
  return state;
}

// The window's pixels, row by row, each 0xRRGGBB.
inline std::vector<uint32_t> Pixels(::Display* display, Window window, int width, int height) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
  XDestroyImage(image);
  return pixels;
}

// The number of distinct 0xRRGGBB values: one bit per colour, so that the count stays cheap in
// the sanitizer builds' unoptimised test code (a sort of the pixels there took seconds).
inline size_t DistinctColours(const std::vector<uint32_t>& pixels) {
  std::vector<uint64_t> seen(size_t{1} << 18);
  size_t count = 0;
  for (const uint32_t pixel : pixels) {
    uint64_t& word = seen[(pixel & 0xffffffu) >> 6];
    const uint64_t bit = uint64_t{1} << (pixel & 63u);
    if (!(word & bit)) {
      word |= bit;
      ++count;
    }
  }
  return count;
}

inline size_t DistinctColours(::Display* display, const WindowState& w) {
  return DistinctColours(Pixels(display, w.window, w.width, w.height));
}

// A left click at (x, y) of the window.
inline void Click(::Display* display, Window window, int x, int y) {
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               &event);
  }
  XFlush(display);
}

}  // namespace x11test
