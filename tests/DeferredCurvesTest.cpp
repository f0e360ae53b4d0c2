// The curves computed when read equal those of handing them over on every analysed block: two
// effects play the same host session, one with the per-block hand-off, and every read of the
// deferred one is compared point by point with the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisSettings.h"
#include "effect/Duoscope.h"
#include "tests/EditorTestEffect.h"

namespace {

constexpr int kMaxBlock = 5000;
using analysis::kNumCurves;
constexpr int kPoints = 256;

struct Session {
  const char* name;
  int channelConfig;  // 0 mono, 1 stereo
  unsigned seed;
  double firstRate;
  double secondRate;
};

void PrintTo(const Session& s, std::ostream* os) {
  *os << s.name;
}

struct Points {
  std::vector<double> xs[kNumCurves];
  std::vector<double> ys[kNumCurves];
};

// The effect under test and its per-block twin, in the same configuration.
struct Twins {
  Twins(int channelConfig, double sampleRate) {
    eager.SetEagerCurves(true);
    for (effect::Duoscope* fx : {&deferred, &eager}) {
      EXPECT_TRUE(fx->SelectChannelConfig(channelConfig));
      fx->SetHostSampleRate(sampleRate);
    }
  }
  effect::Duoscope deferred;
  effect::Duoscope eager;
};

Points Read(effect::Duoscope& fx) {
  Points p;
  for (int c = 0; c < kNumCurves; ++c) {
    p.xs[c].assign(kPoints, 0.0);
    p.ys[c].assign(kPoints, 0.0);
    AcfCurveInfo info{};
    EXPECT_TRUE(fx.GetDisplayCurve(c, &info, p.xs[c].data(), p.ys[c].data(), kPoints));
  }
  return p;
}

// |a - b| <= 1e-9 (1 + |b|) for every coordinate.
void ExpectSame(const Points& deferred, const Points& eager, int read) {
  for (int c = 0; c < kNumCurves; ++c) {
    for (int i = 0; i < kPoints; ++i) {
      const double bounds[2][2] = {{deferred.xs[c][i], eager.xs[c][i]},
                                   {deferred.ys[c][i], eager.ys[c][i]}};
      for (const auto& ab : bounds)
        ASSERT_LE(std::fabs(ab[0] - ab[1]), 1e-9 * (1.0 + std::fabs(ab[1])))
            << "read " << read << ", curve " << c << ", point " << i << ": " << ab[0] << " vs "
            << ab[1];
    }
  }
}

// A signal that moves: noise and a sine whose levels change block by block, now and then very
// quiet (levels below the graph's floor) or with a non-finite sample.
class Source {
 public:
  explicit Source(unsigned seed) : rng(seed), noise(seed * 2654435761u | 1u) {}

  // The samples' noise is a xorshift generator's: the library's distributions cost most of the
  // sanitizer builds' time here, where the test code is not optimised.
  void Fill(std::vector<float>& buf, int n, bool silent) {
    const float level = std::pow(10.0f, std::uniform_real_distribution<float>(-7.0f, 0.0f)(rng));
    const double step = std::uniform_real_distribution<double>(0.001, 0.5)(rng);
    for (int i = 0; i < n; ++i) {
      phase += step;
      buf[static_cast<size_t>(i)] =
          silent ? 0.0f : level * (0.5f * Noise() + 0.5f * static_cast<float>(std::sin(phase)));
    }
    if (!silent && n > 0 && std::uniform_int_distribution<int>(0, 40)(rng) == 0)
      buf[static_cast<size_t>(n / 2)] = std::numeric_limits<float>::infinity();
  }

 private:
  // Uniform in [-1, 1).
  float Noise() {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return static_cast<float>(static_cast<int32_t>(noise)) * (1.0f / 2147483648.0f);
  }

