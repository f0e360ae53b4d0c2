#include "app/Play.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

// The effect's state holds every parameter's value as a double in index order, and each size is
// the parameter of that name set to 1.
bool SelectEditorSize(AcfEffect& effect, uint32_t chunkId, const std::string& size,
                      std::string* error) {
  const std::pair<const char*, const char*> names[] = {
      {"small", "SmallGUI"}, {"medium", "MediumGUI"}, {"big", "BigGUI"}};
  std::vector<uint8_t> chunk = effect.GetChunk(chunkId);
  int found = 0;
  for (const AcfParameterInfo& info : effect.Parameters()) {
    for (const auto& [option, name] : names) {
      if (std::string(info.name) != name) continue;
      const size_t index = static_cast<size_t>(std::atoi(info.id)) - 1;
      if ((index + 1) * sizeof(double) > chunk.size()) continue;
      const double value = size == option ? 1.0 : 0.0;
      std::memcpy(chunk.data() + index * sizeof(double), &value, sizeof value);
      ++found;
    }
  }
  if (found != 3 || effect.SetChunk(chunkId, chunk) != ACF_OK) {
    *error = "--size: the effect's state holds no editor size";
    return false;
  }
  // The editor takes the size on its own thread: asking for its picture's size carries it out
  // now, so that the graph (and what is exported of it) has the chosen size from the start.
  if (const AcfEditorExtension* editor = effect.EditorExtension()) {
    int32_t w = 0, h = 0;
    editor->getEditorPicture(effect.Raw(), nullptr, 0, &w, &h);
  }
  return true;
}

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
  if (percent == drawn) return;
  drawn = percent;
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label.c_str(), filled,
               "##############################", kWidth - filled, "", percent);
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (!shown || drawn < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn = -1;
}

std::function<void(double)> ProgressBar::Callback() {
  if (!shown) return {};
  return [this](double fraction) { Update(fraction); };
}

}  // namespace app
