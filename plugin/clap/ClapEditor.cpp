/*
 * Runs an effect's editor window on behalf of a CLAP host, floating or embedded, and drives it
 * with a periodic clock. The clock is a host timer, a timer descriptor the host watches, or a
 * thread of the editor's own, and each tick leads to Step and then Notify. Window and pending
 * flags are shared between the host's calls and that thread, so they are touched under one lock.
 * Size changes and closing are only noted under the lock; Notify passes them to the hooks after
 * releasing it.
 */
#include "plugin/clap/ClapEditor.h"

#include <clap/ext/timer-support.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "editor/EditorLayout.h"
#include "plugin/clap/ClapPosixFd.h"

namespace clap_bridge {

// One lock for all editors of the module, so no two of their windows step at once. It is
// recursive: a thread that already holds it may enter a method that takes it again.
std::recursive_mutex ClapEditor::lock;

ClapEditor::ClapEditor(const clap_host_t* clapHost, const AcfEffectInterface& effectTable,
                       AcfInstance* effectInstance, bool isFloating, Hooks editorHooks)
    : host(clapHost),
      table(effectTable),
      instance(effectInstance),
      floating(isFloating),
      hooks(std::move(editorHooks)) {
  const auto* editor =
      static_cast<const AcfEditorExtension*>(table.getExtension(ACF_EXTENSION_EDITOR));
  // Without the editor extension, or with a period of 0, periodMs keeps the value it already has.
  const int32_t period = editor ? editor->getEditorTimerPeriod(instance) : 0;
  if (period > 0) periodMs = static_cast<uint32_t>(period);
}

ClapEditor::~ClapEditor() {
  Close();
}

bool ClapEditor::Open(uintptr_t parent) {
  Close();
  std::unique_lock<std::recursive_mutex> guard(lock);
  EditorWindow::Options options;
  options.parent = parent;
  options.title = title;
  // Only the latest size is noted here; Notify hands it to the host on the next tick. Sizes that
  // come from the host's own request are dropped, or the host would be asked for what it has just
  // set.
  options.onResize = [this](int w, int h) {
    // Under the lock: the window steps or resizes only while it is held.
    if (hostResizing || w <= 0 || h <= 0) return;
    resizePending = true;
    pendingWidth = static_cast<uint32_t>(w);
    pendingHeight = static_cast<uint32_t>(h);
  };
  // The window's first size is the one the host asked for with get_size.
  hostResizing = true;
  window = std::make_unique<EditorWindow>(table, instance, options);
  hostResizing = false;
  if (!window->Valid()) {
    window.reset();
    return false;
  }
  // StartClock calls into the host, which should not happen while the lock is held.
  guard.unlock();
  StartClock();
  return true;
}

void ClapEditor::Close() {
  // The clock stops before the lock is taken: a step running on the editor's own thread needs that
  // lock to finish.
  StopClock();
  std::lock_guard<std::recursive_mutex> guard(lock);
  window.reset();
  resizePending = false;
}

bool ClapEditor::SetParent(uintptr_t parent) {
  if (floating || parent == 0) return false;
  return Open(parent);
}

bool ClapEditor::Show() {
  if (floating) {
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      if (window) return true;
    }
    return Open(0);
  }
  // Embedded: the host shows its own window; the editor animates again.
  std::unique_lock<std::recursive_mutex> guard(lock);
  // Looked up under the lock because a step on the editor's own thread may reset the window when
  // it closes.
  if (!window) return false;
  guard.unlock();
  if (clock == Clock::kNone) StartClock();
  return true;
}

bool ClapEditor::Hide() {
  if (floating) {
    // Hiding a floating editor destroys its window; Show then opens a new one.
    Close();
    return true;
  }
  // An embedded editor keeps its window in the host's hidden one; only its timer stops.
  StopClock();
  return true;
}

void ClapEditor::SuggestTitle(const char* suggested) {
  // Takes effect with the next Open; a window already open keeps its title.
  if (suggested && *suggested) title = suggested;
}

bool ClapEditor::GetSize(uint32_t* width, uint32_t* height) {
  if (!width || !height) return false;
  std::lock_guard<std::recursive_mutex> guard(lock);
  int32_t w = 0, h = 0;
  if (window) {
    w = window->Width();
    h = window->Height();
  } else if (table.getViewSize(instance, &w, &h) != ACF_OK) {
    return false;
  }
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

void ClapEditor::AdjustSize(uint32_t* width, uint32_t* height) {
  // Sizes above INT32_MAX are cut to it, as a plain cast of 4000000000 to int would come out
  // negative.
  const auto clampInt = [](uint32_t v) {
    return static_cast<int>(std::min<uint32_t>(v, INT32_MAX));
  };
  const editor::EditorSize& size = editor::kSizes[static_cast<size_t>(
      editor::LargestSizeWithin(clampInt(*width), clampInt(*height)))];
  *width = static_cast<uint32_t>(size.width);
  *height = static_cast<uint32_t>(size.height);
}

bool ClapEditor::SetSize(uint32_t width, uint32_t height) {
  uint32_t takenWidth = width, takenHeight = height;
  AdjustSize(&takenWidth, &takenHeight);
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    hostResizing = true;
    bool fitted = false;
    if (window) {
      int w = static_cast<int>(takenWidth), h = static_cast<int>(takenHeight);
      window->FitTo(&w, &h);
      // FitTo returns whether the size changed, not whether it fitted, so success is judged by the
      // size it hands back.
      fitted = w == static_cast<int>(takenWidth) && h == static_cast<int>(takenHeight);
    } else if (const auto* editor = static_cast<const AcfEditorExtension*>(
                   table.getExtension(ACF_EXTENSION_EDITOR))) {
      fitted = editor->fitEditorSize(instance, static_cast<int32_t>(takenWidth),
                                     static_cast<int32_t>(takenHeight)) == ACF_OK;
    }
    hostResizing = false;
    if (!fitted) return false;
  }
  // The host asked for a size the editor does not have, so it is asked in turn to take the one
  // chosen. This waits until the lock is free.
  if ((takenWidth != width || takenHeight != height) && hooks.requestResize)
    hooks.requestResize(takenWidth, takenHeight);
  return true;
}