  std::mt19937 rng;
  uint32_t noise;
  double phase = 0.0;
};

class DeferredCurves : public testing::TestWithParam<Session> {};

TEST_P(DeferredCurves, EveryReadEqualsThePerBlockHandOff) {
  const Session& s = GetParam();
  Twins twins(s.channelConfig, s.firstRate);
  effect::Duoscope& deferred = twins.deferred;
  effect::Duoscope& eager = twins.eager;
  const int channels = s.channelConfig + 1;

  std::mt19937 rng(s.seed);
  Source left(s.seed + 1), right(s.seed + 2), sideChain(s.seed + 3);
  std::vector<float> in[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
  std::vector<float> sc(kMaxBlock);
  std::vector<float> out[2][2];
  for (auto& pair : out)
    for (auto& buf : pair) buf.assign(kMaxBlock, 0.0f);

  // Block sizes spread evenly over their logarithm, so that one-frame blocks and blocks of
  // several frames both occur often.
  std::uniform_real_distribution<double> logBlock(0.0, std::log(static_cast<double>(kMaxBlock)));
  std::uniform_int_distribution<int> percent(0, 99);
  bool sideChainOn = true;
  bool silent = false;
  int reads = 0;
  constexpr int kBlocks = 2500;
  for (int b = 0; b < kBlocks; ++b) {
    if (b == kBlocks / 2) {
      for (effect::Duoscope* fx : {&deferred, &eager}) fx->SetHostSampleRate(s.secondRate);
    }
    if (percent(rng) < 3) sideChainOn = !sideChainOn;
    if (percent(rng) < 5) silent = !silent;
    const bool playing = percent(rng) >= 2;  // a stopped block, then a start: a reset
    const int n = std::clamp(static_cast<int>(std::exp(logBlock(rng))), 1, kMaxBlock);
    left.Fill(in[0], n, silent);
    right.Fill(in[1], n, silent);
    sideChain.Fill(sc, n, silent && percent(rng) < 50);

    int which = 0;
    for (effect::Duoscope* fx : {&deferred, &eager}) {
      const float* inputs[2] = {in[0].data(), in[1].data()};
      float* outputs[2] = {out[which][0].data(), out[which][1].data()};
      const AcfRenderContext context =
          AcfMakeRenderContext(inputs, channels, sideChainOn ? sc.data() : nullptr, outputs,
                               channels, n, playing ? 1 : 0);
      fx->RenderAudio(context);
      ++which;
    }
    for (int c = 0; c < channels; ++c)
      ASSERT_TRUE(std::equal(out[0][c].begin(), out[0][c].begin() + n, out[1][c].begin()));

    if (percent(rng) < 2) {
      deferred.ResendCurves();
      eager.ResendCurves();
    }
    if (percent(rng) < 15) {
      ++reads;
      ExpectSame(Read(deferred), Read(eager), reads);
      if (HasFatalFailure()) return;
    }
  }
  ExpectSame(Read(deferred), Read(eager), ++reads);
  EXPECT_GT(reads, 300);
}

// Plays blocks of 512 frames of the sources, stereo with the side-chain.
void PlayStereo(effect::Duoscope& fx, Source& source, int blocks) {
  std::vector<float> l(512), r(512), sc(512), o0(512), o1(512);
  for (int b = 0; b < blocks; ++b) {
    source.Fill(l, 512, false);
    source.Fill(r, 512, false);
    source.Fill(sc, 512, false);
    const float* inputs[2] = {l.data(), r.data()};
    float* outputs[2] = {o0.data(), o1.data()};
    const AcfRenderContext context = AcfMakeRenderContext(inputs, 2, sc.data(), outputs, 2, 512, 1);
    fx.RenderAudio(context);
  }
}

// The session's pieces at work: the curves moved (a flat reading would compare trivially).
TEST(DeferredCurvesSession, TheComparedCurvesCarrySpectra) {
  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(1));
  fx.SetHostSampleRate(48000.0);
  Source source(4);
  PlayStereo(fx, source, 200);
  const Points p = Read(fx);
  for (int c = 1; c < kNumCurves; ++c) {
    const auto [lo, hi] = std::minmax_element(p.ys[c].begin(), p.ys[c].end());
    EXPECT_GT(*hi - *lo, 1.0) << "curve " << c;
  }
}

// A new rate resets the smoothing, but the graph keeps the last hand-off until a resend moves
// it onto the new axis; reads before and after the resend, by the deferred effect only.
TEST(DeferredCurvesSession, AResendAfterARateChangeUsesTheNewRate) {
  Twins twins(1, 48000.0);
  effect::Duoscope& deferred = twins.deferred;
  effect::Duoscope& eager = twins.eager;
  for (effect::Duoscope* fx : {&deferred, &eager}) {
    Source source(5);
    PlayStereo(*fx, source, 40);
    fx->SetHostSampleRate(96000.0);
  }
  const Points before = Read(deferred);
  ExpectSame(before, Read(eager), 1);
  for (effect::Duoscope* fx : {&deferred, &eager}) fx->ResendCurves();
  const Points resent = Read(deferred);
  ExpectSame(resent, Read(eager), 2);
  EXPECT_NE(before.ys[1], resent.ys[1]);
}

// A reader on another thread, refreshing as fast as it can while the audio renders, leaves the
// analysis as it would be without it. The renders here do not wait for real time, so a reader
// the system deschedules while it holds the mutex can outlast the store of kept blocks, which
// then starts the analysis anew by design; such a session is played again.
TEST(DeferredCurvesSession, ReadsOnAnotherThreadChangeNothing) {
  constexpr int kAttempts = 5;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    Twins twins(1, 48000.0);
    effect::Duoscope& deferred = twins.deferred;
    effect::Duoscope& eager = twins.eager;
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
      std::vector<double> xs(kPoints), ys(kPoints);
      while (!done.load()) {
        for (int c = 0; c < kNumCurves; ++c) {
          AcfCurveInfo info{};
          deferred.GetDisplayCurve(c, &info, xs.data(), ys.data(), kPoints);
        }
        reads.fetch_add(1);
      }
    });
    Source a(6), b(6);
    for (int round = 0; round < 30; ++round) {
      PlayStereo(deferred, a, 20);
      PlayStereo(eager, b, 20);
    }
    done = true;
    reader.join();
    editortest::FlushKeptBlocks(deferred);
    editortest::FlushKeptBlocks(eager);
    if (deferred.DroppedDeferredCount() > 0 && attempt < kAttempts) continue;
    ASSERT_EQ(deferred.DroppedDeferredCount(), 0u)
        << "the reader outlasted the store of kept blocks in every session";
    EXPECT_GT(reads.load(), 10);
    ExpectSame(Read(deferred), Read(eager), 1);
    return;
  }
}

