// The effect's output equals its input bit for bit in every configuration, through the
// module's component interface.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "tests/host/HostHarness.h"

namespace {

using host::Channel;
using host::HostEffect;
using host::Signal;

constexpr int kFrames = 9000;  // not a multiple of any block size below

bool BitEqual(const Channel& a, const Channel& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

Signal MainSignal(int channels) {
  Signal s;
  for (int c = 0; c < channels; ++c)
    s.push_back(host::Noise(kFrames, 11u + static_cast<uint32_t>(c), 0.7f));
  // A denormal, an extreme value and a signed zero must survive the double round trip too.
  s[0][5] = 1e-42f;
  s[0][6] = -3.0e38f;
  s[0][7] = -0.0f;
  return s;
}

// (stereo, side-chain connected, bypass, in place, block size)
using Case = std::tuple<bool, bool, bool, bool, int>;

class PassThroughTest : public testing::TestWithParam<Case> {};

TEST_P(PassThroughTest, OutputEqualsInputBitForBit) {
  const auto [stereo, sideChain, bypass, inPlace, block] = GetParam();
  HostEffect fx(stereo ? host::StereoId() : host::MonoId());
  fx.SetBypass(bypass);
  const Signal main = MainSignal(fx.NumInputs());
  const Channel sc = sideChain ? host::Sine(kFrames, 440.0, 44100.0, 0.9f) : Channel();

  host::PlayOptions options;
  options.blockSize = block;
  options.inPlace = inPlace;
  const Signal out = fx.Play(main, sc, options);

  ASSERT_EQ(out.size(), main.size());
  for (size_t c = 0; c < out.size(); ++c) EXPECT_TRUE(BitEqual(out[c], main[c])) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(AllConfigurations, PassThroughTest,
                         testing::Combine(testing::Bool(), testing::Bool(), testing::Bool(),
                                          testing::Bool(),
                                          testing::Values(1, 64, 512, 1000, 4096)));

TEST(PassThrough, MonoSideChainNeverReachesTheOutput) {
  HostEffect fx(host::MonoId());
  ASSERT_EQ(fx.NumOutputs(), 1);
  const Channel silentMain(kFrames, 0.0f);
  const Channel sc = host::Noise(kFrames, 3u, 0.9f);
  host::PlayOptions options;
  const Signal out = fx.Play({silentMain}, sc, options);
  EXPECT_TRUE(BitEqual(out[0], silentMain));
}

TEST(PassThrough, NothingIsWrittenWithoutConnectedOutputs) {
  for (const uint32_t id : {host::MonoId(), host::StereoId()}) {
    HostEffect fx(id);
    const Signal main = MainSignal(fx.NumInputs());
    Signal outputs(static_cast<size_t>(fx.NumOutputs()), Channel(kFrames, host::kUntouched));

    // The host passes output pointers but says none is connected.
    ASSERT_EQ(fx.RenderBlock(main, nullptr, 0, 512, &outputs, true), ACF_OK);
    std::vector<const float*> in{main[0].data()};
    std::vector<float*> out{outputs[0].data()};
    ASSERT_EQ(fx.Effect().Render(in.data(), 1, nullptr, out.data(), 0, 512, true), ACF_OK);
    for (int i = 0; i < 512; ++i)
      ASSERT_EQ(outputs[0][static_cast<size_t>(i)], main[0][static_cast<size_t>(i)]);
    for (int i = 512; i < kFrames; ++i)
      ASSERT_EQ(outputs[0][static_cast<size_t>(i)], host::kUntouched);

    host::PlayOptions options;
    options.connectOutputs = false;
    EXPECT_EQ(fx.Play(main, Channel(), options)[0], Channel(kFrames, host::kUntouched));
  }
}

// A host that passes no buffer for a main input gets silence on the output it feeds, not the
// samples of the block before.
// Processing or bypassed alike (the bypass once kept what the host's buffer held).
TEST(PassThrough, AnOutputWhoseInputHasNoBufferIsSilent) {
  const struct {
    uint32_t id;
    bool bypass;
  } cases[] = {{host::MonoId(), false},
               {host::StereoId(), false},
               {host::MonoId(), true},
               {host::StereoId(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id == host::MonoId() ? "mono" : "stereo") +
                 (c.bypass ? ", bypassed" : ""));
    HostEffect fx(c.id);
    fx.SetBypass(c.bypass);
    const Signal main = MainSignal(fx.NumInputs());
    Signal outputs(static_cast<size_t>(fx.NumOutputs()), Channel(kFrames, host::kUntouched));
    ASSERT_EQ(fx.RenderBlock(main, nullptr, 0, 512, &outputs, true), ACF_OK);
    std::vector<const float*> in;
    for (const Channel& channel : main) in.push_back(channel.data() + 512);
    in[0] = nullptr;
    std::vector<float*> out;
    for (Channel& channel : outputs) out.push_back(channel.data() + 512);
    ASSERT_EQ(fx.Effect().Render(in.data(), static_cast<int>(in.size()), nullptr, out.data(),
                                 static_cast<int>(out.size()), 512, true),
              ACF_OK);
    for (int i = 512; i < 1024; ++i) ASSERT_EQ(outputs[0][static_cast<size_t>(i)], 0.0f) << i;
  }
}

// Stereo with one buffer of a pair missing: the channel that has both still passes, whichever
// it is (found by fuzzing: the lone right channel used to repeat an earlier block).
TEST(PassThrough, TheChannelWithBothBuffersPassesWhenTheOtherLacksOne) {
  const struct {
    const char* name;
    bool leftIn, leftOut;
  } cases[] = {
      {"no left input", false, true}, {"no left output", true, false}, {"neither", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostEffect fx(host::StereoId());
    const Signal main = MainSignal(2);
    Signal outputs(2, Channel(kFrames, host::kUntouched));
    for (int offset = 0; offset + 512 <= kFrames; offset += 512) {
      const float* in[2] = {c.leftIn ? main[0].data() + offset : nullptr, main[1].data() + offset};
      float* out[2] = {c.leftOut ? outputs[0].data() + offset : nullptr,
                       outputs[1].data() + offset};
      ASSERT_EQ(fx.Effect().Render(in, 2, nullptr, out, 2, 512, true), ACF_OK);
      for (int i = 0; i < 512; ++i)
        ASSERT_EQ(outputs[1][static_cast<size_t>(offset + i)],
                  main[1][static_cast<size_t>(offset + i)])
            << offset + i;
    }
  }
}

TEST(PassThrough, SilentInputAfterSilentOutputIsPassedThrough) {
  HostEffect fx(host::StereoId());
  const Signal silence(2, Channel(kFrames, 0.0f));
  const Signal out = fx.Play(silence, Channel(), host::PlayOptions{});
  EXPECT_TRUE(BitEqual(out[0], silence[0]));
  EXPECT_TRUE(BitEqual(out[1], silence[1]));
}

}  // namespace
