// Parameters queued on the audio thread (the LV2 ports' path): the next call that holds the
// effect's mutex takes them on (a render, bypassed or not; a read of the values or of the
// state), a host-thread set or a state restore after them wins, and queueing neither waits for
// the mutex nor makes a heap call.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "effect/Duoscope.h"
#include "tests/heap/HeapCalls.h"

namespace {

constexpr int kBlock = 256;
using Values = std::array<int, analysis::kNumSettings>;

std::string IdOf(int setting) {
  return std::to_string(analysis::kSettings[static_cast<size_t>(setting)].paramIdx + 1);
}

double Normalized(int setting, int value) {
  return static_cast<double>(value) /
         (analysis::kSettings[static_cast<size_t>(setting)].numValues - 1);
}

class QueuedParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fx.SelectChannelConfig(1));
    fx.DeclareHostParameters();
    fx.SetHostSampleRate(48000.0);
  }

  void Render() {
    const float* inputs[2] = {silence.data(), silence.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    const AcfRenderContext context =
        AcfMakeRenderContext(inputs, 2, silence.data(), outputs, 2, kBlock, 1);
    fx.RenderAudio(context);
  }

  // What the analysis uses now, read without taking queued values on.
  Values Settings() { return analysis::SettingValues(fx.GetSettings()); }

  // The settings of the state a host saves now.
  Values Saved() {
    uint32_t size = 0;
    const auto id = static_cast<uint32_t>(fx.GetUniqueID());
    EXPECT_TRUE(fx.GetChunkSize(id, &size));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(fx.GetChunk(id, bytes.data(), size, nullptr));
    Values values{};
    EXPECT_EQ(size, 84u);
    if (size != 84u) return values;
    for (size_t k = 0; k < values.size(); ++k) {
      double v = 0.0;
      std::memcpy(&v, bytes.data() + 52 + 8 * k, sizeof(v));
      values[k] = static_cast<int>(v);
    }
    return values;
  }

  bool Queue(int setting, int value) {
    return fx.QueueHostParamNormalized(IdOf(setting).c_str(), Normalized(setting, value));
  }

  effect::Duoscope fx;
  std::vector<float> silence = std::vector<float>(kBlock, 0.0f);
  std::vector<float> out0 = std::vector<float>(kBlock), out1 = std::vector<float>(kBlock);
};

TEST_F(QueuedParameters, TheNextRenderTakesThemOn) {
  ASSERT_TRUE(Queue(analysis::kChannelSetting, 3));
  ASSERT_TRUE(Queue(analysis::kSmoothSetting, 2));
  EXPECT_EQ(Settings(), (Values{0, 0, 0, 0}));
  Render();
  EXPECT_EQ(Settings(), (Values{3, 2, 0, 0}));
  EXPECT_EQ(Saved(), (Values{3, 2, 0, 0}));
}

TEST_F(QueuedParameters, WaitWhileTheMutexIsHeldElsewhere) {
  {
    WDL_MutexLock lock(&fx.GetMutex());
    std::thread audio([&] {
      EXPECT_TRUE(Queue(analysis::kAverageSetting, 2));
      Render();
    });
    audio.join();
  }
  EXPECT_EQ(fx.DeferredRenderCount(), 1u);
  EXPECT_EQ(Settings(), (Values{0, 0, 0, 0}));
  Render();
  EXPECT_EQ(Settings(), (Values{0, 0, 0, 2}));
}

TEST_F(QueuedParameters, BypassedRendersTakeThemOnToo) {
  ASSERT_TRUE(fx.SetHostParamNormalized(ACF_MASTER_BYPASS_ID, 1.0));
  ASSERT_TRUE(Queue(analysis::kMatchSetting, 1));
  Render();
  EXPECT_EQ(Settings(), (Values{0, 0, 1, 0}));
}

TEST_F(QueuedParameters, ReadsOfTheValuesAndTheStateTakeThemOn) {
  ASSERT_TRUE(Queue(analysis::kSmoothSetting, 5));
  double value = -1.0;
  ASSERT_TRUE(fx.GetHostParamNormalized(IdOf(analysis::kSmoothSetting).c_str(), &value));
  EXPECT_EQ(value, 1.0);
  ASSERT_TRUE(Queue(analysis::kChannelSetting, 1));
  EXPECT_EQ(Saved(), (Values{1, 5, 0, 0}));
}

TEST_F(QueuedParameters, AHostSetOrAStateRestoreAfterThemWins) {
  ASSERT_TRUE(Queue(analysis::kChannelSetting, 3));
  ASSERT_TRUE(Queue(analysis::kSmoothSetting, 4));
  ASSERT_TRUE(fx.SetHostParamNormalized(IdOf(analysis::kChannelSetting).c_str(),
                                        Normalized(analysis::kChannelSetting, 1)));
  Render();
  EXPECT_EQ(Settings(), (Values{1, 4, 0, 0}));

  // A state of the five values alone restores the settings' defaults.
  ASSERT_TRUE(Queue(analysis::kAverageSetting, 1));
  const std::array<double, 5> five = {0, 0, 1, 0, 0};
  ASSERT_TRUE(fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), five.data(), sizeof(five)));
  Render();
  EXPECT_EQ(Settings(), (Values{0, 0, 0, 0}));
}

TEST_F(QueuedParameters, UnknownIdsAndNotANumberAreRefused) {
  EXPECT_FALSE(fx.QueueHostParamNormalized("99", 0.5));
  EXPECT_FALSE(fx.QueueHostParamNormalized(nullptr, 0.5));
  EXPECT_FALSE(fx.QueueHostParamNormalized(IdOf(0).c_str(), std::nan("")));
  Render();
  EXPECT_EQ(Settings(), (Values{0, 0, 0, 0}));
}

// The audio thread queueing and rendering while a host thread reads the values, saves and
// restores the state (the thread sanitizer's suite runs it); the last values queued win.
TEST_F(QueuedParameters, QueueingRacesHostThreadsSafely) {
  constexpr int kRounds = 400;
  std::atomic<bool> done{false};
  std::thread host([&] {
    const auto id = static_cast<uint32_t>(fx.GetUniqueID());
    for (int i = 0; !done.load(); ++i) {
      double value = 0.0;
      fx.GetHostParamNormalized(IdOf(i % analysis::kNumSettings).c_str(), &value);
      if (i % 16 == 0) {
        uint32_t size = 0;
        if (!fx.GetChunkSize(id, &size)) continue;
        std::vector<uint8_t> bytes(size);
        if (fx.GetChunk(id, bytes.data(), size, nullptr)) fx.SetChunk(id, bytes.data(), size);
      }
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    const int setting = i % analysis::kNumSettings;
    Queue(setting, i % analysis::kSettings[static_cast<size_t>(setting)].numValues);
    Render();
  }
  done.store(true);
  host.join();
  const Values last = {3, 4, 1, 2};
  for (int k = 0; k < analysis::kNumSettings; ++k) ASSERT_TRUE(Queue(k, last[k]));
  Render();
  EXPECT_EQ(Settings(), last);
}

TEST_F(QueuedParameters, QueueingMakesNoHeapCall) {
  if (!heap::CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  Render();
  WDL_MutexLock lock(&fx.GetMutex());
  long calls = -1;
  std::thread audio([&] {
    heap::CountScope scope;
    for (int i = 0; i < 40; ++i) {
      Queue(i % analysis::kNumSettings, 1);
      Render();
    }
    scope.Stop();
    calls = scope.Calls();
  });
  audio.join();
  EXPECT_EQ(calls, 0);
}

}  // namespace
