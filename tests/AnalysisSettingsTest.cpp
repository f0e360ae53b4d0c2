// The analysis settings as a host sees them: channel, smoothing, level match and averaging
// chosen through their parameters, their effect read from the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisSettings.h"
#include "tests/host/HostHarness.h"

namespace {

using host::Channel;
using host::HostEffect;
using host::Signal;

using analysis::kDiffCurve;
using analysis::kScCurve;
using analysis::kSignalCurve;

constexpr double kRate = 44100.0;
constexpr int kFrame = 2048;

void Choose(HostEffect& fx, int setting, int value) {
  const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(setting)];
  const double normalized = static_cast<double>(value) / (info.numValues - 1);
  ASSERT_EQ(fx.Effect().SetParameter(std::to_string(info.paramIdx + 1), normalized), ACF_OK);
}

void Choose(HostEffect& fx, const analysis::AnalysisSettings& settings) {
  const auto values = analysis::SettingValues(settings);
  for (int s = 0; s < analysis::kNumSettings; ++s) Choose(fx, s, values[static_cast<size_t>(s)]);
}

// Renders frames [from, to) of the signals in blocks, the transport playing throughout.
void Render(HostEffect& fx, const Signal& main, const Channel& sc, int from, int to,
            int block = 512) {
  Signal outputs(static_cast<size_t>(fx.NumOutputs()), Channel(main[0].size()));
  for (int offset = from; offset < to; offset += block)
    ASSERT_EQ(fx.RenderBlock(main, &sc, offset, std::min(block, to - offset), &outputs, true),
              ACF_OK);
}

AcfEffect::Display DisplayOf(HostEffect& fx) {
  AcfEffect::Display display;
  EXPECT_TRUE(fx.Effect().GetDisplay(&display));
  EXPECT_EQ(display.curves.size(), 4u);
  return display;
}

AcfDisplaySettings DisplaySettingsOf(HostEffect& fx) {
  AcfDisplaySettings s{};
  const AcfDisplayExtension* display = fx.Effect().DisplayExtension();
  EXPECT_NE(display, nullptr);
  if (display != nullptr) {
    EXPECT_EQ(display->getDisplaySettings(fx.Effect().Raw(), &s), ACF_OK);
  }
  return s;
}

// The highest level a curve shows within 3 % of a frequency.
double LevelAt(const AcfEffect::Curve& curve, double hz) {
  double level = -1e9;
  for (size_t j = 0; j < curve.hz.size(); ++j)
    if (std::fabs(curve.hz[j] / hz - 1.0) < 0.03) level = std::max(level, curve.dB[j]);
  return level;
}

