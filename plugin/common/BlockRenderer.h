// The audio side the CLAP and VST3 bridges share: a block's frames rendered through the
// effect's table, a transport start turned into one stopped frame so that the analysis starts
// anew, and silence for a side-chain the host leaves out. Audio thread, but for Reserve and
// Start (the host's set-up and activation).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/plugin/AcfInterface.h"

namespace bridge {

class BlockRenderer {
 public:
  static constexpr int kMaxMain = 2;  // main input or output channels, at most
  // The longest silence reserved for a missing side-chain; longer blocks take it in pieces.
  static constexpr int64_t kMaxSilenceFrames = 65536;

  // A block's channels as the host hands them, each at the block's first frame; null where the
  // host gives none.
  struct Block {
    const float* inputs[kMaxMain] = {};
    float* outputs[kMaxMain] = {};
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    const float* sideChain = nullptr;
  };

  explicit BlockRenderer(const AcfEffectInterface& effectTable) : effect(effectTable) {}
  // The instance the frames are rendered through, once it is made.
  void SetInstance(AcfInstance* effectInstance) { instance = effectInstance; }

  // Silence for blocks of up to maxFrames, within [1, kMaxSilenceFrames]. Allocates.
  void Reserve(int64_t maxFrames);
  // A fresh start of the stream: the transport is unknown again, taken as playing.
  void Start();
  // The transport as the host tells it; a start makes the next playing frames begin with a
  // stopped one when the effect has seen none.
  void SetPlaying(bool nowPlaying);
  bool Playing() const { return playing; }
  // The analysis starts anew at the next playing frame, as at a transport start.
  void Restart() { restartPending = true; }

  // Frames [begin, end) of the block.
  void Render(const Block& block, int64_t begin, int64_t end);

 private:
  void RenderFrames(const Block& block, int64_t at, int64_t frames, bool transportPlaying);

  const AcfEffectInterface& effect;
  AcfInstance* instance = nullptr;
  std::vector<float> silence;
  // The transport as the host last told it, and whether the effect's last frame was rendered
  // stopped.
  bool playing = true;
  bool effectStopped = false;
  bool restartPending = false;
};

}  // namespace bridge
