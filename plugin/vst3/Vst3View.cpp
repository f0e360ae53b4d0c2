/*
 * Presents an editor window to the host through two C interfaces, a plug-in view and a timer
 * handler, backed by one object with one reference count. Static table functions recover that
 * object from the face they are called on and forward to it. Attaching builds the window, then
 * starts a clock whose ticks go through Step; on the host's thread Step also passes on size
 * requests and the tick hook. Removing stops the clock before destroying the window, and
 * re-attaching and destruction take the same path. The window and the pending size are shared
 * between threads under one recursive lock.
 */
#include "plugin/vst3/Vst3View.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "editor/EditorLayout.h"

namespace vst3_bridge {

namespace {

// A VST3 function table begins with the three base interface functions, so v3_funknown must stay
// first in each of these structs or calls land on the wrong function.
struct ViewTable {
  v3_funknown unknown;
  v3_plugin_view view;
};
struct TimerTable {
  v3_funknown unknown;
  v3_timer_handler timer;
};
struct FrameTable {
  v3_funknown unknown;
  v3_plugin_frame frame;
};
struct RunLoopTable {
  v3_funknown unknown;
  v3_run_loop loop;
};

}  // namespace

// Recursive, so that a thread already holding it can enter another locking method, such as
// GetSize, without deadlocking.
std::recursive_mutex Vst3View::lock;

// The interface tables: plain functions that find their view and forward to it.
struct ViewTables {
  // Here self is a face, not the view; the constructor stores the view in both faces, so both
  // tables can share the base functions.
  static Vst3View* V(void* self) { return OwnerOf<Vst3View>(self); }

  static v3_result QueryInterface(void* self, const v3_tuid iid, void** object) {
    return V(self)->QueryInterface(iid, object);
  }
  static uint32_t Ref(void* self) { return V(self)->Ref(); }
  static uint32_t Unref(void* self) { return V(self)->Unref(); }

  static v3_result IsPlatformTypeSupported(void* self, const char* type) {
    (void)self;
    return type && std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_OK : V3_FALSE;
  }
  static v3_result Attached(void* self, void* parent, const char* type) {
    return V(self)->Attached(parent, type);
  }
  static v3_result Removed(void* self) { return V(self)->Removed(); }
  static v3_result OnWheel(void* self, float distance) {
    (void)self, (void)distance;
    return V3_FALSE;
  }
  static v3_result OnKey(void* self, int16_t keyChar, int16_t keyCode, int16_t modifiers) {
    (void)self, (void)keyChar, (void)keyCode, (void)modifiers;
    return V3_FALSE;
  }
  static v3_result GetSize(void* self, v3_view_rect* rect) { return V(self)->GetSize(rect); }
  static v3_result OnSize(void* self, v3_view_rect* rect) { return V(self)->OnSize(rect); }
  static v3_result OnFocus(void* self, v3_bool state) {
    (void)self, (void)state;
    return V3_OK;
  }
  static v3_result SetFrame(void* self, v3_plugin_frame** frame) {
    return V(self)->SetFrame(frame);
  }
  static v3_result CanResize(void* self) {
    (void)self;
    return V3_OK;
  }
  static v3_result CheckSizeConstraint(void* self, v3_view_rect* rect) {
    (void)self;
    if (!rect) return V3_INVALID_ARG;
    *rect = Vst3View::Constrain(*rect);
    return V3_OK;
  }

  static void OnTimer(void* self) {
    Vst3View* v = V(self);
    // Ticks count only while the run loop is the chosen clock, so one arriving during registration
    // or after StopClock does nothing.
    if (v->clock == Vst3View::Clock::kHostRunLoop) v->Step(true);
  }

