// The audio the analysis has not seen yet: render calls that found the effect's mutex taken
// keep their inputs here, in order and with their block boundaries, for the next call that
// gets the mutex to analyse. Audio thread only (the render calls of one instance never
// overlap); nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/plugin/AcfInterface.h"

class DeferredBlocks {
 public:
  static constexpr int kMaxMain = 2;
  static constexpr int kMaxOutputs = 2;
  // Half a second at the highest rate the effect takes, for two main inputs and the side-chain.
  static constexpr int kMaxFrames = 192000;
  static constexpr int kMaxBlocks = 16384;

  // One render call's worth: which buffers the host gave, where its samples are kept.
  struct Block {
    int frames = 0;
    int numInputs = 0;   // main inputs, as the render saw them
    int numOutputs = 0;  // outputs, as the render saw them
    bool transportPlaying = false;
    bool hasInput[kMaxMain] = {};
    bool hasSideChain = false;
    bool hasOutput[kMaxOutputs] = {};
    size_t start = 0;  // first kept sample: the main inputs given, then the side-chain
  };

  DeferredBlocks();

  // Keeps the inputs of a render of numMain main inputs (and the side-chain when sideChain)
  // and numOutputs outputs, rendered at rateGeneration (the count of sample rates set). Blocks kept
  // at another generation are dropped unseen first. A block that does not fit drops every block
  // kept so far (Overflowed() turns true); one longer than the whole store is dropped itself. True
  // when this call began an overflow.
  bool Keep(const AcfRenderContext& context, int numMain, bool sideChain, int numOutputs,
            uint64_t rateGeneration);

  int NumBlocks() const { return numBlocks; }
  const Block& At(int i) const { return blocks[static_cast<size_t>(i)]; }
  // Channel k of block i's kept inputs (0.. the main inputs given, then the side-chain).
  const float* Samples(const Block& block, int k) const {
    return samples.data() + block.start +
           static_cast<size_t>(k) * static_cast<size_t>(block.frames);
  }
  // Audio was dropped since the last Clear: the analysis must start anew.
  bool Overflowed() const { return overflowed; }
  // The sample-rate generation of the kept blocks.
  uint64_t Generation() const { return generation; }
  void Clear();

 private:
  std::vector<float> samples;
  std::vector<Block> blocks;
  int numBlocks = 0;
  size_t used = 0;
  bool overflowed = false;
  uint64_t generation = 0;
};
