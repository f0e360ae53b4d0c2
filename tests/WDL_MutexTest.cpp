// The framework's recursive mutex: re-entry, ownership as other threads see it, and waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/base/WDL_Mutex.h"

namespace {

TEST(WDL_Mutex, KnowsWhetherTheCallingThreadHoldsIt) {
  WDL_Mutex mutex;
  EXPECT_FALSE(mutex.IsHeldByThisThread());
  mutex.Enter();
  ASSERT_TRUE(mutex.TryEnter());  // re-entry
  EXPECT_TRUE(mutex.IsHeldByThisThread());
  bool otherSeesIt = true;
  bool otherGotIt = true;
  std::thread([&] {
    otherSeesIt = mutex.IsHeldByThisThread();
    otherGotIt = mutex.TryEnter();
  }).join();
  EXPECT_FALSE(otherSeesIt);
  EXPECT_FALSE(otherGotIt);
  mutex.Leave();
  EXPECT_TRUE(mutex.IsHeldByThisThread());  // still held once
  mutex.Leave();
  EXPECT_FALSE(mutex.IsHeldByThisThread());
}

// A waiter gets the mutex once the holder leaves, both when the holder is quick (the waiter
// spins) and when it keeps it well beyond the spin (the waiter sleeps).
TEST(WDL_Mutex, AWaiterEntersWhenTheHolderLeaves) {
  for (const auto hold : {std::chrono::microseconds(5), WDL_Mutex::kSpin * 20}) {
    WDL_Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> entered{false};
    std::thread holder([&] {
      WDL_MutexLock lock(&mutex);
      held = true;
      std::this_thread::sleep_for(hold);
      EXPECT_FALSE(entered.load());
    });
    while (!held.load()) std::this_thread::yield();
    mutex.Enter();
    entered = true;
    EXPECT_TRUE(mutex.IsHeldByThisThread());
    mutex.Leave();
    holder.join();
  }
}

}  // namespace
