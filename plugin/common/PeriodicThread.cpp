/*
 * Runs the tick on one worker whose timed wait is also where a stop wakes it; the mutex guards the
 * stop flag and is released during the tick.
 */
#include "plugin/common/PeriodicThread.h"

#include <utility>

namespace bridge {

void PeriodicThread::Start(std::chrono::milliseconds period, std::function<void()> tick) {
  Stop();
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = false;
  }
  thread = std::thread([this, period, tick = std::move(tick)] { Loop(period, tick); });
}

void PeriodicThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  wake.notify_all();
  // Waits out a tick in progress, so the tick itself must not call Stop or Start.
  if (thread.joinable()) thread.join();
}

void PeriodicThread::Loop(std::chrono::milliseconds period, const std::function<void()>& tick) {
  std::unique_lock<std::mutex> guard(lock);
  auto next = std::chrono::steady_clock::now() + period;
  while (!stop) {
    if (wake.wait_until(guard, next, [this] { return stop; })) break;
    guard.unlock();
    tick();
    guard.lock();
    next += period;
    const auto now = std::chrono::steady_clock::now();
    // With a 10 ms period, a tick due at 20 that ends at 45 moves the next to 55.
    if (next <= now) next = now + period;
  }
}

}  // namespace bridge
