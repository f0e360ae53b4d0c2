// The analysis as a host sees it: curves after blocks rendered through the component
// interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "analysis/AnalysisConstants.h"
#include "tests/host/HostHarness.h"
#include "utils/Levels.h"

namespace {

using host::Channel;
using host::HostEffect;
using host::Signal;

using analysis::kDiffCurve;
using analysis::kScCurve;
using analysis::kSignalCurve;

AcfEffect::Display DisplayOf(HostEffect& fx) {
  AcfEffect::Display display;
  EXPECT_TRUE(fx.Effect().GetDisplay(&display));
  EXPECT_EQ(display.curves.size(), 4u);
  return display;
}

// Renders the whole signal in blocks, the transport playing throughout.
void Render(HostEffect& fx, const Signal& main, const Channel* sc, int block, bool playing = true) {
  Signal outputs(static_cast<size_t>(fx.NumOutputs()), Channel(main[0].size()));
  const int frames = static_cast<int>(main[0].size());
  for (int offset = 0; offset < frames; offset += block)
    ASSERT_EQ(fx.RenderBlock(main, sc, offset, std::min(block, frames - offset), &outputs, playing),
              ACF_OK);
}

Channel Sweep(int frames, double sampleRate) {
  Channel c(static_cast<size_t>(frames));
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double f = 30.0 * std::pow(18000.0 / 30.0, static_cast<double>(i) / frames);
    phase += 2.0 * M_PI * f / sampleRate;
    c[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(phase));
  }
  return c;
}

struct IdenticalCase {
  const char* name;
  Channel signal;
};

TEST(DifferenceCurves, IdenticalInputsPutTheDifferenceOnTheReferenceLine) {
  const int frames = 44100 * 12;
  const IdenticalCase cases[] = {{"white noise", host::Noise(frames, 5u, 0.5f)},
                                 {"sine sweep", Sweep(frames, 44100.0)}};
  for (const IdenticalCase& c : cases) {
    HostEffect fx(host::MonoId());
    Render(fx, {c.signal}, &c.signal, 512);
    const AcfEffect::Display display = DisplayOf(fx);
    const auto& diff = display.curves[kDiffCurve];
    ASSERT_EQ(diff.ys.size(), 256u) << c.name;
    for (size_t j = 0; j < diff.ys.size(); ++j)
      ASSERT_NEAR(diff.ys[j], display.height / 2.0, 1e-9) << c.name << " point " << j;
  }
}

TEST(DifferenceCurves, SinePeakLiesAtItsFrequency) {
  const int frames = 44100 * 2;
  HostEffect fx(host::MonoId());
  const Channel main = host::Sine(frames, 1000.0, 44100.0, 0.5f);
  const Channel sc = host::Noise(frames, 9u, 0.001f);
  Render(fx, {main}, &sc, 512);
  const AcfEffect::Display display = DisplayOf(fx);
  const auto& signal = display.curves[kSignalCurve];
  EXPECT_EQ(signal.name, "signal");
  EXPECT_EQ(display.curves[kScCurve].name, "sc signal");
  EXPECT_EQ(display.curves[kDiffCurve].name, "diff");
  EXPECT_EQ(display.curves[0].name, "");
  const size_t peak =
      static_cast<size_t>(std::max_element(signal.ys.begin(), signal.ys.end()) - signal.ys.begin());
  const double expectedX = 0.557 * display.width;
  EXPECT_NEAR(signal.xs[peak], expectedX, display.width / 255.0 + 0.5);
}

TEST(DifferenceCurves, StereoDisplaysTheLeftChannel) {
  const int frames = 44100;
  const Channel left = host::Sine(frames, 1000.0, 44100.0, 0.5f);
  const Channel right = host::Sine(frames, 5000.0, 44100.0, 0.5f);
  const Channel sc = host::Noise(frames, 4u, 0.01f);
  HostEffect stereo(host::StereoId());
  Render(stereo, {left, right}, &sc, 512);
  HostEffect mono(host::MonoId());
  Render(mono, {left}, &sc, 512);
  const auto a = DisplayOf(stereo), b = DisplayOf(mono);
  for (int curve : {kSignalCurve, kScCurve, kDiffCurve})
    EXPECT_EQ(a.curves[static_cast<size_t>(curve)].ys, b.curves[static_cast<size_t>(curve)].ys)
        << "curve " << curve;
}

