// The VST3 plug-in's editor view: an EditorWindow embedded in the host's X11 window, its timer
// on the host's run loop (asked of the view's frame), else on a thread of its own.
#pragma once

#include <travesty/view.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "framework/plugin/AcfInterface.h"
#include "host/EditorWindow.h"
#include "plugin/common/PeriodicThread.h"
#include "plugin/vst3/Vst3Com.h"

namespace vst3_bridge {

class Vst3View {
 public:
  // What drives the editor's timer.
  enum class Clock { kNone, kHostRunLoop, kOwnThread };

  struct Hooks {
    // After each timer step on the host's run loop (its UI thread).
    std::function<void()> ticked;
    // The view is destroyed: the plug-in lets go of the reference the view held.
    std::function<void()> released;
  };

  // A new view (one reference) of the instance's editor.
  static v3_plugin_view** Create(const AcfEffectInterface& table, AcfInstance* instance,
                                 Hooks hooks);

  // The size the view takes for a host's offer: the largest of the editor's sizes within it
  // (the smallest when none fits), at the offer's top-left corner.
  static v3_view_rect Constrain(const v3_view_rect& offered);

 private:
  Vst3View(const AcfEffectInterface& table, AcfInstance* instance, Hooks hooks);
  ~Vst3View();

  friend struct ViewTables;

  v3_result QueryInterface(const v3_tuid iid, void** object);
  uint32_t Ref();
  uint32_t Unref();

  v3_result Attached(void* parent, const char* type);
  v3_result Removed();
  v3_result GetSize(v3_view_rect* rect);
  v3_result OnSize(const v3_view_rect* rect);
  v3_result SetFrame(v3_plugin_frame** newFrame);

  void StartClock();
  void StopClock();
  // Handles the window's events and the editor's timer; on the host's thread, then tells the
  // host of a size the editor took on its own.
  void Step(bool onHostThread);

  Face<Vst3View> viewFace{};
  Face<Vst3View> timerFace{};
  std::atomic<uint32_t> refs{0};

  const AcfEffectInterface& table;
  AcfInstance* instance;
  Hooks hooks;
  uint32_t periodMs = 40;
  v3_plugin_frame** frame = nullptr;  // not counted, as the host keeps it while the view lives
  v3_run_loop** runLoop = nullptr;

  // The window and the size it took on its own, guarded by lock: the host's thread and the
  // view's own thread both reach them. One lock for every view of the process, since the
  // windows share Xlib's process-wide error handling.
  static std::recursive_mutex lock;
  std::unique_ptr<EditorWindow> window;
  bool hostResizing = false;  // inside OnSize or the window's construction
  bool resizePending = false;
  int pendingWidth = 0;
  int pendingHeight = 0;

  Clock clock = Clock::kNone;
  bridge::PeriodicThread ownClock;
};

}  // namespace vst3_bridge
