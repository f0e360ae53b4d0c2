// Test host: loads the built effect module with dlopen and plays host through the component
// interface alone: instances per configuration, block-wise rendering of whole signals, state
// chunks and parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/AcfHost.h"

namespace host {

using Channel = std::vector<float>;
using Signal = std::vector<Channel>;

// The module under test, loaded once per test program.
const AcfModule& TestModule();

// The IDs the module registers: its mono and its stereo configuration, and its state chunk.
uint32_t MonoId();
uint32_t StereoId();
uint32_t ChunkId();

// Deterministic test signals.
Channel Noise(int frames, uint32_t seed, float amplitude = 0.5f);
Channel Sine(int frames, double frequency, double sampleRate, float amplitude = 0.5f);

// Value the harness writes into output buffers before each render, to see what was written.
constexpr float kUntouched = -12345.0f;

struct PlayOptions {
  int blockSize = 512;
  bool connectOutputs = true;  // false: the host passes no output channel
  bool playing = true;         // transport state for every block
  bool inPlace = false;        // the host hands the input buffers as outputs
};

// One effect instance driven like a host drives it.
class HostEffect {
 public:
  explicit HostEffect(uint32_t pluginId, double sampleRate = 44100.0);

  AcfEffect& Effect() { return *effect; }
  int NumInputs() const { return effect->Component().numInputs; }
  int NumOutputs() const { return effect->Component().numOutputs; }

  // Renders main (one channel per input) and an optional side-chain (empty: none connected)
  // block by block, returning every output channel. Outputs not written keep kUntouched.
  Signal Play(const Signal& main, const Channel& sideChain, const PlayOptions& options);
  // Renders one block of the given channels into outputs (which the caller fills first).
  int32_t RenderBlock(const Signal& main, const Channel* sideChain, int offset, int frames,
                      Signal* outputs, bool playing);

  void SetBypass(bool on);

 private:
  std::unique_ptr<AcfEffect> effect;
};

}  // namespace host
