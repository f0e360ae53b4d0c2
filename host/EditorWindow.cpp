#include "host/EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(DUOSCOPE_ASAN)
// Mesa's software rasteriser keeps part of its driver state to the end; the leak checker is
// told so rather than failing every program that composes the editor.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n";
}
#endif

namespace {

constexpr auto kDoubleClickTime = std::chrono::milliseconds(250);
constexpr int kDoubleClickDistance = 4;
// Longest wait of Run() for the window's events, so that a stop request is seen.
constexpr auto kEventPoll = std::chrono::milliseconds(100);

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            LeaveWindowMask | StructureNotifyMask;

// Xlib's error handler is one for the whole process. While one of our calls runs, errors on our
// own connection are counted instead of ending the process (Xlib's default), and errors of
// other connections go to whichever handler was there before (a host's).
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* display) : outer(trapped), outerErrors(errors) {
    if (depth++ == 0) previous = XSetErrorHandler(Handle);
    trapped = display;
    errors = 0;
  }
  ~ErrorTrap() {
    trapped = outer;
    errors += outerErrors;
    if (--depth == 0) XSetErrorHandler(previous);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  int Errors() const { return errors; }

 private:
  static int Handle(::Display* display, XErrorEvent* event) {
    if (display == trapped) {
      ++errors;
      return 0;
    }
    return previous ? previous(display, event) : 0;
  }

  // User-interface thread only, as the window is.
  static inline int depth = 0;
  static inline ::Display* trapped = nullptr;
  static inline int errors = 0;
  static inline XErrorHandler previous = nullptr;
  ::Display* outer;
  int outerErrors;
};

// How long a host may take to follow a size change of an embedded window before the window
// resizes the host's top-level itself.
constexpr auto kHostPatience = std::chrono::milliseconds(250);

// The editor's size as the window's minimum and base size, which hosts read for their layout.
// No maximum: the top-level is fixed-size for the window manager, and an embedding host's
// wrapper may read the hints once and would keep a maximum for ever.
void SetSizeHints(::Display* display, Window window, int width, int height, bool topLevel) {
  XSizeHints hints{};
  hints.flags = PMinSize | PBaseSize | (topLevel ? PMaxSize : 0);
  hints.min_width = hints.max_width = hints.base_width = width;
  hints.min_height = hints.max_height = hints.base_height = height;
  XSetWMNormalHints(display, window, &hints);
}

// The client top-level window that holds window: the ancestor a window manager marked with
// WM_STATE, else the one just below the root.
Window TopLevelOf(::Display* display, Window window) {
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool marked = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType,
                                           &type, &format, &items, &after, &data) == Success &&
                        type != None;
    if (data) XFree(data);
    if (marked || parent == root || parent == 0) return window;
    window = parent;
  }
}

bool SizeOf(::Display* display, Window window, int* width, int* height) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!window || !XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

struct EditorWindow::Impl {
  ::Display* display = nullptr;  // a connection of our own, which we flush and sync ourselves
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  // The visual takes the picture's 0xAARRGGBB words as they are (24-bit TrueColor, 32 bits a
  // pixel, in this machine's byte order); other visuals get each pixel converted.
  bool directPixels = false;
  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  int windowWidth = 0;  // as the server last configured the window
  int windowHeight = 0;

  // The picture: in a segment that the X server shares (MIT-SHM) where it can, so that only its
  // place goes over the connection; else on the heap.
  uint32_t* pixels = nullptr;
  size_t capacity = 0;
  std::vector<uint32_t> heap;
  XShmSegmentInfo segment{};
  bool shared = false;
  // The request that last put the shared picture: it must not change before the server has
  // processed that request, which it says with a completion event.
  unsigned long lastPut = 0;

  void Allocate(size_t count);
  void FreeSegment();

  // An embedded window's size change that the host may not follow: its top-level, the
  // top-level's size and the editor's before the change, and when to look.
  bool hostCheckPending = false;
  // While the editor takes a size the host gave: no check is armed, as the host chose its
  // window's size itself (a correction of it would be offered back, and so on without end).
  bool hostGivesSize = false;
  Window hostTop = 0;
  int hostTopWidth = 0;
  int hostTopHeight = 0;
  int editorWidthBefore = 0;
  int editorHeightBefore = 0;
  Clock::time_point hostCheckAt{};
};