void ClapEditor::StartClock() {
  if (clock != Clock::kNone) return;
  const auto* timers = static_cast<const clap_host_timer_support_t*>(
      host->get_extension(host, CLAP_EXT_TIMER_SUPPORT));
  // Both functions must be there: a timer that could not be unregistered would outlive the window.
  if (timers && timers->register_timer && timers->unregister_timer &&
      timers->register_timer(host, periodMs, &timerId)) {
    clock = Clock::kHostTimer;
    return;
  }
  timerId = CLAP_INVALID_ID;
  const auto* fds =
      static_cast<const ClapHostPosixFdSupport*>(host->get_extension(host, kClapExtPosixFdSupport));
  if (fds && fds->register_fd && fds->unregister_fd) {
    timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd >= 0) {
      // tv_nsec must stay below one second, so the period is split: 1500 ms gives 1 s and
      // 500000000 ns.
      const long nanoseconds = static_cast<long>(periodMs % 1000) * 1000000L;
      const time_t seconds = static_cast<time_t>(periodMs / 1000);
      itimerspec period{};
      period.it_interval.tv_sec = seconds;
      period.it_interval.tv_nsec = nanoseconds;
      // The first expiry comes after one full period; a zero it_value would leave the timer
      // disarmed.
      period.it_value = period.it_interval;
      if (timerfd_settime(timerFd, 0, &period, nullptr) == 0 &&
          fds->register_fd(host, timerFd, kClapPosixFdRead)) {
        clock = Clock::kTimerFd;
        return;
      }
      // Reached when arming or registering failed; the descriptor is closed before the thread
      // takes over.
      close(timerFd);
      timerFd = -1;
    }
  }
  // A host with neither: a thread of the editor's own steps the window at the timer's period.
  // The window's connection to the X server is its own, so no call of the host's Xlib crosses it;
  // the lock keeps the host's calls (sizes, show, hide) and the thread's steps apart.
  ownClock.Start(std::chrono::milliseconds(periodMs), [this] { Step(false); });
  clock = Clock::kOwnThread;
}

void ClapEditor::StopClock() {
  switch (clock) {
    case Clock::kHostTimer: {
      const auto* timers = static_cast<const clap_host_timer_support_t*>(
          host->get_extension(host, CLAP_EXT_TIMER_SUPPORT));
      if (timers && timers->unregister_timer) timers->unregister_timer(host, timerId);
      timerId = CLAP_INVALID_ID;
      break;
    }
    case Clock::kTimerFd: {
      const auto* fds = static_cast<const ClapHostPosixFdSupport*>(
          host->get_extension(host, kClapExtPosixFdSupport));
      // Unregistered before it is closed, so that the host does not poll a dead descriptor or a
      // reused number.
      if (fds && fds->unregister_fd) fds->unregister_fd(host, timerFd);
      close(timerFd);
      timerFd = -1;
      break;
    }
    case Clock::kOwnThread:
      ownClock.Stop();
      break;
    case Clock::kNone:
      break;
  }
  clock = Clock::kNone;
}

void ClapEditor::OnTimer(clap_id id) {
  if (clock == Clock::kHostTimer && id == timerId) Step(true);
}

void ClapEditor::OnFd(int fd, uint32_t flags) {
  if (clock != Clock::kTimerFd || fd != timerFd || !(flags & kClapPosixFdRead)) return;
  // The expirations since the last read; however many, one step catches up.
  uint64_t expirations = 0;
  // The descriptor does not block: a wake-up with nothing expired fails the read at once and
  // causes no step.
  if (read(timerFd, &expirations, sizeof(expirations)) != sizeof(expirations)) return;
  Step(true);
}

void ClapEditor::Step(bool onMainThread) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (window && !window->Step()) {
      // The window is gone: the host destroyed its parent, or the user closed a floating one.
      window.reset();
      closedPending = floating;
    }
  }
  Notify(onMainThread);
}

void ClapEditor::Notify(bool onMainThread) {
  bool resize = false, closed = false;
  uint32_t w = 0, h = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Swapping with false takes each flag and clears it in one go under the lock, so a resize or a
    // closing is reported once.
    std::swap(resize, resizePending);
    std::swap(closed, closedPending);
    w = pendingWidth;
    h = pendingHeight;
  }
  if (resize && hooks.requestResize) hooks.requestResize(w, h);
  if (hooks.ticked) hooks.ticked(onMainThread);
  if (closed && hooks.closed) hooks.closed(onMainThread);
}

}  // namespace clap_bridge
