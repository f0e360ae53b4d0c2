#include "host/EditorWindow.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pugl/pugl.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// pugl's X11 event loop never frees the atom names it looks up, nor all of its GL context (with
// the driver's memory behind it); the leak checker is told so rather than failing every
// program that opens a window.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libpugl-0.so\nleak:XGetAtomName\nleak:swrast_dri.so\n";
}
#endif

namespace {

constexpr auto kDoubleClickTime = std::chrono::milliseconds(250);
constexpr int kDoubleClickDistance = 4;
// Longest sleep of Run() between two looks at the window's events.
constexpr auto kEventPoll = std::chrono::milliseconds(10);

EditorWindow* Owner(PuglView* view) {
  return static_cast<EditorWindow*>(puglGetHandle(view));
}

}  // namespace

struct EditorWindow::Impl {
  PuglView* view = nullptr;
  // A connection of our own: pugl keeps its display to itself. It resizes the window and hears
  // the pointer leave it, which pugl does not report.
  ::Display* display = nullptr;
  Window window = 0;
  GLuint texture = 0;
  uint64_t uploadedGeneration = 0;
  int viewWidth = 0;  // as pugl last reshaped the GL view
  int viewHeight = 0;
  bool leaveSelected = false;
  GLXContext context = nullptr;  // pugl's, as its callbacks find it current

  // pugl's callbacks; its handle is the EditorWindow.
  static void OnDisplay(PuglView* view);
  static void OnReshape(PuglView* view, int width, int height);
  static void OnClose(PuglView* view);
  static void OnMouse(PuglView* view, int button, bool press, int x, int y);
  static void OnMotion(PuglView* view, int x, int y);
};

void EditorWindow::Impl::OnDisplay(PuglView* view) {
  Owner(view)->impl->context = glXGetCurrentContext();
  Owner(view)->Draw();
}

void EditorWindow::Impl::OnReshape(PuglView* view, int w, int h) {
  EditorWindow* self = Owner(view);
  self->impl->context = glXGetCurrentContext();
  self->impl->viewWidth = w;
  self->impl->viewHeight = h;
  glViewport(0, 0, w, h);
  // The first reshape follows the window's MapNotify: the server has created it, so the other
  // connection may now select on it.
  if (!self->impl->leaveSelected) {
    XSelectInput(self->impl->display, self->impl->window, LeaveWindowMask);
    XFlush(self->impl->display);
    self->impl->leaveSelected = true;
  }
}

void EditorWindow::Impl::OnClose(PuglView* view) {
  Owner(view)->closed = true;
}

void EditorWindow::Impl::OnMouse(PuglView* view, int button, bool press, int x, int y) {
  Owner(view)->Mouse(button, press, x, y);
}

void EditorWindow::Impl::OnMotion(PuglView* view, int x, int y) {
  Owner(view)->Motion(x, y);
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
  Compose();
  if (pictureWidth <= 0 || pictureHeight <= 0) return;
  width = pictureWidth;
  height = pictureHeight;
  // pugl opens the default display without checking it: make sure there is one first.
  impl->display = XOpenDisplay(nullptr);
  if (!impl->display) return;

  impl->view =
      puglCreate(static_cast<PuglNativeWindow>(options.parent),
                 options.title.empty() ? nullptr : options.title.c_str(), width, height, false);
  if (!impl->view) return;
  puglSetHandle(impl->view, this);
  puglSetDisplayFunc(impl->view, Impl::OnDisplay);
  puglSetReshapeFunc(impl->view, Impl::OnReshape);
  puglSetCloseFunc(impl->view, Impl::OnClose);
  puglSetMouseFunc(impl->view, Impl::OnMouse);
  puglSetMotionFunc(impl->view, Impl::OnMotion);
  impl->window = static_cast<Window>(puglGetNativeWindow(impl->view));

  const int period = editor->getEditorTimerPeriod(instance);
  if (period > 0) timerPeriod = std::chrono::milliseconds(period);
  nextTimer = Clock::now() + timerPeriod;

  container.context = this;
  container.setViewSize = [](void* context, int32_t w, int32_t h) {
    static_cast<EditorWindow*>(context)->ViewSizeChanged(w, h);
  };
  table.setViewContainer(instance, &container);
  if (options.onResize) options.onResize(width, height);
}

EditorWindow::~EditorWindow() {
  if (container.setViewSize) table.setViewContainer(instance, nullptr);
  if (impl->view) puglDestroy(impl->view);
  if (impl->display) XCloseDisplay(impl->display);
}

bool EditorWindow::Valid() const {
  return impl->view != nullptr;
}

uintptr_t EditorWindow::NativeWindow() const {
  return static_cast<uintptr_t>(impl->window);
}