// A frame whose only sample of note is an impulse in its middle has a flat spectrum, so every
// bin of the smoothed spectrum moves alike and each curve point shows the smoothed level. A
// tiny offset (it reaches only the lowest bins) keeps every block from being skipped as silent,
// so the frames stay aligned with the impulses.
Channel ImpulseFrames(const std::vector<float>& amplitudes) {
  Channel c(amplitudes.size() * 2048, 1e-12f);
  for (size_t f = 0; f < amplitudes.size(); ++f) c[f * 2048 + 1024] = amplitudes[f];
  return c;
}

// Normalised level (0 at -120 dB, 1 at 0 dB) of every bin of a frame with a centred impulse.
double FlatLevel(float amplitude) {
  const double w = (1.0 - std::cos(2.0 * M_PI * 1024.0 / 2047.0)) * 0.5;
  return utils::AmpToDBNorm(amplitude * w / 2048.0, -120.0, 0.0);
}

// The signal curve's level per block: one smoothing step per block with the last frame.
std::vector<double> SignalLevels(HostEffect& fx, const Channel& main, const Channel& sc,
                                 const std::vector<bool>& playing) {
  std::vector<double> levels;
  Signal outputs(1, Channel(main.size()));
  for (size_t b = 0; b < playing.size(); ++b) {
    EXPECT_EQ(fx.RenderBlock({main}, &sc, static_cast<int>(b) * 512, 512, &outputs, playing[b]),
              ACF_OK);
    const auto display = DisplayOf(fx);
    levels.push_back(display.curves[kSignalCurve].ys[128] / display.height);
  }
  return levels;
}

TEST(DifferenceCurves, FourBlocksPerFrameEachSmoothedInFourTimes) {
  const std::vector<float> amplitudes = {1.0f, 0.001f, 1.0f, 0.001f};
  const Channel main = ImpulseFrames(amplitudes);
  const Channel sc(main.size(), 0.0f);
  HostEffect fx(host::MonoId());
  const std::vector<double> levels = SignalLevels(fx, main, sc, std::vector<bool>(16, false));

  double x = utils::AmpToDBNorm(-60.0, -120.0, 0.0);  // the smoothed spectra start at 60
  for (size_t b = 0; b < levels.size(); ++b) {
    const size_t framesDone = (b + 1) / 4;  // a frame completes on blocks 4, 8, 12 and 16
    if (framesDone > 0) x = 0.2 * FlatLevel(amplitudes[framesDone - 1]) + 0.8 * x;
    EXPECT_NEAR(levels[b], x, 1e-9) << "block " << b + 1;
  }
}

TEST(DifferenceCurves, TransportStartResetsOnceBeforeTheBlock) {
  const std::vector<float> amplitudes(6, 0.5f);
  const Channel main = ImpulseFrames(amplitudes);
  const Channel sc(main.size(), 0.0f);
  HostEffect fx(host::MonoId());
  // Stopped for 12 blocks, then playing from block 13 on.
  std::vector<bool> playing(24, false);
  std::fill(playing.begin() + 12, playing.end(), true);
  const std::vector<double> levels = SignalLevels(fx, main, sc, playing);

  const double v = FlatLevel(0.5f);
  double x = utils::AmpToDBNorm(-60.0, -120.0, 0.0);
  for (size_t b = 0; b < levels.size(); ++b) {
    if (b == 12) x = utils::AmpToDBNorm(-60.0, -120.0, 0.0);
    if ((b + 1) >= 4) x = 0.2 * v + 0.8 * x;
    EXPECT_NEAR(levels[b], x, 1e-9) << "block " << b + 1;
  }
}

