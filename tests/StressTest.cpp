// Ten seconds of a session's threads at once: the audio thread renders blocks of random sizes
// at about real-time pace, the editor's thread composes at 25 frames per second and clicks the
// size buttons, a host thread restores random states and changes host parameters, and a reader
// takes the effect's mutex and sleeps inside it (as a descheduled thread would) before reading
// a curve. A watchdog counts every stall of a thread longer than a second. At the end every
// output sample equals its input, the audio thread never waited for the mutex, exactly one size
// is selected and the editor has that size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/EditorLayout.h"
#include "editor/IGUIResizeButtonControl2.h"
#include "effect/Duoscope.h"
#include "framework/gui/IGraphicsLinux.h"
#include "framework/plugin/AcfInterface.h"
#include "tests/EditorTestEffect.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(10);
// The thread sanitizer makes a composition of the editor ten times slower (over 300 ms here):
// there a stall is what lasts five seconds.
#if defined(DUOSCOPE_TSAN)
constexpr auto kStall = std::chrono::seconds(5);
#else
constexpr auto kStall = std::chrono::seconds(1);
#endif
constexpr int kRate = 48000;
constexpr int kMaxBlock = 1024;

// The last time a thread finished a step of its loop, for the watchdog, and its longest step
// (only the thread itself beats).
struct Heartbeat {
  std::atomic<Clock::rep> at{Clock::now().time_since_epoch().count()};
  std::atomic<Clock::rep> longest{0};
  void Beat() {
    const Clock::rep now = Clock::now().time_since_epoch().count();
    longest.store(std::max(longest.load(), now - at.load()));
    at.store(now);
  }
  Clock::duration Since() const {
    return Clock::now().time_since_epoch() - Clock::duration(at.load());
  }
  long LongestMs() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(longest.load()))
            .count());
  }
};
constexpr const char* kThreadNames[] = {"audio", "editor", "host", "reader"};

