// Once a stream runs, the effect's render path allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "effect/Duoscope.h"
#include "tests/host/HostHarness.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Stream {
  int channels;
  bool sideChain;
  int block;
};

TEST(AudioPathAllocation, RenderAllocatesNothingAfterWarmUp) {
  const Stream streams[] = {{1, true, 64}, {2, true, 512}, {2, false, 4096}, {1, false, 1000},
                            {2, true, 4096}};
  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(1));
  fx.SetHostSampleRate(48000.0);
  const host::Channel noise = host::Noise(4096, 1u, 0.5f);
  std::vector<float> out0(4096), out1(4096);
  const float* in[2] = {noise.data(), noise.data()};
  float* out[2] = {out0.data(), out1.data()};

  auto render = [&](const Stream& s, int blocks, bool playing) {
    AcfRenderContext context{};
    context.inputs = in;
    context.outputs = out;
    context.sideChain = s.sideChain ? noise.data() : nullptr;
    context.numInputs = s.channels;
    context.numOutputs = s.channels;
    context.numFrames = s.block;
    context.transportPlaying = playing ? 1 : 0;
    for (int b = 0; b < blocks; ++b) fx.RenderAudio(context);
  };

  // Warm-up: every shape of stream once, long enough for several frames.
  for (const Stream& s : streams) render(s, 40, true);
  allocations = 0;
  counting = true;
  for (const Stream& s : streams) {
    render(s, 40, true);
    render(s, 2, false);  // a transport stop and start resets the analysis on the audio thread
    render(s, 2, true);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