// A reader that already holds the effect mutex (as a drawing pass may) meets another reader that
// waits for it: neither may wait for the other. Both keep reading while the audio renders; a
// watchdog ends the program if they lock each other out.
TEST(DeferredCurvesSession, AReaderHoldingTheEffectMutexNeverDeadlocks) {
  Twins twins(1, 48000.0);
  effect::Duoscope& fx = twins.deferred;
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !done.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done.load()) {
      std::fprintf(stderr, "readers locked each other out\n");
      std::_Exit(1);
    }
  });
  std::thread hostReader([&] {
    std::vector<double> xs(kPoints), ys(kPoints);
    while (!done.load()) {
      AcfCurveInfo info{};
      fx.GetDisplayCurve(1, &info, xs.data(), ys.data(), kPoints);
    }
  });
  Source source(7);
  for (int round = 0; round < 200; ++round) {
    PlayStereo(fx, source, 2);
    WDL_MutexLock lock(&fx.GetMutex());
    fx.RefreshCurves();
  }
  done = true;
  hostReader.join();
  watchdog.join();
  // Alone, a reader under the mutex does refresh: its points are those a resend computes anew.
  PlayStereo(fx, source, 8);
  {
    WDL_MutexLock lock(&fx.GetMutex());
    fx.RefreshCurves();
  }
  const Points held = Read(fx);
  fx.ResendCurves();
  ExpectSame(held, Read(fx), 1);
}