// A shared segment where the server offers one, for a visual that takes the picture as it is.
void EditorWindow::Impl::Allocate(size_t count) {
  FreeSegment();
  if (directPixels && XShmQueryExtension(display)) {
    segment.shmid = shmget(IPC_PRIVATE, count * sizeof(uint32_t), IPC_CREAT | 0600);
    if (segment.shmid >= 0) {
      void* address = shmat(segment.shmid, nullptr, 0);
      // shmat says failure with the address -1.
      segment.shmaddr =
          reinterpret_cast<intptr_t>(address) == -1 ? nullptr : static_cast<char*>(address);
      segment.readOnly = True;
      bool attached = false;
      if (segment.shmaddr) {
        ErrorTrap trap(display);
        attached = XShmAttach(display, &segment) && (XSync(display, False), trap.Errors() == 0);
      }
      // Gone once both sides have detached it, even if this process ends abruptly.
      shmctl(segment.shmid, IPC_RMID, nullptr);
      if (attached) {
        shared = true;
        heap.clear();
        heap.shrink_to_fit();
        pixels = reinterpret_cast<uint32_t*>(segment.shmaddr);
        capacity = count;
        return;
      }
      if (segment.shmaddr) shmdt(segment.shmaddr);
      segment = {};
    }
  }
  heap.assign(count, 0u);
  pixels = heap.data();
  capacity = count;
}

void EditorWindow::Impl::FreeSegment() {
  if (!shared) return;
  ErrorTrap trap(display);
  XShmDetach(display, &segment);
  XSync(display, False);
  shmdt(segment.shmaddr);
  segment = {};
  shared = false;
  lastPut = 0;
  pixels = nullptr;
  capacity = 0;
}

EditorWindow::EditorWindow(const AcfEffectInterface& effectTable, AcfInstance* effectInstance,
                           Options windowOptions)
    : table(effectTable),
      instance(effectInstance),
      options(std::move(windowOptions)),
      impl(std::make_unique<Impl>()) {
  if (!instance) return;
  editor = static_cast<const AcfEditorExtension*>(table.getExtension(ACF_EXTENSION_EDITOR));
  if (!editor) return;
  // The editor's size, without composing anything yet.
  int32_t w = 0, h = 0, count = 0;
  AcfRect rect{};
  if (editor->updateEditorPicture(instance, nullptr, 0, &w, &h, &rect, 1, &count) !=
          ACF_ERR_BUFFER_TOO_SMALL ||
      w <= 0 || h <= 0)
    return;
  width = w;
  height = h;
  impl->display = XOpenDisplay(nullptr);
  if (!impl->display) return;
  if (!CreateWindow()) return;
  Compose();

  const int period = editor->getEditorTimerPeriod(instance);
  if (period > 0) timerPeriod = std::chrono::milliseconds(period);
  nextTimer = Clock::now() + timerPeriod;

  container.context = this;
  container.setViewSize = [](void* context, int32_t newWidth, int32_t newHeight) {
    static_cast<EditorWindow*>(context)->ViewSizeChanged(newWidth, newHeight);
  };
  table.setViewContainer(instance, &container);
  if (options.onResize) options.onResize(width, height);
}

bool EditorWindow::CreateWindow() {
  ::Display* display = impl->display;
  const int screen = DefaultScreen(display);
  impl->visual = DefaultVisual(display, screen);
  impl->depth = DefaultDepth(display, screen);
  impl->directPixels =
      impl->visual->c_class == TrueColor && (impl->depth == 24 || impl->depth == 32) &&
      impl->visual->red_mask == 0xff0000 && impl->visual->green_mask == 0xff00 &&
      impl->visual->blue_mask == 0xff &&
      ImageByteOrder(display) == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst);

  // The screen's own visual and colormap, whatever the parent's are, so that the picture's
  // pixels mean the same in every host.
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.border_pixel = 0;
  attributes.colormap = DefaultColormap(display, screen);
  attributes.event_mask = kEventMask;
  const Window parent =
      options.parent ? static_cast<Window>(options.parent) : RootWindow(display, screen);
  ErrorTrap trap(display);
  impl->window =
      XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, impl->depth, InputOutput, impl->visual,
                    CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  SetSizeHints(display, impl->window, width, height, !options.parent);
  XStoreName(display, impl->window, options.title.c_str());
  if (!options.parent) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, impl->window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(options.title.c_str()),
                    static_cast<int>(options.title.size()));
    XClassHint classHint{};
    std::string name = "duoscope";
    std::string className = "OV Duoscope";
    classHint.res_name = name.data();
    classHint.res_class = className.data();
    XSetClassHint(display, impl->window, &classHint);
    impl->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    impl->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, impl->window, &impl->wmDeleteWindow, 1);
  }
  impl->gc = XCreateGC(display, impl->window, 0, nullptr);
  XMapWindow(display, impl->window);
  // A host asks the server about the window from its own connection as soon as it has the ID:
  // the window must exist there before the constructor returns.
  XSync(display, False);
  if (trap.Errors() == 0) return true;
  // A parent that is no window (a host's mistake) or a server that refused the window.
  if (impl->gc) XFreeGC(display, impl->gc);
  impl->gc = nullptr;
  impl->window = 0;
  XSync(display, False);
  return false;
}