bool EditorWindow::Step() {
  if (!Valid() || closed) return false;
  while (XPending(impl->display) > 0) {
    XEvent event;
    XNextEvent(impl->display, &event);
    if (event.type == LeaveNotify && event.xcrossing.mode == NotifyNormal) {
      editor->editorMouse(instance, ACF_MOUSE_LEAVE, event.xcrossing.x, event.xcrossing.y,
                          Modifiers());
      composeNeeded = true;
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
  puglProcessEvents(impl->view);
  return !closed;
}

void EditorWindow::Run(const std::atomic<bool>* stop) {
  while (!(stop && *stop) && Step()) {
    const Clock::time_point wake = std::min(nextTimer, Clock::now() + kEventPoll);
    std::this_thread::sleep_until(wake);
  }
}

void EditorWindow::Compose() {
  composeNeeded = false;
  // The effect composes in an EGL context of its own, which it makes current and releases. A
  // thread holds a GLX or an EGL context, not both: pugl leaves the window's GLX context current
  // after its callbacks, so it is released first (pugl makes it current again to draw); a
  // host's context found current is given back afterwards.
  GLXContext current = glXGetCurrentContext();
  ::Display* currentDisplay = glXGetCurrentDisplay();
  const GLXDrawable draw = glXGetCurrentDrawable();
  const GLXDrawable read = glXGetCurrentReadDrawable();
  if (current) glXMakeCurrent(currentDisplay, None, nullptr);
  ComposePicture();
  if (current && current != impl->context)
    glXMakeContextCurrent(currentDisplay, draw, read, current);
}

void EditorWindow::ComposePicture() {
  int32_t w = 0, h = 0;
  if (editor->getEditorPicture(instance, nullptr, 0, &w, &h) != ACF_OK || w <= 0 || h <= 0) return;
  scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (editor->getEditorPicture(instance, scratch.data(), static_cast<int32_t>(scratch.size()), &w,
                               &h) != ACF_OK)
    return;
  if (w == pictureWidth && h == pictureHeight && scratch == picture) return;
  picture.swap(scratch);
  pictureWidth = w;
  pictureHeight = h;
  ++pictureGeneration;
  if (impl->view) puglPostRedisplay(impl->view);
}

void EditorWindow::ViewSizeChanged(int newWidth, int newHeight) {
  if (newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height)) return;
  width = newWidth;
  height = newHeight;
  composeNeeded = true;
  if (impl->display && impl->window) {
    if (!options.parent) {
      // pugl made the window fixed-size for the window manager: move both bounds along.
      XSizeHints hints{};
      hints.flags = PMinSize | PMaxSize;
      hints.min_width = hints.max_width = width;
      hints.min_height = hints.max_height = height;
      XSetWMNormalHints(impl->display, impl->window, &hints);
    }
    XResizeWindow(impl->display, impl->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(impl->display);
  }
  if (options.onResize) options.onResize(width, height);
}

int EditorWindow::Modifiers() const {
  int mods = buttons;
  if (impl->view) {
    const int keys = puglGetModifiers(impl->view);
    if (keys & PUGL_MOD_SHIFT) mods |= ACF_MOD_SHIFT;
    if (keys & PUGL_MOD_CTRL) mods |= ACF_MOD_CONTROL;
    if (keys & PUGL_MOD_ALT) mods |= ACF_MOD_OPTION;
  }
  return mods;
}

void EditorWindow::Mouse(int button, bool press, int x, int y) {
  const int bit = button == 1 ? ACF_MOD_LEFT : button == 3 ? ACF_MOD_RIGHT : 0;
  if (!bit) return;
  composeNeeded = true;
  if (!press) {
    buttons &= ~bit;
    editor->editorMouse(instance, ACF_MOUSE_UP, x, y, Modifiers() | bit);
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
                      Modifiers());
}

void EditorWindow::Motion(int x, int y) {
  editor->editorMouse(instance, ACF_MOUSE_MOVE, x, y, Modifiers());
  composeNeeded = true;
}

void EditorWindow::Draw() {
  const int w = impl->viewWidth > 0 ? impl->viewWidth : width;
  const int h = impl->viewHeight > 0 ? impl->viewHeight : height;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, w, h, 0.0, -1.0, 1.0);  // window pixels, y downward
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (picture.empty()) return;

  if (!impl->texture) {
    glGenTextures(1, &impl->texture);
    glBindTexture(GL_TEXTURE_2D, impl->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, impl->texture);
  if (impl->uploadedGeneration != pictureGeneration) {
    // Row 0 of the picture is the texture's first row, drawn at the top of the window below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pictureWidth, pictureHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, picture.data());
    impl->uploadedGeneration = pictureGeneration;
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const auto pw = static_cast<GLfloat>(pictureWidth);
  const auto ph = static_cast<GLfloat>(pictureHeight);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(pw, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(pw, ph);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(0.0f, ph);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}
