/*
 * Loads the effect module once and drives instances of it block by block. Plug-in and chunk IDs
 * are read from the loaded module, so no copy of them can go stale here. Playing a signal cuts it
 * into blocks and hands each to a single-block render, and a result other than ACF_OK is recorded
 * as a test failure while the playing goes on.
 */
#include "tests/host/HostHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace host {

const AcfModule& TestModule() {
  static std::unique_ptr<AcfModule> module = [] {
    std::string error;
    const char* env = std::getenv("DUOSCOPE_MODULE");
    auto m = AcfModule::Load(env ? env : DUOSCOPE_MODULE_PATH, &error);
    if (!m) {
      ADD_FAILURE() << "cannot load the effect module: " << error;
      // Without a module there is no object to return a reference to, so the whole program ends
      // here.
      std::abort();
    }
    return m;
  }();
  return *module;
}

namespace {

uint32_t ConfigurationId(int channels) {
  const AcfComponentDescription* component = TestModule().ComponentForInputs(channels);
  if (!component) {
    ADD_FAILURE() << "the effect module registers no configuration of " << channels
                  << " main channels";
    std::abort();
  }
  return component->pluginId;
}

}  // namespace

uint32_t MonoId() {
  return ConfigurationId(1);
}

uint32_t StereoId() {
  return ConfigurationId(2);
}

uint32_t ChunkId() {
  return TestModule().Plugin().productId;
}

Channel Noise(int frames, uint32_t seed, float amplitude) {
  // The generator is seeded anew on each call, so equal arguments give equal samples.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  Channel c(static_cast<size_t>(frames));
  for (float& v : c) v = dist(rng);
  return c;
}

Channel Sine(int frames, double frequency, double sampleRate, float amplitude) {
  Channel c(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    c[static_cast<size_t>(i)] =
        amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / sampleRate));
  return c;
}

HostEffect::HostEffect(uint32_t pluginId, double sampleRate)
    : effect(std::make_unique<AcfEffect>(TestModule(), pluginId)) {
  EXPECT_TRUE(effect->Valid());
  EXPECT_EQ(effect->SetSampleRate(sampleRate), ACF_OK);
}

void HostEffect::SetBypass(bool on) {
  EXPECT_EQ(effect->SetParameter(ACF_MASTER_BYPASS_ID, on ? 1.0 : 0.0), ACF_OK);
}

int32_t HostEffect::RenderBlock(const Signal& main, const Channel* sideChain, int offset,
                                int frames, Signal* outputs, bool playing) {
  // Only pointers are collected, each advanced by offset, so every channel must hold at least
  // offset + frames samples.
  std::vector<const float*> in;
  for (const auto& c : main) in.push_back(c.data() + offset);
  std::vector<float*> out;
  if (outputs)
    for (auto& c : *outputs) out.push_back(c.data() + offset);
  return effect->Render(
      in.data(), static_cast<int>(in.size()), sideChain ? sideChain->data() + offset : nullptr,
      out.empty() ? nullptr : out.data(), static_cast<int>(out.size()), frames, playing);
}

Signal HostEffect::Play(const Signal& main, const Channel& sideChain, const PlayOptions& options) {
  const int frames = main.empty() ? 0 : static_cast<int>(main[0].size());
  Signal outputs(static_cast<size_t>(NumOutputs()),
                 Channel(static_cast<size_t>(frames), kUntouched));
  // In-place rendering overwrites its input, so it works on a copy and the caller's signal
  // survives.
  Signal inPlace = main;
  for (int offset = 0; offset < frames; offset += options.blockSize) {
    // The last block may be shorter: 1000 frames in blocks of 512 give 512 and then 488.
    const int n = std::min(options.blockSize, frames - offset);
    const Channel* sc = sideChain.empty() ? nullptr : &sideChain;
    int32_t rc;
    if (options.inPlace) {
      rc = RenderBlock(inPlace, sc, offset, n, &inPlace, options.playing);
    } else {
      Signal empty;
      rc = RenderBlock(main, sc, offset, n, options.connectOutputs ? &outputs : &empty,
                       options.playing);
    }
    EXPECT_EQ(rc, ACF_OK);
  }
  if (options.inPlace) {
    // The in-place buffers number one per input; this makes the result one per output, like the
    // other path.
    inPlace.resize(static_cast<size_t>(NumOutputs()));
    return inPlace;
  }
  return outputs;
}

}  // namespace host
