// The effect's render path makes no heap call, from the very first block a host renders after
// setting the sample rate: every call of the malloc family on the audio thread is counted, those
// of FFTW and libstdc++ included, across every configuration and block size, transport restarts,
// side-chain connects and disconnects and silent stretches, with the analysis settings at their
// defaults and with every one on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "effect/Duoscope.h"
#include "tests/heap/HeapCalls.h"
#include "tests/host/HostHarness.h"

namespace {

constexpr int kFrame = effect::Duoscope::kFftSize;
constexpr int kCurvePoints = 256;

// The analysis settings a stream runs with: the defaults, or every one on (channel mid,
// smoothing 1/3, level match) with the slow or the infinite averaging.
enum class Settings { kDefaults, kAllOnSlow, kAllOnInfinite };

struct Case {
  int config;  // SelectChannelConfig index: 0 mono (1 in, 1 out), 1 stereo (2 in, 2 out)
  bool sideChainFirst;
  int block;  // host block; the wrapper cuts blocks above 1024 into slices
  Settings settings = Settings::kDefaults;
};

std::string CaseName(const Case& c) {
  static const char* const kSettingsNames[] = {"", "_AllOnSlow", "_AllOnInfinite"};
  return std::string(c.config == 0 ? "Mono" : "Stereo") +
         (c.sideChainFirst ? "_SideChainFirst" : "_NoSideChainFirst") + "_Block" +
         std::to_string(c.block) + kSettingsNames[static_cast<int>(c.settings)];
}

void ApplySettings(effect::Duoscope& fx, Settings settings) {
  if (settings == Settings::kDefaults) return;
  const std::array<int, analysis::kNumSettings> values = {
      static_cast<int>(analysis::ChannelMode::kMid), static_cast<int>(analysis::Smoothing::kOct3),
      1,
      static_cast<int>(settings == Settings::kAllOnSlow ? analysis::Averaging::kSlow
                                                        : analysis::Averaging::kInfinite)};
  for (size_t i = 0; i < values.size(); ++i) {
    fx.GetParam(analysis::kSettings[i].paramIdx)->Set(values[i]);
    fx.ParameterChanged(analysis::kSettings[i].paramIdx);
  }
  ASSERT_EQ(analysis::SettingValues(fx.GetSettings()), values);
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << CaseName(c);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (int config : {0, 1})
    for (bool sideChainFirst : {true, false})
      for (int block : {1, 8, 32, 64, 512, 1000, 4096, 5000})
        for (Settings settings :
             {Settings::kDefaults, Settings::kAllOnSlow, Settings::kAllOnInfinite})
          cases.push_back({config, sideChainFirst, block, settings});
  return cases;
}

// A stretch of one stream, rendered block by block; a length of 0 means one block.
struct Segment {
  const char* what;
  int length;
  bool noise;  // false: zeros on every input
  bool playing;
};

// One stream: several frames, a transport stop and restart (which resets the analysis on the
// audio thread), several more frames, then silence.
constexpr std::array<Segment, 4> kStream = {{
    {"playing", 2 * kFrame, true, true},
    {"stopped", 0, true, false},
    {"restarted", 2 * kFrame, true, true},
    {"silence", kFrame, false, true},
}};

// Where the first heap call happened.
struct Place {
  int stream = -1;
  int segment = -1;
  int offset = -1;
};

class AudioPathAllocation : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!heap::CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  }
};

TEST_P(AudioPathAllocation, RenderMakesNoHeapCallFromTheFirstBlock) {
  const Case& c = GetParam();
  const int channels = c.config + 1;
  const int longest = std::max(2 * kFrame, c.block);
  const std::array<host::Channel, 2> noise = {host::Noise(longest, 1u), host::Noise(longest, 2u)};
  const host::Channel scNoise = host::Noise(longest, 3u);
  const host::Channel zeros(static_cast<size_t>(longest), 0.0f);
  std::array<host::Channel, 2> out = {host::Channel(static_cast<size_t>(longest)),
                                      host::Channel(static_cast<size_t>(longest))};
  // Three streams: the side-chain is connected in the first and last when sideChainFirst,
  // otherwise only in the middle one.
  const std::array<bool, 3> sideChain = {c.sideChainFirst, !c.sideChainFirst, c.sideChainFirst};

  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(c.config));
  ASSERT_EQ(fx.GetChannelConfig().nIn, channels);
  ASSERT_EQ(fx.GetChannelConfig().nOut, channels);
  fx.SetHostSampleRate(48000.0);
  ApplySettings(fx, c.settings);

  Place first;
  long renders = 0;
  heap::CountScope scope;
  for (int s = 0; s < static_cast<int>(sideChain.size()); s++) {
    for (int g = 0; g < static_cast<int>(kStream.size()); g++) {
      const Segment& segment = kStream[static_cast<size_t>(g)];
      const int length = segment.length > 0 ? segment.length : c.block;
      for (int offset = 0; offset < length; offset += c.block) {
        const int n = std::min(c.block, length - offset);
        const float* in[2] = {};
        float* outs[2] = {};
        for (int ch = 0; ch < channels; ch++) {
          in[ch] = (segment.noise ? noise[static_cast<size_t>(ch)] : zeros).data() + offset;
          outs[ch] = out[static_cast<size_t>(ch)].data() + offset;
        }
        const host::Channel& sc = segment.noise ? scNoise : zeros;
        const AcfRenderContext context = AcfMakeRenderContext(
            in, channels, sideChain[static_cast<size_t>(s)] ? sc.data() + offset : nullptr, outs,
            channels, n, segment.playing ? 1 : 0);
        fx.RenderAudio(context);
        renders++;
        if (first.stream < 0 && scope.Calls() > 0) first = {s, g, offset};
      }
    }
  }
  scope.Stop();

  EXPECT_EQ(scope.Calls(), 0)
      << scope.Summary() << "\n  first one in render " << first.offset / c.block + 1 << " of the '"
      << (first.segment >= 0 ? kStream[static_cast<size_t>(first.segment)].what : "")
      << "' stretch of stream " << first.stream + 1 << " (side-chain "
      << (first.stream >= 0 && sideChain[static_cast<size_t>(first.stream)] ? "connected"
                                                                            : "disconnected")
      << "), out of " << renders << " renders";

  // The counted renders did analyse: the signal curve moved off the fresh effect's.
  effect::Duoscope fresh;
  ASSERT_TRUE(fresh.SelectChannelConfig(c.config));
  fresh.SetHostSampleRate(48000.0);
  std::array<double, kCurvePoints> xs{}, ys{}, freshYs{};
  AcfCurveInfo info{};
  ASSERT_TRUE(fx.GetDisplayCurve(1, &info, xs.data(), ys.data(), kCurvePoints));
  ASSERT_TRUE(fresh.GetDisplayCurve(1, &info, xs.data(), freshYs.data(), kCurvePoints));
  EXPECT_NE(ys, freshYs);
}

INSTANTIATE_TEST_SUITE_P(Streams, AudioPathAllocation, testing::ValuesIn(AllCases()),
                         [](const auto& p) { return CaseName(p.param); });

}  // namespace
