// The CLAP plug-in's editor: an EditorWindow embedded in the host's X11 window (or a top-level
// one for a floating editor), its timer driven by the host's timer support, else by a timer
// descriptor the host watches (posix-fd-support), else by a thread of its own.
#pragma once

#include <clap/plugin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "framework/plugin/AcfInterface.h"
#include "host/EditorWindow.h"
#include "plugin/common/PeriodicThread.h"

namespace clap_bridge {

class ClapEditor {
 public:
  // What drives the editor's timer, in the order it is tried.
  enum class Clock { kNone, kHostTimer, kTimerFd, kOwnThread };

  struct Hooks {
    // The editor changed its size on its own (a size button): the host is asked to follow.
    // Called on the thread that stepped the window, never under the editor's lock.
    std::function<void(uint32_t width, uint32_t height)> requestResize;
    // After each timer step; onMainThread is false on the editor's own thread.
    std::function<void(bool onMainThread)> ticked;
    // The user closed a floating editor's window.
    std::function<void(bool onMainThread)> closed;
  };

  ClapEditor(const clap_host_t* host, const AcfEffectInterface& table, AcfInstance* instance,
             bool floating, Hooks hooks);
  ~ClapEditor();
  ClapEditor(const ClapEditor&) = delete;
  ClapEditor& operator=(const ClapEditor&) = delete;

  // The host's window for an embedded editor: the editor's window opens in it.
  bool SetParent(uintptr_t parent);
  bool Show();
  bool Hide();
  void SuggestTitle(const char* suggested);

  bool GetSize(uint32_t* width, uint32_t* height);
  // The editor takes the largest of its sizes within width x height (the smallest when none
  // fits); the host is asked for the size taken when it is not the one offered.
  bool SetSize(uint32_t width, uint32_t height);
  // The size SetSize would take.
  static void AdjustSize(uint32_t* width, uint32_t* height);

  // The host's calls for the clock.
  void OnTimer(clap_id id);
  void OnFd(int fd, uint32_t flags);

 private:
  bool Open(uintptr_t parent);
  void Close();
  void StartClock();
  void StopClock();
  // Handles the window's events and the editor's timer; then tells the hooks.
  void Step(bool onMainThread);
  void Notify(bool onMainThread);

  const clap_host_t* host;
  const AcfEffectInterface& table;
  AcfInstance* instance;
  const bool floating;
  Hooks hooks;
  std::string title = "OV Duoscope";
  uint32_t periodMs = 40;

  // The window and what the hooks are to hear, guarded by lock: the host's main thread and the
  // editor's own thread both reach them. One lock for every editor of the process, since the
  // windows share Xlib's process-wide error handling.
  static std::recursive_mutex lock;
  std::unique_ptr<EditorWindow> window;
  bool hostResizing = false;  // inside SetSize or the window's construction
  bool resizePending = false;
  uint32_t pendingWidth = 0;
  uint32_t pendingHeight = 0;
  bool closedPending = false;

  Clock clock = Clock::kNone;
  clap_id timerId = CLAP_INVALID_ID;
  int timerFd = -1;
  bridge::PeriodicThread ownClock;
};

}  // namespace clap_bridge
