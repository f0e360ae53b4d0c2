// Recursive mutex of the framework: one per effect, one per editor surface.
// Any thread; lock and unlock on the same thread. WDL_MutexLock holds it for a scope.
#pragma once

#include <mutex>

class WDL_Mutex {
 public:
  void Enter() { mutex.lock(); }
  void Leave() { mutex.unlock(); }
  bool TryEnter() { return mutex.try_lock(); }

  // BasicLockable, so std::lock_guard and std::scoped_lock work too.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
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
