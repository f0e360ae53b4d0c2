// Recursive mutex of the framework: one per effect, one per editor surface.
// Any thread; lock and unlock on the same thread. WDL_MutexLock holds it for a scope.
#pragma once

#include <chrono>
#include <mutex>

class WDL_Mutex {
 public:
  // The holders keep it for microseconds (a copy of curve levels or points), while a thread
  // that sleeps on a contended lock may wake only a scheduler tick later: a waiter first spins
  // for up to kSpin, which keeps the audio thread's waits as short as the holders' work.
  static constexpr std::chrono::microseconds kSpin{50};

  void Enter() {
    if (mutex.try_lock()) return;
    const auto deadline = std::chrono::steady_clock::now() + kSpin;
    do {
      for (int i = 0; i < 16; ++i) {
        Relax();
        if (mutex.try_lock()) return;
      }
    } while (std::chrono::steady_clock::now() < deadline);
    mutex.lock();
  }
  void Leave() { mutex.unlock(); }
  bool TryEnter() { return mutex.try_lock(); }

  // BasicLockable, so std::lock_guard and std::scoped_lock work too.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::recursive_mutex mutex;
};

class WDL_MutexLock {
 public:
  explicit WDL_MutexLock(WDL_Mutex* m) : mutex(m) {
    if (mutex) mutex->Enter();
  }
  ~WDL_MutexLock() {
    if (mutex) mutex->Leave();
  }
  WDL_MutexLock(const WDL_MutexLock&) = delete;
  WDL_MutexLock& operator=(const WDL_MutexLock&) = delete;

 private:
  WDL_Mutex* mutex;
};