EditorWindow::~EditorWindow() {
  if (container.setViewSize) table.setViewContainer(instance, nullptr);
  if (!impl->display) return;
  impl->FreeSegment();
  {
    // The host may already have destroyed its window, and ours with it.
    ErrorTrap trap(impl->display);
    if (impl->gc) XFreeGC(impl->display, impl->gc);
    if (impl->window) XDestroyWindow(impl->display, impl->window);
    XSync(impl->display, False);
  }
  XCloseDisplay(impl->display);
}

bool EditorWindow::Valid() const {
  return impl->window != 0;
}

uintptr_t EditorWindow::NativeWindow() const {
  return static_cast<uintptr_t>(impl->window);
}

bool EditorWindow::FitTo(int* w, int* h) {
  if (!Valid() || !w || !h) return false;
  const int before[2] = {width, height};
  // A check still pending from an earlier change is dropped too: the host has since chosen.
  impl->hostCheckPending = false;
  impl->hostGivesSize = true;
  const int32_t fitted = editor->fitEditorSize(instance, *w, *h);
  impl->hostGivesSize = false;
  if (fitted != ACF_OK) return false;
  *w = width;
  *h = height;
  return width != before[0] || height != before[1];
}

bool EditorWindow::Step() {
  if (!Valid() || closed) return false;
  {
    ErrorTrap trap(impl->display);
    while (XPending(impl->display) > 0) {
      XEvent event;
      XNextEvent(impl->display, &event);
      HandleEvent(&event);
    }
  }
  const Clock::time_point now = Clock::now();
  if (now >= nextTimer) {
    editor->editorTimer(instance);
    nextTimer += timerPeriod;
    if (nextTimer <= now) nextTimer = now + timerPeriod;
    composeNeeded = true;
  }
  if (composeNeeded) Compose();
  if (impl->hostCheckPending && now >= impl->hostCheckAt) FollowedByHost();
  return !closed;
}

// A host that keeps its top-level at its old size after a size change (its wrapper took the
// editor's first size for good) would clip the editor or leave a margin: the top-level is given
// its size before the change plus the change, and the host lays out its window anew from there.
// A host that followed, even in part, reached that size or is brought to it.
void EditorWindow::FollowedByHost() {
  impl->hostCheckPending = false;
  ErrorTrap trap(impl->display);
  int w = 0, h = 0;
  if (!SizeOf(impl->display, impl->hostTop, &w, &h)) return;
  const int wantedWidth = impl->hostTopWidth + width - impl->editorWidthBefore;
  const int wantedHeight = impl->hostTopHeight + height - impl->editorHeightBefore;
  if (w == wantedWidth && h == wantedHeight) return;
  XResizeWindow(impl->display, impl->hostTop, static_cast<unsigned>(std::max(1, wantedWidth)),
                static_cast<unsigned>(std::max(1, wantedHeight)));
  XSync(impl->display, False);
}