// A sine whose amplitude follows amplitude(frame index), its phase continuous.
template <typename Amplitude>
Channel ShapedSine(int frames, double hz, Amplitude amplitude, double rate = kRate) {
  Channel c(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    c[static_cast<size_t>(i)] =
        static_cast<float>(amplitude(i) * std::sin(2.0 * M_PI * hz * i / rate));
  return c;
}

Channel Scaled(const Channel& c, float gain) {
  Channel out(c);
  for (float& x : out) x *= gain;
  return out;
}

struct MatchCase {
  const char* name;
  analysis::Smoothing smoothing;
  analysis::Averaging averaging;
};

// The side-chain is the main input 6.02 dB down: the difference reads +6.02 dB, and the match
// takes it away with a gain of +6.02 dB, which it reports and which the side-chain curve shows.
TEST(AnalysisSettings, LevelMatchBringsTheDifferenceToZeroAndReportsItsGain) {
  const int frames = static_cast<int>(kRate) * 4;
  const Channel main = host::Noise(frames, 11u, 0.5f);
  const Channel sc = Scaled(main, 0.5f);
  const double down = 20.0 * std::log10(2.0);
  const MatchCase cases[] = {
      {"seed", analysis::Smoothing::kOff, analysis::Averaging::kSeed},
      {"1/3 octave", analysis::Smoothing::kOct3, analysis::Averaging::kSeed},
      {"infinite, 1/12 octave", analysis::Smoothing::kOct12, analysis::Averaging::kInfinite},
  };
  for (const MatchCase& c : cases) {
    for (bool match : {false, true}) {
      HostEffect fx(host::MonoId());
      Choose(fx, {analysis::ChannelMode::kLeft, c.smoothing, match, c.averaging});
      Render(fx, {main}, sc, 0, frames);
      const AcfEffect::Display display = DisplayOf(fx);
      const auto& diff = display.curves[kDiffCurve];
      const auto& signal = display.curves[kSignalCurve];
      const auto& scCurve = display.curves[kScCurve];
      int checked = 0;
      for (size_t j = 0; j < diff.hz.size(); ++j) {
        if (diff.hz[j] < 100.0 || diff.hz[j] > 10000.0) continue;
        ++checked;
        ASSERT_NEAR(diff.dB[j], match ? 0.0 : down, 0.2)
            << c.name << (match ? ", match" : "") << " at " << diff.hz[j] << " Hz";
        ASSERT_NEAR(signal.dB[j] - scCurve.dB[j], match ? 0.0 : down, 0.2)
            << c.name << (match ? ", match" : "") << " at " << diff.hz[j] << " Hz";
      }
      EXPECT_GT(checked, 100) << c.name;
      const AcfDisplaySettings settings = DisplaySettingsOf(fx);
      EXPECT_EQ(settings.match, match ? 1 : 0) << c.name;
      EXPECT_NEAR(settings.matchOffsetDb, match ? down : 0.0, 0.1) << c.name;
    }
  }
}

// Left and right differ: L = s1 + s2, R = s1 - s2 + s3 (1, 5 and 3 kHz). Each channel setting
// shows the tones its mix holds, at their amplitudes in it, measured against each tone alone at
// 0.4 through a mono instance.
TEST(AnalysisSettings, ChannelChoosesWhatIsAnalysedOfAStereoInput) {
  const int frames = static_cast<int>(kRate) * 3;
  const double tones[3] = {1000.0, 3000.0, 5000.0};
  const double amplitudes[3] = {0.4, 0.3, 0.2};
  std::vector<Channel> s;
  for (int t = 0; t < 3; ++t)
    s.push_back(ShapedSine(frames, tones[t], [&](int) { return amplitudes[t]; }));
  Channel left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = s[0][i] + s[2][i];
    right[i] = s[0][i] - s[2][i] + s[1][i];
  }
  const Channel sc = host::Noise(frames, 3u, 0.01f);

  // A mono input is analysed as it is, whatever the channel setting.
  double reference[3] = {};
  for (int t = 0; t < 3; ++t) {
    const Channel tone = ShapedSine(frames, tones[t], [](int) { return 0.4; });
    HostEffect mono(host::MonoId());
    Render(mono, {tone}, sc, 0, frames);
    const AcfEffect::Display display = DisplayOf(mono);
    reference[t] = LevelAt(display.curves[kSignalCurve], tones[t]);
    HostEffect monoSide(host::MonoId());
    Choose(monoSide, analysis::kChannelSetting, static_cast<int>(analysis::ChannelMode::kSide));
    Render(monoSide, {tone}, sc, 0, frames);
    EXPECT_EQ(DisplayOf(monoSide).curves[kSignalCurve].ys, display.curves[kSignalCurve].ys);
  }

  struct ChannelCase {
    analysis::ChannelMode mode;
    const char* name;
    double amplitude[3];  // of each tone in the analysed mix
  };
  const ChannelCase cases[] = {
      {analysis::ChannelMode::kLeft, "left", {0.4, 0.0, 0.2}},
      {analysis::ChannelMode::kRight, "right", {0.4, 0.3, 0.2}},
      {analysis::ChannelMode::kMid, "mid", {0.4, 0.15, 0.0}},
      {analysis::ChannelMode::kSide, "side", {0.0, 0.15, 0.2}},
  };
  for (const ChannelCase& c : cases) {
    HostEffect fx(host::StereoId());
    Choose(fx, analysis::kChannelSetting, static_cast<int>(c.mode));
    Render(fx, {left, right}, sc, 0, frames);
    const AcfEffect::Display display = DisplayOf(fx);
    const auto& signal = display.curves[kSignalCurve];
    for (int t = 0; t < 3; ++t) {
      const double level = LevelAt(signal, tones[t]);
      if (c.amplitude[t] == 0.0)
        EXPECT_LT(level, reference[t] - 60.0) << c.name << " " << tones[t] << " Hz";
      else
        EXPECT_NEAR(level, reference[t] + 20.0 * std::log10(c.amplitude[t] / 0.4), 0.3)
            << c.name << " " << tones[t] << " Hz";
    }
  }
}

