// Out of memory at every allocation of an instance's life, one after another: no exception
// crosses the module's interface, nothing leaks, the audio still passes through, and an effect
// that could not be made is reported as none.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/heap/HeapCalls.h"
#include "tests/host/HostHarness.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 4;
constexpr int kFrames = kBlock * kBlocks;

// Everything one life of an instance needs, allocated before the failures start.
struct Fixture {
  host::Signal main{host::Noise(kFrames, 1u), host::Noise(kFrames, 2u)};
  host::Channel sideChain = host::Noise(kFrames, 3u);
  host::Signal outputs = host::Signal(2, host::Channel(kFrames, 0.0f));
  std::array<uint8_t, 256> chunk{};
  std::array<char, 64> text{};
};

struct Outcome {
  bool made = false;
  bool passedThrough = true;
  // A return code that is neither success nor one of the interface's errors.
  bool strangeCode = false;
};

bool KnownCode(int32_t rc) {
  return rc == ACF_OK || rc == ACF_ERR_INVALID_ARG || rc == ACF_ERR_UNKNOWN_ID ||
         rc == ACF_ERR_BUFFER_TOO_SMALL || rc == ACF_ERR_NO_INSTANCE || rc == ACF_ERR_INTERNAL;
}

// Creation, a sample-rate change, rendering, the state chunk and the host parameters, through
// the raw table: the test itself allocates nothing here.
Outcome Life(const AcfEffectInterface& table, Fixture& f) {
  Outcome outcome;
  AcfInstance* instance = table.create();
  outcome.made = instance != nullptr;
  if (!instance) return outcome;
  const auto note = [&outcome](int32_t rc) { outcome.strangeCode |= !KnownCode(rc); };

  note(table.setSampleRate(instance, 48000.0));
  for (int b = 0; b < kBlocks; ++b) {
    const float* in[2] = {f.main[0].data() + b * kBlock, f.main[1].data() + b * kBlock};
    float* out[2] = {f.outputs[0].data() + b * kBlock, f.outputs[1].data() + b * kBlock};
    const AcfRenderContext context =
        AcfMakeRenderContext(in, 2, f.sideChain.data() + b * kBlock, out, 2, kBlock, 1);
    note(table.render(instance, &context));
  }
  for (int c = 0; c < 2; ++c)
    outcome.passedThrough &= std::memcmp(f.outputs[c].data(), f.main[c].data(),
                                         sizeof(float) * static_cast<size_t>(kFrames)) == 0;

  uint32_t size = 0;
  note(table.getChunkSize(instance, host::ChunkId(), &size));
  const int32_t got = table.getChunk(instance, host::ChunkId(), f.chunk.data(),
                                     static_cast<uint32_t>(f.chunk.size()));
  note(got);
  if (got == ACF_OK) {
    note(table.setChunk(instance, host::ChunkId(), f.chunk.data(), size));
    int32_t equal = 0;
    note(table.compareChunk(instance, host::ChunkId(), f.chunk.data(), size, &equal));
  }

  const int32_t count = table.getParameterCount(instance);
  AcfParameterInfo info{};
  for (int32_t i = 0; i < count; ++i) note(table.getParameterInfo(instance, i, &info));
  note(table.setParameterNormalized(instance, ACF_MASTER_BYPASS_ID, 1.0));
  note(table.setParameterNormalized(instance, ACF_MASTER_BYPASS_ID, 0.0));
  double value = 0.0;
  note(table.getParameterNormalized(instance, ACF_MASTER_BYPASS_ID, &value));
  note(table.getParameterText(instance, ACF_MASTER_BYPASS_ID, 1.0, f.text.data(),
                              static_cast<int32_t>(f.text.size())));
  table.destroy(instance);
  return outcome;
}

TEST(InterfaceFailure, EveryAllocationMayFail) {
  if (!heap::FailScope::Available()) GTEST_SKIP() << "the sanitizer keeps its own allocator";
  for (const uint32_t id : {host::MonoId(), host::StereoId()}) {
    SCOPED_TRACE(id == host::MonoId() ? "mono" : "stereo");
    const AcfEffectInterface* table = host::TestModule().Factory(id);
    ASSERT_NE(table, nullptr);
    Fixture fixture;
    // One whole life first: what a process sets up once (transform plans, caches) is in place.
    ASSERT_TRUE(Life(*table, fixture).made);

    long lives = 0;
    long notMade = 0;
    for (long after = 0;; ++after) {
      heap::FailScope failing(after);
      const Outcome outcome = Life(*table, fixture);
      failing.Stop();
      ++lives;
      notMade += outcome.made ? 0 : 1;
      ASSERT_EQ(failing.Outstanding(), 0) << "leak when allocation " << after << " fails";
      ASSERT_TRUE(outcome.passedThrough) << "allocation " << after;
      ASSERT_FALSE(outcome.strangeCode) << "allocation " << after;
      // A life without a failed allocation: every later one is the same.
      if (failing.Failures() == 0) {
        EXPECT_TRUE(outcome.made);
        break;
      }
    }
    EXPECT_GT(notMade, 0);
    RecordProperty(id == host::MonoId() ? "monoLives" : "stereoLives", std::to_string(lives));
    EXPECT_TRUE(host::TestModule().CanUnloadNow());
  }
}

}  // namespace