TEST(Stress, TenSecondsOfAudioEditorAndHostThreads) {
  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(1));
  fx.DeclareHostParameters();
  fx.SetHostSampleRate(kRate);
  auto* surface = static_cast<IGraphicsLinux*>(fx.GetGUI());
  // The first composition makes the GL context and loads the pictures and fonts, once per
  // editor (most of a second under the address sanitizer): done before the clock starts.
  surface->OnTimer();
  ASSERT_TRUE(surface->ComposeOffscreen());

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0}, frames{0}, compositions{0}, restores{0}, paramChanges{0};
  std::atomic<long> mismatches{0}, stalls{0};
  std::atomic<long> reads{0}, audioWaits{-1};
  std::array<Heartbeat, 4> hearts;  // audio, editor, host, reader

  std::thread audio([&] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::uniform_int_distribution<int> blockSize(1, kMaxBlock);
    std::vector<float> left(kRate), right(kRate), sc(kRate), outL(kMaxBlock), outR(kMaxBlock);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = noise(rng);
      right[i] = noise(rng);
      sc[i] = noise(rng);
    }
    const auto start = Clock::now();
    long rendered = 0;
    size_t offset = 0;
    while (!done.load()) {
      const int n = blockSize(rng);
      if (offset + static_cast<size_t>(n) > left.size()) offset = 0;
      editortest::RenderStereo(fx, left, right, sc, offset, n, outL, outR);
      for (int i = 0; i < n; ++i) {
        const size_t at = offset + static_cast<size_t>(i);
        if (outL[static_cast<size_t>(i)] != left[at] || outR[static_cast<size_t>(i)] != right[at])
          mismatches.fetch_add(1);
      }
      offset += static_cast<size_t>(n);
      rendered += n;
      blocks.fetch_add(1);
      frames.fetch_add(n);
      hearts[0].Beat();
      std::this_thread::sleep_until(start + std::chrono::microseconds(rendered * 1000000 / kRate));
    }
    audioWaits = WDL_Mutex::BlockedEntersOnThisThread();
  });

  std::thread reader([&] {
    std::mt19937 rng(5);
    std::vector<double> xs(256), ys(256);
    while (!done.load()) {
      {
        WDL_MutexLock lock(&fx.GetMutex());
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15000));
      }
      AcfCurveInfo info{};
      fx.GetDisplayCurve(static_cast<int>(rng() % 4), &info, xs.data(), ys.data(), 256);
      reads.fetch_add(1);
      hearts[3].Beat();
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 10));
    }
  });

  std::thread host([&] {
    std::mt19937 rng(7);
    const char* ids[] = {ACF_MASTER_BYPASS_ID, "3", "4", "5"};
    std::vector<uint8_t> state(64);
    while (!done.load()) {
      if (rng() % 2 == 0) {
        // Any bytes of any length restore; most often a state that selects a size.
        const size_t length = rng() % state.size();
        for (uint8_t& b : state) b = static_cast<uint8_t>(rng());
        if (rng() % 2 == 0) {
          const int selected = static_cast<int>(rng() % 3);
          const double values[] = {0.0, 0.0, selected == 0 ? 1.0 : 0.0, selected == 1 ? 1.0 : 0.0,
                                   selected == 2 ? 1.0 : 0.0};
          fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), values, sizeof(values));
        } else {
          fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), state.data(),
                      static_cast<uint32_t>(length));
        }
        restores.fetch_add(1);
      } else {
        fx.SetHostParamNormalized(ids[rng() % 4], (rng() % 3) / 2.0);
        paramChanges.fetch_add(1);
      }
      hearts[2].Beat();
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5));
    }
    // The session ends on a state that selects a size (a state of arbitrary bytes may select
    // none, and then the sizes stay as restored), with the bypass off.
    const int selected = static_cast<int>(rng() % 3);
    const double last[] = {0.0, 0.0, selected == 0 ? 1.0 : 0.0, selected == 1 ? 1.0 : 0.0,
                           selected == 2 ? 1.0 : 0.0};
    fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), last, sizeof(last));
    fx.SetHostParamNormalized(ACF_MASTER_BYPASS_ID, 0.0);
  });

  std::thread watchdog([&] {
    std::array<bool, 4> stalled{};
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (size_t t = 0; t < hearts.size(); ++t) {
        const bool now = hearts[t].Since() > kStall;
        if (now && !stalled[t]) stalls.fetch_add(1);
        stalled[t] = now;
      }
    }
  });

  // The editor's thread: timer, composition, and a click on a size button now and then.
  std::mt19937 rng(13);
  const auto start = Clock::now();
  for (long k = 1; Clock::now() - start < kRun; ++k) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
    surface->OnTimer();
    if (surface->ComposeOffscreen()) compositions.fetch_add(1);
    if (k % 5 == 0)
      if (IGUIResizeButtonControl2* button = editortest::SizeButton(*surface, rng() % 3))
        editortest::Click(*surface, *button);
    hearts[1].Beat();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  audio.join();
  host.join();
  reader.join();
  watchdog.join();

  surface->OnTimer();
  const int selected = editortest::SelectedSize(fx);
  ASSERT_GE(selected, 0) << "exactly one size selected";
  EXPECT_EQ(surface->Width(), editor::kSizes[static_cast<size_t>(selected)].width);
  EXPECT_EQ(surface->Height(), editor::kSizes[static_cast<size_t>(selected)].height);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(audioWaits.load(), 0) << "the audio thread waited for the effect's mutex";
  EXPECT_GT(fx.DeferredRenderCount(), 0u);
  EXPECT_GT(reads.load(), 100);
  std::string longest;
  for (size_t t = 0; t < hearts.size(); ++t)
    longest += std::string(t ? ", " : "") + kThreadNames[t] + " " +
               std::to_string(hearts[t].LongestMs()) + " ms";
  EXPECT_EQ(stalls.load(), 0) << "longest steps: " << longest;
  EXPECT_GT(blocks.load(), 100);
  EXPECT_GT(restores.load(), 100);
  EXPECT_GT(paramChanges.load(), 100);

  const std::string summary =
      std::to_string(seconds) + " s, " + std::to_string(blocks.load()) + " blocks (" +
      std::to_string(frames.load()) + " frames), " + std::to_string(compositions.load()) +
      " compositions, " + std::to_string(restores.load()) + " restores, " +
      std::to_string(paramChanges.load()) + " parameter changes, " + std::to_string(reads.load()) +
      " reads, " + std::to_string(fx.DeferredRenderCount()) + " deferred renders, " +
      std::to_string(stalls.load()) + " stalls, " + std::to_string(mismatches.load()) +
      " mismatched samples; longest steps: " + longest;
  std::printf("stress: %s\n", summary.c_str());
  RecordProperty("summary", summary);
  surface->DiscardGL();
}

}  // namespace