TEST(DifferenceCurves, WithoutSideChainTheCurvesStay) {
  const int frames = 44100;
  const Channel main = host::Noise(frames, 1u, 0.5f);
  const Channel sc = host::Noise(frames, 2u, 0.5f);
  HostEffect fx(host::StereoId());
  Render(fx, {main, main}, &sc, 512);
  const auto before = DisplayOf(fx);
  const Channel louder = host::Sine(frames, 300.0, 44100.0, 0.9f);
  Render(fx, {louder, louder}, nullptr, 512);
  const auto after = DisplayOf(fx);
  for (size_t c = 0; c < 4; ++c) {
    EXPECT_EQ(before.curves[c].xs, after.curves[c].xs) << "curve " << c;
    EXPECT_EQ(before.curves[c].ys, after.curves[c].ys) << "curve " << c;
  }
}

TEST(DifferenceCurves, BypassLeavesTheCurves) {
  const int frames = 22050;
  const Channel main = host::Noise(frames, 1u, 0.5f);
  HostEffect fx(host::MonoId());
  Render(fx, {main}, &main, 512);
  const auto before = DisplayOf(fx);
  fx.SetBypass(true);
  const Channel other = host::Sine(frames, 3000.0, 44100.0, 0.9f);
  Render(fx, {other}, &main, 512);
  EXPECT_EQ(before.curves[kSignalCurve].ys, DisplayOf(fx).curves[kSignalCurve].ys);
}

TEST(DifferenceCurves, NonFiniteInputIsAnalysedAsSilenceAndPassedThrough) {
  const int frames = 8192;
  Channel main = host::Noise(frames, 1u, 0.5f);
  for (int i = 0; i < frames; i += 7) main[static_cast<size_t>(i)] = NAN;
  main[100] = INFINITY;
  HostEffect fx(host::MonoId());
  Signal outputs(1, Channel(main.size()));
  for (int offset = 0; offset < frames; offset += 512)
    ASSERT_EQ(fx.RenderBlock({main}, &main, offset, 512, &outputs, true), ACF_OK);
  for (size_t i = 0; i < main.size(); ++i) {
    if (std::isnan(main[i]))
      ASSERT_TRUE(std::isnan(outputs[0][i]));
    else
      ASSERT_EQ(outputs[0][i], main[i]);
  }
  for (const auto& curve : DisplayOf(fx).curves)
    for (double y : curve.ys) ASSERT_TRUE(std::isfinite(y));
}

// Hostile input in the main input or the side-chain: not-a-number, infinities, denormals, a
// full-scale square wave. The output equals the input bit for bit throughout, and one second of
// ordinary input later the display shows what it shows for that second alone.
TEST(DifferenceCurves, HostileInputPassesAndTheDisplayRecoversWithinASecond) {
  constexpr int kRate = 44100;
  constexpr int kBlock = 512;
  // Whole analysis frames, so that the ordinary second's frames fall as the reference's do.
  constexpr int kHostile = 10 * 2048;
  const auto fill = [](float value) { return Channel(kHostile, value); };
  Channel square(kHostile);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? 1.0f : -1.0f;
  Channel mixed = host::Noise(kHostile, 9u, 0.5f);
  for (size_t i = 0; i < mixed.size(); i += 3) mixed[i] = i % 2 ? INFINITY : NAN;
  const struct {
    const char* name;
    Channel hostile;
  } cases[] = {
      {"not a number", fill(NAN)},
      {"plus infinity", fill(INFINITY)},
      {"minus infinity", fill(-INFINITY)},
      {"denormals", fill(std::numeric_limits<float>::denorm_min())},
      {"full-scale square", square},
      {"noise with non-finite samples", mixed},
  };
  const Channel main = host::Noise(kRate, 1u, 0.5f);
  const Channel sc = host::Noise(kRate, 2u, 0.3f);
  HostEffect reference(host::MonoId());
  Render(reference, {main}, &sc, kBlock);
  const AcfEffect::Display expected = DisplayOf(reference);

  for (const auto& c : cases) {
    for (const bool inSideChain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inSideChain ? " in the side-chain" : " in the main"));
      HostEffect fx(host::MonoId());
      const Channel hostileMain = inSideChain ? host::Noise(kHostile, 3u, 0.5f) : c.hostile;
      const Channel hostileSc = inSideChain ? c.hostile : host::Noise(kHostile, 4u, 0.5f);
      Signal outputs(1, Channel(hostileMain.size()));
      for (int offset = 0; offset < static_cast<int>(hostileMain.size()); offset += kBlock) {
        const int n = std::min(kBlock, static_cast<int>(hostileMain.size()) - offset);
        ASSERT_EQ(fx.RenderBlock({hostileMain}, &hostileSc, offset, n, &outputs, true), ACF_OK);
      }
      ASSERT_EQ(
          std::memcmp(outputs[0].data(), hostileMain.data(), sizeof(float) * hostileMain.size()),
          0);
      Render(fx, {main}, &sc, kBlock);
      const AcfEffect::Display display = DisplayOf(fx);
      for (size_t k = 0; k < expected.curves.size(); ++k) {
        ASSERT_EQ(display.curves[k].ys.size(), expected.curves[k].ys.size());
        for (size_t i = 0; i < expected.curves[k].ys.size(); ++i)
          ASSERT_NEAR(display.curves[k].ys[i], expected.curves[k].ys[i], 1e-3)
              << "curve " << k << ", point " << i;
      }
    }
  }
}

