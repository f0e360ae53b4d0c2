// Drives and inspects the windows of a test's X display (from $DISPLAY): finds a window by its
// title, reads its size, clicks into it, compares its pixels with a PNG, asks it to close; also
// writes the test tone the window tests play.
//   WindowProbe tone OUT.wav
//   WindowProbe silence OUT.wav      one second of stereo silence, what a host plays unconnected
//   WindowProbe noise OUT.wav SECONDS CHANNELS   pink noise at 48 kHz, the same in each channel
//   WindowProbe wait TITLE [W H]     waits for the window (and for that size); prints WxH
//   WindowProbe find TITLE           0 when a window of that title exists now, else 1
//   WindowProbe click TITLE X Y      a left click at the window's pixel X, Y
//   WindowProbe compare TITLE REF.png MIN_FRACTION
//   WindowProbe shot TITLE OUT.png   the window's pixels as a PNG (TITLE - : the whole screen)
//   WindowProbe geometry TITLE       prints X Y W H, the window's place on the screen
//   WindowProbe resize TITLE W H     gives the window that size, as a window manager would
//   WindowProbe close TITLE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/png/PngFile.h"

namespace {

// Generous: a window test fails on a missing window, never on a slow machine.
constexpr auto kPatience = std::chrono::seconds(30);

// Hosts make and destroy windows of their own while the probe walks the tree: a request on a
// window that has just gone fails, and the probe takes it as no window (the calls return 0)
// instead of ending the program, as Xlib's own handler would.
int IgnoreVanishedWindows(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      error->error_code == BadMatch)
    return 0;
  char text[256] = {};
  XGetErrorText(error->display, error->error_code, text, sizeof(text));
  std::fprintf(stderr, "WindowProbe: X error: %s (request %d)\n", text, error->request_code);
  std::exit(1);
}

Window FindByTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool match = title == name;
    XFree(name);
    if (match) return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindByTitle(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// The viewable window of that title, waiting for it to appear; 0 when it does not.
Window WaitForWindow(Display* display, const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    const Window window = FindByTitle(display, DefaultRootWindow(display), title);
    XWindowAttributes attributes;
    if (window && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable)
      return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "WindowProbe: no window \"%s\"\n", title.c_str());
  return 0;
}

int Tone(const char* path, bool silent) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) return 1;
  std::vector<float> frames(2 * 48000);
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const double level = silent ? 0.0 : 1.0;
    frames[2 * i] = static_cast<float>(level * 0.3 * std::sin(2.0 * M_PI * 440.0 * t));
    frames[2 * i + 1] = static_cast<float>(level * 0.2 * std::sin(2.0 * M_PI * 2500.0 * t));
  }
  const bool ok = sf_writef_float(file, frames.data(), 48000) == 48000;
  sf_close(file);
  return ok ? 0 : 1;
}

// White noise through Paul Kellet's economy pink filter (about -3 dB per octave), 0.1 RMS or so.
int Noise(const char* path, double seconds, int channels) {
  if (!(seconds > 0.0) || seconds > 3600.0 || channels < 1 || channels > 8) return 2;
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) return 1;
  const auto frames = static_cast<sf_count_t>(seconds * 48000.0);
  std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  uint32_t state = 12345u;
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  for (sf_count_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    const double white = static_cast<double>(state) / 4294967296.0 * 2.0 - 1.0;
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    const auto pink = static_cast<float>(0.05 * (b0 + b1 + b2 + white * 0.1848));
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i * channels + c)] = pink;
  }
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  sf_close(file);
  return ok ? 0 : 1;
}

