// What the CLAP and VST3 test hosts share: test signals, their bitwise comparison, the effect's
// state chunk as it is laid out, and reads through a plug-in's AcfInstanceAccess.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "framework/plugin/AcfInterface.h"
#include "plugin/common/AcfInstanceAccess.h"

namespace plugintest {

using Channel = std::vector<float>;

inline Channel Noise(size_t frames, uint32_t seed, float amplitude) {
  Channel c(frames);
  for (float& v : c) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
  }
  return c;
}

// Noise with the values a conversion on the way would change: signed zeros, subnormals, full
// scale and beyond.
inline Channel Awkward(size_t frames, uint32_t seed) {
  Channel c = Noise(frames, seed, 0.7f);
  const float special[] = {
      -0.0f, 1e-40f, -1e-42f, 1.0f, -1.0f, 3.5f, std::numeric_limits<float>::min()};
  for (size_t i = 0; i < frames; i += 37) c[i] = special[(i / 37) % std::size(special)];
  return c;
}

inline bool SameBits(const Channel& a, const Channel& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The chunk as the effect lays it out: the five values of the editor, then "DSET", version 1,
// four values, the settings' (each a little-endian double or word).
inline std::vector<uint8_t> ExpectedChunk(const std::vector<double>& five,
                                          const std::vector<double>& settings) {
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  for (double v : five) put(&v, 8);
  put("DSET", 4);
  const uint32_t words[2] = {1, 4};
  put(words, 8);
  for (double v : settings) put(&v, 8);
  return bytes;
}

// The effect's own chunk, through the host interface; a fatal failure when it cannot be had.
inline void ReadInterfaceChunk(const AcfInstanceAccess& access, std::vector<uint8_t>* chunk) {
  uint32_t size = 0;
  ASSERT_EQ(access.effect->getChunkSize(access.instance, ACF_FOURCC('c', 'x', 'c', 'u'), &size),
            ACF_OK);
  chunk->assign(size, 0);
  ASSERT_EQ(
      access.effect->getChunk(access.instance, ACF_FOURCC('c', 'x', 'c', 'u'), chunk->data(), size),
      ACF_OK);
}

// The level of the "sc signal" curve at the graph point nearest hz, through the effect's display.
inline double SideChainLevelAt(const AcfInstanceAccess& access, double hz) {
  const auto* display =
      static_cast<const AcfDisplayExtension*>(access.effect->getExtension(ACF_EXTENSION_DISPLAY));
  int32_t w = 0, h = 0, curves = 0;
  EXPECT_EQ(display->getDisplaySize(access.instance, &w, &h, &curves), ACF_OK);
  for (int32_t curve = 0; curve < curves; ++curve) {
    AcfCurveInfo info{};
    if (display->getDisplayCurve(access.instance, curve, &info, nullptr, nullptr, 0) != ACF_OK ||
        std::strcmp(info.name, "sc signal") != 0)
      continue;
    std::vector<double> freqs(static_cast<size_t>(info.numPoints));
    std::vector<double> levels(freqs.size());
    EXPECT_EQ(display->getDisplayPointValues(access.instance, curve, freqs.data(), levels.data(),
                                             info.numPoints),
              ACF_OK);
    size_t best = 0;
    for (size_t i = 0; i < freqs.size(); ++i)
      if (std::abs(std::log(freqs[i] / hz)) < std::abs(std::log(freqs[best] / hz))) best = i;
    return levels[best];
  }
  ADD_FAILURE() << "no \"sc signal\" curve";
  return 0.0;
}

}  // namespace plugintest
