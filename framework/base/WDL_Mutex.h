// Recursive mutex of the framework: one per effect, one per editor surface.
// Any thread; lock and unlock on the same thread. WDL_MutexLock holds it for a scope.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class WDL_Mutex {
 public:
  // The holders keep it for microseconds (a copy of curve levels or points), while a thread
  // that sleeps on a contended lock may wake only a scheduler tick later: a waiter first spins
  // for up to kSpin, which keeps the audio thread's waits as short as the holders' work.
  static constexpr std::chrono::microseconds kSpin{50};

  void Enter() {
    if (!mutex.try_lock()) {
      ++blockedEnters;
      Wait();
    }
    Entered();
  }
  void Leave() {
    if (--depth == 0) owner.store(std::thread::id(), std::memory_order_relaxed);
    mutex.unlock();
  }
  bool TryEnter() {
    if (!mutex.try_lock()) return false;
    Entered();
    return true;
  }
  // Whether the calling thread holds the mutex: a thread that does must not wait for another
  // lock that a holder-to-be takes before this one.
  bool IsHeldByThisThread() const {
    return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  // How often the calling thread found a mutex of this kind taken in Enter and waited for it;
  // TryEnter never waits. The audio thread's count must stay 0.
  static long BlockedEntersOnThisThread() { return blockedEnters; }

  // BasicLockable, so std::lock_guard and std::scoped_lock work too.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  void Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kSpin;
    do {
      for (int i = 0; i < 16; ++i) {
        Relax();
        if (mutex.try_lock()) return;
      }
    } while (std::chrono::steady_clock::now() < deadline);
    mutex.lock();
  }
  // Only the holder writes these, under the mutex; another thread reading the owner can only
  // see an id that is not its own.
  void Entered() {
    if (depth++ == 0) owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  // The processor's spin-wait hint, where it has one.
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
  }

  static inline thread_local long blockedEnters = 0;
  std::recursive_mutex mutex;
  std::atomic<std::thread::id> owner{};
  int depth = 0;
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