int Wait(Display* display, const std::string& title, int width, int height) {
  const Window window = WaitForWindow(display, title);
  if (!window) return 1;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  XWindowAttributes attributes{};
  while (XGetWindowAttributes(display, window, &attributes)) {
    if (width <= 0 || (attributes.width == width && attributes.height == height) ||
        std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("%dx%d\n", attributes.width, attributes.height);
  return width <= 0 || (attributes.width == width && attributes.height == height) ? 0 : 1;
}

void SendButton(Display* display, Window window, int type, int x, int y) {
  XEvent event{};
  event.xbutton.type = type;
  event.xbutton.display = display;
  event.xbutton.window = window;
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.subwindow = 0;
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
             &event);
}

int Click(Display* display, const std::string& title, int x, int y) {
  const Window window = WaitForWindow(display, title);
  if (!window) return 1;
  SendButton(display, window, ButtonPress, x, y);
  SendButton(display, window, ButtonRelease, x, y);
  XSync(display, False);
  return 0;
}

int Compare(Display* display, const std::string& title, const char* pngPath, double minFraction) {
  // The editor's pictures are opaque: premultiplied and straight colours are the same.
  pngfile::Picture png;
  std::string error;
  if (!pngfile::Read(pngPath, 1 << 14, &png, &error)) {
    std::fprintf(stderr, "WindowProbe: cannot read %s: %s\n", pngPath, error.c_str());
    return 1;
  }
  const std::vector<uint32_t>& reference = png.pixels;
  const auto width = static_cast<unsigned>(png.width), height = static_cast<unsigned>(png.height);

  const Window window = WaitForWindow(display, title);
  if (!window) return 1;
  // The window may not have drawn yet: look again until it matches or patience runs out.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  double fraction = 0.0;
  for (;;) {
    fraction = 0.0;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = nullptr;
    if (attributes.width == png.width && attributes.height == png.height)
      image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image) {
      long equal = 0;
      for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
          const unsigned long shown = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
          if ((shown & 0xffffffu) == (reference[y * width + x] & 0xffffffu)) ++equal;
        }
      XDestroyImage(image);
      fraction = static_cast<double>(equal) / (width * height);
    }
    if (fraction >= minFraction || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("%.4f of the pixels show the editor's colours\n", fraction);
  return fraction >= minFraction ? 0 : 1;
}

int Shot(Display* display, const std::string& title, const char* pngPath) {
  const Window window = title == "-" ? DefaultRootWindow(display) : WaitForWindow(display, title);
  if (!window) return 1;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 1;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      pixels.push_back(0xff000000u | static_cast<uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  const std::vector<unsigned char> png =
      pngfile::Encode(pixels.data(), attributes.width, attributes.height);
  FILE* out = std::fopen(pngPath, "wb");
  if (!out) return 1;
  const bool written = !png.empty() && std::fwrite(png.data(), 1, png.size(), out) == png.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}

int Geometry(Display* display, const std::string& title) {
  const Window window = WaitForWindow(display, title);
  if (!window) return 1;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  std::printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
  return 0;
}

int Resize(Display* display, const std::string& title, int width, int height) {
  const Window window = WaitForWindow(display, title);
  if (!window || width < 1 || height < 1) return 1;
  XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display, False);
  return 0;
}

int Close(Display* display, const std::string& title) {
  const Window window = WaitForWindow(display, title);
  if (!window) return 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if ((command == "tone" || command == "silence") && argc == 3)
    return Tone(argv[2], command == "silence");
  if (command == "noise" && argc == 5)
    return Noise(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
  Display* display = XOpenDisplay(nullptr);
  for (int tries = 0; !display && tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display = XOpenDisplay(nullptr);
  }
  if (!display) {
    std::fprintf(stderr, "WindowProbe: no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreVanishedWindows);
  int rc = 2;
  if (command == "wait" && (argc == 3 || argc == 5))
    rc = Wait(display, argv[2], argc == 5 ? std::atoi(argv[3]) : 0,
              argc == 5 ? std::atoi(argv[4]) : 0);
  else if (command == "find" && argc == 3)
    rc = FindByTitle(display, DefaultRootWindow(display), argv[2]) ? 0 : 1;
  else if (command == "click" && argc == 5)
    rc = Click(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  else if (command == "compare" && argc == 5)
    rc = Compare(display, argv[2], argv[3], std::atof(argv[4]));
  else if (command == "shot" && argc == 4)
    rc = Shot(display, argv[2], argv[3]);
  else if (command == "geometry" && argc == 3)
    rc = Geometry(display, argv[2]);
  else if (command == "resize" && argc == 5)
    rc = Resize(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  else if (command == "close" && argc == 3)
    rc = Close(display, argv[2]);
  else
    std::fprintf(stderr, "WindowProbe: unknown command\n");
  XCloseDisplay(display);
  return rc;
}