void EditorWindow::HandleEvent(const void* anyEvent) {
  const XEvent& event = *static_cast<const XEvent*>(anyEvent);
  if (event.xany.window != impl->window) return;
  switch (event.type) {
    case Expose:
      Present(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
      break;
    case ConfigureNotify:
      impl->windowWidth = event.xconfigure.width;
      impl->windowHeight = event.xconfigure.height;
      break;
    case ButtonPress:
    case ButtonRelease:
      Mouse(static_cast<int>(event.xbutton.button), event.type == ButtonPress, event.xbutton.x,
            event.xbutton.y, event.xbutton.state);
      break;
    case MotionNotify:
      editor->editorMouse(instance, ACF_MOUSE_MOVE, event.xmotion.x, event.xmotion.y,
                          Modifiers(event.xmotion.state));
      break;
    case LeaveNotify:
      if (event.xcrossing.mode != NotifyNormal) break;
      editor->editorMouse(instance, ACF_MOUSE_LEAVE, event.xcrossing.x, event.xcrossing.y,
                          Modifiers(event.xcrossing.state));
      break;
    case ClientMessage:
      if (event.xclient.message_type == impl->wmProtocols && event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == impl->wmDeleteWindow)
        closed = true;
      break;
    case DestroyNotify:
      closed = true;
      impl->window = 0;
      break;
    default:
      break;
  }
}

void EditorWindow::Run(const std::atomic<bool>* stop) {
  while (!(stop && *stop) && Step()) {
    // Asleep until the server sends something or the timer (or a host check) is due.
    Clock::time_point wake = std::min(nextTimer, Clock::now() + kEventPoll);
    if (impl->hostCheckPending) wake = std::min(wake, impl->hostCheckAt);
    if (XEventsQueued(impl->display, QueuedAlready) > 0) continue;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
    if (wait.count() <= 0) continue;
    pollfd fd{ConnectionNumber(impl->display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(wait.count()));
  }
}

// The effect composes in memory and hands over only what changed since the last picture;
// only that goes to the server.
void EditorWindow::Compose() {
  composeNeeded = false;
  if (!Valid()) return;
  // The completion events read with the other events say how far the server is; usually it
  // has long read the picture, else a round trip waits for it.
  if (impl->lastPut != 0 && LastKnownRequestProcessed(impl->display) < impl->lastPut)
    XSync(impl->display, False);
  impl->lastPut = 0;
  int32_t w = pictureWidth, h = pictureHeight, count = 0;
  AcfRect rects[kMaxRects];
  const auto update = [&] {
    return editor->updateEditorPicture(
        instance, impl->pixels, static_cast<int32_t>(std::min<size_t>(impl->capacity, INT32_MAX)),
        &w, &h, rects, kMaxRects, &count);
  };
  int32_t result = update();
  if (result == ACF_ERR_BUFFER_TOO_SMALL && w > 0 && h > 0) {
    impl->Allocate(static_cast<size_t>(w) * static_cast<size_t>(h));
    w = h = 0;
    result = update();
  }
  if (result != ACF_OK || w <= 0 || h <= 0) return;
  const bool resized = w != pictureWidth || h != pictureHeight;
  pictureWidth = w;
  pictureHeight = h;
  if (resized) {
    // What lies beyond the picture in a window a host made larger is cleared too.
    Present(0, 0, std::max(w, impl->windowWidth), std::max(h, impl->windowHeight));
    return;
  }
  for (int i = 0; i < count; ++i)
    Present(rects[i].left, rects[i].top, rects[i].right - rects[i].left,
            rects[i].bottom - rects[i].top);
}

void EditorWindow::Present(int x, int y, int w, int h) {
  if (!Valid() || !impl->gc) return;
  ::Display* display = impl->display;
  // What lies beyond the picture (a host that made the window larger) is the background.
  const int right = x + w;
  const int bottom = y + h;
  if (right > pictureWidth)
    XClearArea(display, impl->window, std::max(x, pictureWidth), y,
               static_cast<unsigned>(right - std::max(x, pictureWidth)), static_cast<unsigned>(h),
               False);
  if (bottom > pictureHeight)
    XClearArea(display, impl->window, x, std::max(y, pictureHeight), static_cast<unsigned>(w),
               static_cast<unsigned>(bottom - std::max(y, pictureHeight)), False);
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(right, pictureWidth);
  const int y1 = std::min(bottom, pictureHeight);
  if (x1 > x0 && y1 > y0) {
    XImage* image = nullptr;
    if (impl->shared) {
      image = XShmCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap,
                              impl->segment.shmaddr, &impl->segment,
                              static_cast<unsigned>(pictureWidth),
                              static_cast<unsigned>(pictureHeight));
      if (image) {
        impl->lastPut = NextRequest(display);
        XShmPutImage(display, impl->window, impl->gc, image, x0, y0, x0, y0,
                     static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), True);
      }
    } else if (impl->directPixels) {
      image =
          XCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap, 0,
                       reinterpret_cast<char*>(impl->pixels), static_cast<unsigned>(pictureWidth),
                       static_cast<unsigned>(pictureHeight), 32,
                       pictureWidth * static_cast<int>(sizeof(uint32_t)));
      if (image)
        XPutImage(display, impl->window, impl->gc, image, x0, y0, x0, y0,
                  static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0));
    } else {
      // Any other visual: each pixel through Xlib's own conversion, for the area asked only.
      image = XCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap, 0,
                           nullptr, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                           32, 0);
      if (image) {
        image->data = static_cast<char*>(
            std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(y1 - y0)));
        if (image->data) {
          const auto channel = [](uint32_t value, unsigned long mask) {
            if (mask == 0) return 0ul;
            const int shift = __builtin_ctzl(mask);
            const unsigned long max = mask >> shift;
            return ((value * max + 127) / 255) << shift;
          };
          const Visual& v = *impl->visual;
          for (int row = y0; row < y1; ++row)
            for (int col = x0; col < x1; ++col) {
              const uint32_t p = impl->pixels[static_cast<size_t>(row) * pictureWidth + col];
              const unsigned long pixel = channel((p >> 16) & 0xff, v.red_mask) |
                                          channel((p >> 8) & 0xff, v.green_mask) |
                                          channel(p & 0xff, v.blue_mask);
              XPutPixel(image, col - x0, row - y0, pixel);
            }
          XPutImage(display, impl->window, impl->gc, image, 0, 0, x0, y0,
                    static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0));
        }
      }
    }
    if (image) {
      if (impl->directPixels) image->data = nullptr;  // the picture is ours, not the image's
      XDestroyImage(image);
    }
  }
  XFlush(display);
}

