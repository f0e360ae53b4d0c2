// A thread that calls a function at a steady period until it is stopped: the editor's clock
// in a host that offers the bridge none. Start and Stop: the thread that owns it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace bridge {

class PeriodicThread {
 public:
  PeriodicThread() = default;
  ~PeriodicThread() { Stop(); }
  PeriodicThread(const PeriodicThread&) = delete;
  PeriodicThread& operator=(const PeriodicThread&) = delete;

  // tick runs on the thread once a period, the first a period from now; a tick that comes late
  // is not made up for. A running thread is stopped first.
  void Start(std::chrono::milliseconds period, std::function<void()> tick);
  // Waits for the thread to end; nothing when none runs.
  void Stop();

 private:
  void Loop(std::chrono::milliseconds period, const std::function<void()>& tick);

  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
};

}  // namespace bridge