void ChooseAllSettingsOn(effect::Duoscope& fx, analysis::Averaging averaging) {
  const std::array<int, analysis::kNumSettings> values = {
      static_cast<int>(analysis::ChannelMode::kMid), static_cast<int>(analysis::Smoothing::kOct3),
      1, static_cast<int>(averaging)};
  for (size_t i = 0; i < values.size(); ++i) {
    fx.GetParam(analysis::kSettings[i].paramIdx)->Set(values[i]);
    fx.ParameterChanged(analysis::kSettings[i].paramIdx);
  }
}

// With every setting on, a reader and an editor that restarts the averaging, each on a thread
// of its own, run against the audio. Once both effects restart their averaging and play the
// same blocks, the one that was read equals the one that was not; the reported gain is that
// of the curves read.
TEST(DeferredCurvesSession, ReadsAndRestartsWithEverySettingOnKeepTheAnalysisApart) {
  constexpr int kAttempts = 5;
  for (analysis::Averaging averaging :
       {analysis::Averaging::kInfinite, analysis::Averaging::kSlow}) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      effect::Duoscope read, unread;
      for (effect::Duoscope* fx : {&read, &unread}) {
        ASSERT_TRUE(fx->SelectChannelConfig(1));
        fx->SetHostSampleRate(48000.0);
        ChooseAllSettingsOn(*fx, averaging);
      }
      std::atomic<bool> done{false};
      std::atomic<long> reads{0};
      std::thread reader([&] {
        std::vector<double> xs(kPoints), ys(kPoints);
        while (!done.load()) {
          for (int c = 0; c < kNumCurves; ++c) {
            AcfCurveInfo info{};
            read.GetDisplayCurve(c, &info, xs.data(), ys.data(), kPoints);
          }
          AcfDisplaySettings settings{};
          read.GetDisplaySettings(&settings);
          reads.fetch_add(1);
        }
      });
      std::thread editor([&] {
        while (!done.load()) {
          read.RestartAveraging();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      Source a(8), b(8);
      for (int round = 0; round < 30; ++round) {
        PlayStereo(read, a, 20);
        PlayStereo(unread, b, 20);
      }
      done = true;
      reader.join();
      editor.join();
      editortest::FlushKeptBlocks(read);
      editortest::FlushKeptBlocks(unread);
      if (read.DroppedDeferredCount() > 0 && attempt < kAttempts) continue;
      ASSERT_EQ(read.DroppedDeferredCount(), 0u)
          << "the reader outlasted the store of kept blocks in every session";
      EXPECT_GT(reads.load(), 10);
      for (effect::Duoscope* fx : {&read, &unread}) fx->RestartAveraging();
      PlayStereo(read, a, 40);
      PlayStereo(unread, b, 40);
      const Points readPoints = Read(read);
      ExpectSame(readPoints, Read(unread), 1);
      AcfDisplaySettings shown{};
      ASSERT_TRUE(read.GetDisplaySettings(&shown));
      EXPECT_EQ(shown.match, 1);
      EXPECT_NE(shown.matchOffsetDb, 0.0);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, DeferredCurves,
                         testing::Values(Session{"Mono_44k_to_96k", 0, 11u, 44100.0, 96000.0},
                                         Session{"Stereo_48k_to_44k", 1, 12u, 48000.0, 44100.0},
                                         Session{"Stereo_96k_to_48k", 1, 13u, 96000.0, 48000.0},
                                         Session{"Mono_48k_to_192k", 0, 14u, 48000.0, 192000.0}),
                         [](const testing::TestParamInfo<Session>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