void EditorWindow::ViewSizeChanged(int newWidth, int newHeight) {
  if (newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height)) return;
  if (Valid() && options.parent && !impl->hostCheckPending && !impl->hostGivesSize) {
    // The host's layout as it stands, before the change.
    ErrorTrap trap(impl->display);
    impl->hostTop = TopLevelOf(impl->display, impl->window);
    impl->hostCheckPending =
        SizeOf(impl->display, impl->hostTop, &impl->hostTopWidth, &impl->hostTopHeight);
    impl->editorWidthBefore = width;
    impl->editorHeightBefore = height;
  }
  impl->hostCheckAt = Clock::now() + kHostPatience;
  width = newWidth;
  height = newHeight;
  composeNeeded = true;
  if (Valid()) {
    ErrorTrap trap(impl->display);
    SetSizeHints(impl->display, impl->window, width, height, !options.parent);
    XResizeWindow(impl->display, impl->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    // The host reads the new size hints from its own connection when it hears of the resize.
    XSync(impl->display, False);
  }
  if (options.onResize) options.onResize(width, height);
}

int EditorWindow::Modifiers(unsigned state) const {
  int mods = buttons;
  if (state & ShiftMask) mods |= ACF_MOD_SHIFT;
  if (state & ControlMask) mods |= ACF_MOD_CONTROL;
  if (state & Mod1Mask) mods |= ACF_MOD_OPTION;
  return mods;
}

void EditorWindow::Mouse(int button, bool press, int x, int y, unsigned state) {
  const int bit = button == Button1 ? ACF_MOD_LEFT : button == Button3 ? ACF_MOD_RIGHT : 0;
  if (!bit) return;
  if (!press) {
    buttons &= ~bit;
    editor->editorMouse(instance, ACF_MOUSE_UP, x, y, Modifiers(state) | bit);
    return;
  }
  buttons |= bit;
  const Clock::time_point now = Clock::now();
  const bool isDouble = !lastPressWasDouble && button == lastPressButton &&
                        now - lastPress <= kDoubleClickTime &&
                        std::abs(x - lastPressX) <= kDoubleClickDistance &&
                        std::abs(y - lastPressY) <= kDoubleClickDistance;
  lastPress = now;
  lastPressX = x;
  lastPressY = y;
  lastPressButton = button;
  lastPressWasDouble = isDouble;
  editor->editorMouse(instance, isDouble ? ACF_MOUSE_DOUBLE_CLICK : ACF_MOUSE_DOWN, x, y,
                      Modifiers(state));
}
