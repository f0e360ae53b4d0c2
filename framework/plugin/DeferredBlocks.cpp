/*
 * Packs the connected inputs of each kept render end to end in one preallocated sample store, with
 * a parallel list of blocks that records where each starts. Keep works out which channels are
 * connected and whether they fit before it copies anything. Clear only rewinds the counters, so
 * whoever reads the blocks must call it when done, or they stay and would be read again.
 */
#include "framework/plugin/DeferredBlocks.h"

#include <algorithm>
#include <cstring>

DeferredBlocks::DeferredBlocks()
    : samples(static_cast<size_t>(kMaxFrames) * (kMaxMain + 1)),
      blocks(static_cast<size_t>(kMaxBlocks)) {}

bool DeferredBlocks::Keep(const AcfRenderContext& context, int numMain, bool sideChain,
                          int numOutputs, uint64_t rateGeneration) {
  // A new rate restarted the analysis: what was kept before it is not analysed at all.
  if (numBlocks > 0 && generation != rateGeneration) Clear();
  generation = rateGeneration;
  const bool wasOverflowed = overflowed;
  Block block;
  block.frames = std::max(context.numFrames, 0);
  block.numInputs = numMain;
  block.numOutputs = numOutputs;
  block.transportPlaying = context.transportPlaying != 0;
  int channels = 0;
  for (int c = 0; c < numMain && c < kMaxMain; ++c) {
    block.hasInput[c] = context.inputs != nullptr && context.inputs[c] != nullptr;
    channels += block.hasInput[c] ? 1 : 0;
  }
  block.hasSideChain = sideChain && context.sideChain != nullptr;
  channels += block.hasSideChain ? 1 : 0;
  for (int c = 0; c < numOutputs && c < kMaxOutputs; ++c)
    block.hasOutput[c] = context.outputs != nullptr && context.outputs[c] != nullptr;

  // Unconnected channels take no room: 512 frames with one main input and the side-chain need 1024
  // samples.
  const size_t needed = static_cast<size_t>(channels) * static_cast<size_t>(block.frames);
  if (needed > samples.size()) {
    Clear();
    overflowed = true;
    return !wasOverflowed;
  }
  // After the drop, this block goes to the start of the emptied store, so the newest audio is the
  // part that survives.
  if (used + needed > samples.size() || numBlocks == kMaxBlocks) {
    Clear();
    overflowed = true;
  }
  block.start = used;
  float* out = samples.data() + used;
  const size_t bytes = sizeof(float) * static_cast<size_t>(block.frames);
  for (int c = 0; c < numMain && c < kMaxMain; ++c) {
    if (!block.hasInput[c]) continue;
    std::memcpy(out, context.inputs[c], bytes);
    out += block.frames;
  }
  if (block.hasSideChain) std::memcpy(out, context.sideChain, bytes);
  used += needed;
  blocks[static_cast<size_t>(numBlocks++)] = block;
  return overflowed && !wasOverflowed;
}

void DeferredBlocks::Clear() {
  numBlocks = 0;
  used = 0;
  overflowed = false;
}
