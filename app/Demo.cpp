#include "app/Demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace app {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kSeconds = 4;
constexpr int kBlock = 512;

}  // namespace

int RunDemo(const AcfModule& module) {
  const AcfPluginDescription& plugin = module.Plugin();
  const AcfComponentDescription* stereo = module.ComponentForInputs(2);
  if (!stereo) {
    std::fprintf(stderr, "duoscope: %s has no stereo configuration\n", module.Path().c_str());
    return 1;
  }
  AcfEffect effect(module, stereo->pluginId);
  if (!effect.Valid() || effect.SetSampleRate(kSampleRate) != ACF_OK) {
    std::fprintf(stderr, "duoscope: cannot create the effect\n");
    return 1;
  }

  // A mix (pink-ish noise plus a 1 kHz tone) against a reference that lacks the tone.
  const int frames = kSeconds * static_cast<int>(kSampleRate);
  std::vector<float> left(static_cast<size_t>(frames)), right(left.size()), sc(left.size());
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
  float lowL = 0.0f, lowR = 0.0f;
  for (size_t i = 0; i < left.size(); ++i) {
    lowL = 0.9f * lowL + 0.1f * noise(rng);
    lowR = 0.9f * lowR + 0.1f * noise(rng);
    const float tone =
        0.3f *
        static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kSampleRate));
    left[i] = lowL + tone;
    right[i] = lowR + tone;
    sc[i] = lowL;
  }

  std::vector<float> outL(left.size()), outR(left.size());
  for (int offset = 0; offset < frames; offset += kBlock) {
    const int n = std::min(kBlock, frames - offset);
    const float* in[2] = {left.data() + offset, right.data() + offset};
    float* out[2] = {outL.data() + offset, outR.data() + offset};
    if (effect.Render(in, 2, sc.data() + offset, out, 2, n, true) != ACF_OK) {
      std::fprintf(stderr, "duoscope: render failed at frame %d\n", offset);
      return 1;
    }
  }

  const bool equal = std::memcmp(outL.data(), left.data(), left.size() * sizeof(float)) == 0 &&
                     std::memcmp(outR.data(), right.data(), right.size() * sizeof(float)) == 0;
  std::printf("%s %u.%u.%u by %s (%s)\n", plugin.effectName, plugin.version >> 16,
              (plugin.version >> 8) & 0xff, plugin.version & 0xff, plugin.manufacturerName,
              module.Path().c_str());
  std::printf("played %d s of stereo audio at %.0f Hz with a side-chain, in blocks of %d frames\n",
              kSeconds, kSampleRate, kBlock);
  std::printf("output %s the input bit for bit (%d frames, 2 channels)\n",
              equal ? "equals" : "DIFFERS FROM", frames);

  // Where the mix differs most from its reference: the peak of the difference curve.
  AcfEffect::Display display;
  if (effect.GetDisplay(&display) && display.curves.size() == 4 && !display.curves[3].dB.empty()) {
    const auto& diff = display.curves[3];
    const size_t peak =
        static_cast<size_t>(std::max_element(diff.dB.begin(), diff.dB.end()) - diff.dB.begin());
    std::printf(
        "the \"diff\" curve peaks near %.0f Hz, %.1f dB above the reference "
        "(the tone the reference lacks)\n",
        diff.hz[peak], diff.dB[peak]);
  }
  return equal ? 0 : 1;
}

}  // namespace app
