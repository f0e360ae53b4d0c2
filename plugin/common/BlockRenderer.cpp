#include "plugin/common/BlockRenderer.h"

#include <algorithm>

namespace bridge {

void BlockRenderer::Reserve(int64_t maxFrames) {
  silence.assign(static_cast<size_t>(std::clamp<int64_t>(maxFrames, 1, kMaxSilenceFrames)), 0.0f);
}

void BlockRenderer::Start() {
  playing = true;
  effectStopped = false;
  restartPending = false;
}

void BlockRenderer::SetPlaying(bool nowPlaying) {
  if (nowPlaying == playing) return;
  if (nowPlaying) restartPending = true;
  playing = nowPlaying;
}

void BlockRenderer::Render(const Block& block, int64_t begin, int64_t end) {
  if (begin >= end) return;
  int64_t at = begin;
  if (restartPending && playing) {
    if (!effectStopped) {
      RenderFrames(block, at, 1, false);
      ++at;
    }
    restartPending = false;
  }
  if (at < end) RenderFrames(block, at, end - at, playing);
  effectStopped = !playing;
}

// A side-chain the host leaves out plays silence, as an unconnected input does: the effect
// analyses only while it has a side-chain. A block longer than the silence reserved is rendered
// in pieces of its length.
void BlockRenderer::RenderFrames(const Block& block, int64_t offset, int64_t frames,
                                 bool transportPlaying) {
  const bool silent = !block.sideChain && !silence.empty();
  const int64_t piece = silent ? static_cast<int64_t>(silence.size()) : frames;
  for (int64_t at = offset; at < offset + frames; at += piece) {
    const int64_t n = std::min(piece, offset + frames - at);
    const float* in[kMaxMain] = {};
    float* out[kMaxMain] = {};
    for (int32_t c = 0; c < block.numInputs; ++c)
      in[c] = block.inputs[c] ? block.inputs[c] + at : nullptr;
    for (int32_t c = 0; c < block.numOutputs; ++c)
      out[c] = block.outputs[c] ? block.outputs[c] + at : nullptr;
    const float* side = block.sideChain ? block.sideChain + at : silent ? silence.data() : nullptr;
    const AcfRenderContext context =
        AcfMakeRenderContext(in, block.numInputs, side, out, block.numOutputs,
                             static_cast<int32_t>(n), transportPlaying ? 1 : 0);
    effect.render(instance, &context);
  }
}

}  // namespace bridge