  static constexpr v3_funknown kUnknown = {QueryInterface, Ref, Unref};
  // The entries must keep the field order of v3_plugin_view; OnKey fills both the key-down and the
  // key-up slot.
  static constexpr ViewTable kView = {
      kUnknown,
      {IsPlatformTypeSupported, Attached, Removed, OnWheel, OnKey, OnKey, GetSize, OnSize, OnFocus,
       SetFrame, CanResize, CheckSizeConstraint}};
  static constexpr TimerTable kTimer = {kUnknown, {OnTimer}};
};

v3_plugin_view** Vst3View::Create(const AcfEffectInterface& table, AcfInstance* instance,
                                  Hooks hooks) {
  auto* view = new (std::nothrow) Vst3View(table, instance, std::move(hooks));
  if (!view) return nullptr;
  // The count starts at zero, so this makes the one reference the caller owns.
  view->Ref();
  return reinterpret_cast<v3_plugin_view**>(&view->viewFace);
}

// An inverted offer counts as empty: {10, 20, 5, 300} gives w = max(-5, 0) = 0 and h = 280, and
// the smallest size is placed at 10, 20.
v3_view_rect Vst3View::Constrain(const v3_view_rect& offered) {
  const int w = std::max(offered.right - offered.left, 0);
  const int h = std::max(offered.bottom - offered.top, 0);
  const editor::EditorSize& size =
      editor::kSizes[static_cast<size_t>(editor::LargestSizeWithin(w, h))];
  return {offered.left, offered.top, offered.left + size.width, offered.top + size.height};
}

Vst3View::Vst3View(const AcfEffectInterface& effectTable, AcfInstance* effectInstance,
                   Hooks viewHooks)
    : table(effectTable), instance(effectInstance), hooks(std::move(viewHooks)) {
  viewFace = {&ViewTables::kView, this};
  timerFace = {&ViewTables::kTimer, this};
  const auto* editor =
      static_cast<const AcfEditorExtension*>(table.getExtension(ACF_EXTENSION_EDITOR));
  const int32_t period = editor ? editor->getEditorTimerPeriod(instance) : 0;
  // Without the extension, or with a period of zero or less, the default of 40 ms stays, about 25
  // ticks a second.
  if (period > 0) periodMs = static_cast<uint32_t>(period);
}

Vst3View::~Vst3View() {
  // The clock and window must be gone before the released hook lets go of the plug-in, since both
  // still use its instance.
  Removed();
  if (hooks.released) hooks.released();
}

v3_result Vst3View::QueryInterface(const v3_tuid iid, void** object) {
  if (!object) return V3_INVALID_ARG;
  *object = nullptr;
  // The base interface is answered with viewFace even when asked through the timer face, as COM
  // identity requires one pointer per object.
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_view_iid))
    *object = &viewFace;
  else if (v3_tuid_match(iid, v3_timer_handler_iid))
    *object = &timerFace;
  if (!*object) return V3_NO_INTERFACE;
  Ref();
  return V3_OK;
}

uint32_t Vst3View::Ref() {
  return refs.fetch_add(1) + 1;
}

uint32_t Vst3View::Unref() {
  const uint32_t left = refs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

v3_result Vst3View::Attached(void* parent, const char* type) {
  if (!parent || !type || std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) != 0) return V3_FALSE;
  // A second attach replaces the first window and clock instead of adding to them.
  Removed();
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    EditorWindow::Options options;
    options.parent = reinterpret_cast<uintptr_t>(parent);
    options.title = "OV Duoscope";
    // Only records the latest size for Step to send: 600x400 followed by 900x600 before a tick
    // asks the host for 900x600 alone.
    options.onResize = [this](int w, int h) {
      // Under the lock: the window steps or resizes only while it is held.
      if (hostResizing || w <= 0 || h <= 0) return;
      resizePending = true;
      pendingWidth = w;
      pendingHeight = h;
    };
    // The window's first size is the one the host asked for with get_size.
    hostResizing = true;
    window = std::make_unique<EditorWindow>(table, instance, options);
    hostResizing = false;
    if (!window->Valid()) {
      window.reset();
      return V3_FALSE;
    }
  }
  // Runs with the lock released, because it calls into the host, and with the window in place for
  // the first tick.
  StartClock();
  return V3_OK;
}

v3_result Vst3View::Removed() {
  // Comes before the lock is taken: the view's own thread takes it in Step, so waiting for that
  // thread while holding it could deadlock.
  StopClock();
  std::lock_guard<std::recursive_mutex> guard(lock);
  window.reset();
  // A request left from this window must not resize the next one.
  resizePending = false;
  return V3_OK;
}