// Rates from 8 kHz to 384 kHz analyse and pass; a rate the frequency axis cannot place is
// taken by the effect (the audio passes) and leaves the axis as it was.
TEST(DifferenceCurves, SampleRatesFromEightTo384kHzAndBeyond) {
  for (const double rate : {8000.0, 22050.0, 96000.0, 192000.0, 384000.0, 1e12}) {
    SCOPED_TRACE(rate);
    HostEffect fx(host::MonoId(), 48000.0);
    const AcfEffect::Display before = DisplayOf(fx);
    ASSERT_EQ(fx.Effect().SetSampleRate(rate), ACF_OK);
    const Channel main = host::Noise(16384, 5u, 0.5f);
    Signal outputs(1, Channel(main.size()));
    for (int offset = 0; offset < 16384; offset += 1024)
      ASSERT_EQ(fx.RenderBlock({main}, &main, offset, 1024, &outputs, true), ACF_OK);
    EXPECT_EQ(outputs[0], main);
    const AcfEffect::Display display = DisplayOf(fx);
    for (const auto& curve : display.curves)
      for (double y : curve.ys) ASSERT_TRUE(std::isfinite(y));
    if (rate > 1e9) {
      EXPECT_EQ(display.curves[kSignalCurve].info.minHz, before.curves[kSignalCurve].info.minHz);
      EXPECT_EQ(display.curves[kSignalCurve].info.maxHz, before.curves[kSignalCurve].info.maxHz);
    } else {
      EXPECT_DOUBLE_EQ(display.curves[kSignalCurve].info.maxHz, rate / 2);
    }
  }
}

// One session with the odd calls a host makes: zero-frame renders, a sample-rate change between
// transport starts, a side-chain that comes and goes. The audio passes and the display follows.
TEST(DifferenceCurves, ZeroFrameCallsRateChangesAndASideChainThatComesAndGoes) {
  HostEffect fx(host::StereoId(), 48000.0);
  const Signal main = {host::Noise(48000, 1u, 0.5f), host::Noise(48000, 2u, 0.5f)};
  const Channel sc = host::Noise(48000, 3u, 0.5f);
  Signal outputs(2, Channel(48000, host::kUntouched));
  int block = 0;
  for (int offset = 0; offset + 480 <= 48000; offset += 480, ++block) {
    if (block == 40) {
      ASSERT_EQ(fx.Effect().SetSampleRate(96000.0), ACF_OK);
    }
    ASSERT_EQ(fx.RenderBlock(main, nullptr, offset, 0, &outputs, true), ACF_OK);
    const Channel* side = (block / 7) % 2 ? &sc : nullptr;
    ASSERT_EQ(fx.RenderBlock(main, side, offset, 480, &outputs, true), ACF_OK);
  }
  EXPECT_EQ(outputs, main);
  const AcfEffect::Display display = DisplayOf(fx);
  EXPECT_DOUBLE_EQ(display.curves[kSignalCurve].info.maxHz, 48000.0);
  for (const auto& curve : display.curves)
    for (double y : curve.ys) ASSERT_TRUE(std::isfinite(y));
}

}  // namespace
