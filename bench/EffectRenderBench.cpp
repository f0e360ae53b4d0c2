// Cost of the whole effect as a host sees it: one second of 48 kHz stereo audio with a
// side-chain, rendered in host blocks, analysis and curve hand-off included.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "effect/Duoscope.h"

namespace {

constexpr int kSampleRate = 48000;

void BM_EffectRender(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  effect::Duoscope fx;
  fx.SelectChannelConfig(1);
  fx.SetHostSampleRate(kSampleRate);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> left(kSampleRate), right(kSampleRate), sc(kSampleRate);
  for (int i = 0; i < kSampleRate; ++i) {
    left[static_cast<size_t>(i)] = dist(rng);
    right[static_cast<size_t>(i)] = dist(rng);
    sc[static_cast<size_t>(i)] = dist(rng);
  }
  std::vector<float> outL(kSampleRate), outR(kSampleRate);
  for (auto _ : state) {
    for (int offset = 0; offset + block <= kSampleRate; offset += block) {
      const float* in[2] = {left.data() + offset, right.data() + offset};
      float* out[2] = {outL.data() + offset, outR.data() + offset};
      AcfRenderContext context{};
      context.inputs = in;
      context.outputs = out;
      context.sideChain = sc.data() + offset;
      context.numInputs = 2;
      context.numOutputs = 2;
      context.numFrames = block;
      context.transportPlaying = 1;
      fx.RenderAudio(context);
    }
    benchmark::DoNotOptimize(outL.data());
  }
  state.SetLabel("per second of audio");
}

BENCHMARK(BM_EffectRender)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
