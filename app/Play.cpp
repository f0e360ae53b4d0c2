/*
 * Feeds whole signals to the effect block by block and shows how far a run has come. Play reports
 * the fraction done through a plain function, which ProgressBar::Callback supplies, so neither
 * depends on the other. The bar redraws one terminal line in place and remembers the percentage
 * last drawn.
 */
#include "app/Play.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace app {

bool SelectEditorSize(AcfEffect& effect, const std::string& size, std::string* error) {
  const auto* name = std::find(kEditorSizeNames.begin(), kEditorSizeNames.end(), size);
  // The position in the name table is the index the effect expects; for an unknown name it is past
  // the end and SetEditorSize is not called.
  const int index = static_cast<int>(name - kEditorSizeNames.begin());
  if (name == kEditorSizeNames.end() || effect.SetEditorSize(index) != ACF_OK) {
    *error = "--size: the effect's editor has no size \"" + size + "\"";
    return false;
  }
  return true;
}

// The first channel sets the length, so the other channels and the side-chain must be at least as
// long, and blockSize must be above 0 for the loop to advance. An empty main renders nothing and
// succeeds.
bool Play(AcfEffect& effect, const Channels& main, const std::vector<float>* sideChain,
          int blockSize, Channels* outputs, const std::function<void(double)>& progress,
          std::string* error) {
  const int numInputs = static_cast<int>(main.size());
  const int frames = main.empty() ? 0 : static_cast<int>(main[0].size());
  // Without outputs to keep, each block renders into the same scratch block.
  Channels scratch;
  if (outputs)
    outputs->assign(main.size(), std::vector<float>(static_cast<size_t>(frames)));
  else
    scratch.assign(main.size(), std::vector<float>(static_cast<size_t>(blockSize)));
  for (int offset = 0; offset < frames; offset += blockSize) {
    // The last block may be shorter: 1000 frames at 512 give blocks of 512 and 488.
    const int n = std::min(blockSize, frames - offset);
    const float* in[2] = {};
    float* out[2] = {};
    for (int c = 0; c < numInputs && c < 2; ++c) {
      const auto channel = static_cast<size_t>(c);
      in[c] = main[channel].data() + offset;
      out[c] = outputs ? (*outputs)[channel].data() + offset : scratch[channel].data();
    }
    if (effect.Render(in, numInputs, sideChain ? sideChain->data() + offset : nullptr, out,
                      numInputs, n, true) != ACF_OK) {
      *error = "render failed at frame " + std::to_string(offset);
      return false;
    }
    if (progress) progress(static_cast<double>(offset + n) / frames);
  }
  return true;
}

ProgressBar::ProgressBar(const std::string& label_, double seconds, double minSeconds)
    : label(label_), shown(seconds > minSeconds && isatty(STDERR_FILENO)) {}

void ProgressBar::Update(double fraction) {
  if (!shown) return;
  const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
  // Redraws only when the whole percentage changes, however small the blocks are.
  if (percent == drawn) return;
  drawn = percent;
  constexpr int kWidth = 30;
  // At 50 percent, 15 of the 30 marks are printed and the empty string is padded to the other 15.
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label.c_str(), filled,
               "##############################", kWidth - filled, "", percent);
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (!shown || drawn < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // Makes a second call, such as the destructor's, do nothing.
  drawn = -1;
}

// A hidden bar gives an empty function, which Play skips. Otherwise the function holds this, so
// the bar must outlive it.
std::function<void(double)> ProgressBar::Callback() {
  if (!shown) return {};
  return [this](double fraction) { Update(fraction); };
}

}  // namespace app