v3_result Vst3View::GetSize(v3_view_rect* rect) {
  if (!rect) return V3_INVALID_ARG;
  std::lock_guard<std::recursive_mutex> guard(lock);
  int32_t w = 0, h = 0;
  // Before attachment there is no window, so the effect itself supplies the size.
  if (window) {
    w = window->Width();
    h = window->Height();
  } else if (table.getViewSize(instance, &w, &h) != ACF_OK) {
    return V3_FALSE;
  }
  if (w <= 0 || h <= 0) return V3_FALSE;
  *rect = {0, 0, w, h};
  return V3_OK;
}

// The host gave the view this room: the editor takes the largest of its sizes within it.
v3_result Vst3View::OnSize(const v3_view_rect* rect) {
  if (!rect) return V3_INVALID_ARG;
  const v3_view_rect taken = Constrain(*rect);
  int w = taken.right - taken.left, h = taken.bottom - taken.top;
  std::lock_guard<std::recursive_mutex> guard(lock);
  // Keeps onResize from recording this change, which would send the host's own resize back to it
  // as a new request.
  hostResizing = true;
  bool ok = true;
  if (window) {
    window->FitTo(&w, &h);
  } else if (const auto* editor =
                 static_cast<const AcfEditorExtension*>(table.getExtension(ACF_EXTENSION_EDITOR))) {
    ok = editor->fitEditorSize(instance, w, h) == ACF_OK;
  }
  hostResizing = false;
  return ok ? V3_OK : V3_FALSE;
}

// StartClock looks at the frame only when attaching, so a later frame serves resize requests but
// does not change the running clock.
v3_result Vst3View::SetFrame(v3_plugin_frame** newFrame) {
  frame = newFrame;
  return V3_OK;
}

void Vst3View::StartClock() {
  if (clock != Clock::kNone) return;
  // The host's run loop, which a Linux host's frame offers.
  if (frame) {
    void* loop = nullptr;
    // A successful query hands over a reference, held in runLoop until StopClock releases it.
    if (TableOf<v3_funknown>(frame)->query_interface(frame, v3_run_loop_iid, &loop) == V3_OK &&
        loop) {
      runLoop = static_cast<v3_run_loop**>(loop);
      if (TableOf<RunLoopTable>(runLoop)->loop.register_timer(
              runLoop, reinterpret_cast<v3_timer_handler**>(&timerFace), periodMs) == V3_OK) {
        clock = Clock::kHostRunLoop;
        return;
      }
      // Registration failed, so the reference goes back and the thread below takes over; runLoop
      // is meaningful only while clock is kHostRunLoop.
      Release(runLoop);
    }
  }
  // A host without one: a thread of the view's own steps the window at the timer's period. The
  // window's connection to the X server is its own, so no call of the host's Xlib crosses it;
  // the lock keeps the host's calls and the thread's steps apart.
  ownClock.Start(std::chrono::milliseconds(periodMs), [this] { Step(false); });
  clock = Clock::kOwnThread;
}

void Vst3View::StopClock() {
  switch (clock) {
    case Clock::kHostRunLoop:
      // Unregistering needs the loop alive, so it precedes the release.
      TableOf<RunLoopTable>(runLoop)->loop.unregister_timer(
          runLoop, reinterpret_cast<v3_timer_handler**>(&timerFace));
      Release(runLoop);
      break;
    case Clock::kOwnThread:
      ownClock.Stop();
      break;
    case Clock::kNone:
      break;
  }
  // Makes a repeated stop harmless, as when the destructor follows the host's own removal.
  clock = Clock::kNone;
}

// A size the editor took on its own (a size button) is asked of the host's frame on the host's
// thread; on the view's own thread the host reads it with get_size.
void Vst3View::Step(bool onHostThread) {
  bool resize = false;
  v3_view_rect rect{};
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (window && !window->Step()) window.reset();  // the host destroyed the parent window
    // Takes the request and clears it in one step, so it is sent once; a tick on the view's own
    // thread leaves it pending.
    if (onHostThread) std::swap(resize, resizePending);
    rect = {0, 0, pendingWidth, pendingHeight};
  }
  // From here the lock is free, so the host can answer resize_view by calling OnSize, even from
  // another thread.
  if (!onHostThread) return;
  if (resize && frame)
    TableOf<FrameTable>(frame)->frame.resize_view(
        frame, reinterpret_cast<v3_plugin_view**>(&viewFace), &rect);
  // Runs on each host tick, even after the window is gone, until the clock stops.
  if (hooks.ticked) hooks.ticked();
}

}  // namespace vst3_bridge