// The mean power since the restart: a tone at a, then at 2a for as long, reads 10 lg 2.5 dB
// over the tone at a alone; the seed averaging shows 2a. Silence after it leaves every curve as
// it was, and a change of the averaging setting starts the mean anew.
TEST(AnalysisSettings, InfiniteAveragingKeepsTheMeanPowerSinceTheRestart) {
  const int half = 44 * kFrame;
  const int silence = static_cast<int>(kRate);
  const int frames = 2 * half + silence;
  const double a = 0.1;
  const Channel steady = ShapedSine(2 * half, 1000.0, [&](int) { return a; });
  const Channel step = ShapedSine(
      frames, 1000.0, [&](int i) { return i < half ? a : (i < 2 * half ? 2.0 * a : 0.0); });
  Channel sc = host::Noise(frames, 5u, 0.01f);
  std::fill(sc.begin() + 2 * half, sc.end(), 0.0f);
  const Channel steadySc(sc.begin(), sc.begin() + 2 * half);

  HostEffect reference(host::MonoId());
  Choose(reference, analysis::kAverageSetting, static_cast<int>(analysis::Averaging::kInfinite));
  Render(reference, {steady}, steadySc, 0, 2 * half);
  const double levelA = LevelAt(DisplayOf(reference).curves[kSignalCurve], 1000.0);

  HostEffect fx(host::MonoId());
  Choose(fx, analysis::kAverageSetting, static_cast<int>(analysis::Averaging::kInfinite));
  Render(fx, {step}, sc, 0, 2 * half);
  const AcfEffect::Display before = DisplayOf(fx);
  EXPECT_NEAR(LevelAt(before.curves[kSignalCurve], 1000.0), levelA + 10.0 * std::log10(2.5), 0.15);
  Render(fx, {step}, sc, 2 * half, frames);
  const AcfEffect::Display after = DisplayOf(fx);
  for (size_t c = 0; c < after.curves.size(); ++c)
    EXPECT_EQ(after.curves[c].ys, before.curves[c].ys);

  HostEffect seed(host::MonoId());
  Render(seed, {step}, sc, 0, 2 * half);
  EXPECT_NEAR(LevelAt(DisplayOf(seed).curves[kSignalCurve], 1000.0),
              levelA + 20.0 * std::log10(2.0), 0.15);

  HostEffect restarted(host::MonoId());
  Choose(restarted, analysis::kAverageSetting, static_cast<int>(analysis::Averaging::kInfinite));
  Render(restarted, {step}, sc, 0, half);
  Choose(restarted, analysis::kAverageSetting, static_cast<int>(analysis::Averaging::kSlow));
  Choose(restarted, analysis::kAverageSetting, static_cast<int>(analysis::Averaging::kInfinite));
  Render(restarted, {step}, sc, half, 2 * half);
  EXPECT_NEAR(LevelAt(DisplayOf(restarted).curves[kSignalCurve], 1000.0),
              levelA + 20.0 * std::log10(2.0), 0.15);
}

// After 20 s of a tone the slow average holds its power; after the step to a tenth of its
// amplitude, the power falls as exp(-t / 3 s) towards the new one, at every rate.
TEST(AnalysisSettings, SlowAveragingFallsWithAThreeSecondTimeConstant) {
  for (double rate : {44100.0, 96000.0}) {
    const int stepAt = static_cast<int>(20.0 * rate / kFrame) * kFrame;
    const int quarter = static_cast<int>(1.5 * rate / kFrame);
    const int frames = stepAt + 4 * quarter * kFrame;
    const Channel main = ShapedSine(
        frames, 1000.0, [&](int i) { return i < stepAt ? 0.5 : 0.05; }, rate);
    const Channel sc = host::Noise(frames, 9u, 0.01f);

    HostEffect fx(host::MonoId(), rate);
    Choose(fx, analysis::kAverageSetting, static_cast<int>(analysis::Averaging::kSlow));
    Render(fx, {main}, sc, 0, stepAt, kFrame);
    const double steady = LevelAt(DisplayOf(fx).curves[kSignalCurve], 1000.0);
    const double ratio = 0.01;
    for (int k = quarter; k <= 4 * quarter; k += quarter) {
      Render(fx, {main}, sc, stepAt + (k - quarter) * kFrame, stepAt + k * kFrame, kFrame);
      const double t = k * kFrame / rate;
      const double expected = 10.0 * std::log10(ratio + (1.0 - ratio) * std::exp(-t / 3.0));
      EXPECT_NEAR(LevelAt(DisplayOf(fx).curves[kSignalCurve], 1000.0) - steady, expected, 0.2)
          << rate << " Hz, " << t << " s after the step";
    }
  }
}

}  // namespace
