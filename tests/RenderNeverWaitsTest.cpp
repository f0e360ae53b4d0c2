// The audio thread never waits for the effect's mutex: while another thread holds it, every
// render passes its main input through bit for bit and keeps the block; the next render that
// gets the mutex analyses the kept blocks in order, so that the curves end as those of an effect
// that never met a taken mutex. Renders that find the mutex taken make no heap call, and audio
// beyond the store is dropped with a fresh start of the analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "effect/Duoscope.h"
#include "tests/EditorTestEffect.h"
#include "tests/heap/HeapCalls.h"

namespace {

constexpr double kRate = 48000.0;
using analysis::kNumCurves;
constexpr int kPoints = 256;

// What the host does around the render calls of one session.
struct Session {
  const char* name;
  int block;           // frames per render
  bool toggleBypass;   // blocks 100..139 bypassed, set on the audio thread
  bool stopTransport;  // blocks 200..229 with the transport stopped
  bool dropSideChain;  // blocks 300..349 without a side-chain buffer
  bool silentStretch;  // blocks 50..89 silent
};

void PrintTo(const Session& s, std::ostream* os) {
  *os << s.name;
}

// Noise on both main inputs and the side-chain, block after block, the same for every effect.
class Source {
 public:
  explicit Source(unsigned seed) : random(seed) {}
  void Fill(std::vector<float>& channel, bool silent) {
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& sample : channel) sample = silent ? 0.0f : noise(random);
  }

 private:
  std::mt19937 random;
};

// One render of a session's block b on fx, its outputs compared with its inputs.
struct Renderer {
  const Session& session;
  std::vector<float> left, right, sc, out0, out1;

  explicit Renderer(const Session& s)
      : session(s),
        left(static_cast<size_t>(s.block)),
        right(static_cast<size_t>(s.block)),
        sc(static_cast<size_t>(s.block)),
        out0(static_cast<size_t>(s.block)),
        out1(static_cast<size_t>(s.block)) {}

  void Next(Source& source, int b) {
    const bool silent = session.silentStretch && b >= 50 && b < 90;
    source.Fill(left, silent);
    source.Fill(right, silent);
    source.Fill(sc, silent);
  }

  // False when an output sample differs from its input.
  bool Render(effect::Duoscope& fx, int b) {
    if (session.toggleBypass && (b == 100 || b == 140))
      fx.SetHostParamNormalized(ACF_MASTER_BYPASS_ID, b == 100 ? 1.0 : 0.0);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    const AcfRenderContext context = AcfMakeRenderContext(
        inputs, 2, session.dropSideChain && b >= 300 && b < 350 ? nullptr : sc.data(), outputs, 2,
        session.block, session.stopTransport && b >= 200 && b < 230 ? 0 : 1);
    fx.RenderAudio(context);
    const size_t bytes = sizeof(float) * left.size();
    return std::memcmp(out0.data(), left.data(), bytes) == 0 &&
           std::memcmp(out1.data(), right.data(), bytes) == 0;
  }
};

void Prepare(effect::Duoscope& fx) {
  ASSERT_TRUE(fx.SelectChannelConfig(1));
  fx.SetHostSampleRate(kRate);
}

// The stored points of every curve and the levels they stand for, |a - b| <= 1e-9 (1 + |b|).
void ExpectSameCurves(effect::Duoscope& tested, effect::Duoscope& reference) {
  for (int c = 0; c < kNumCurves; ++c) {
    std::vector<double> xs[2], ys[2], hz[2], dB[2];
    effect::Duoscope* fx[2] = {&tested, &reference};
    for (int k = 0; k < 2; ++k) {
      xs[k].assign(kPoints, 0.0);
      ys[k].assign(kPoints, 0.0);
      hz[k].assign(kPoints, 0.0);
      dB[k].assign(kPoints, 0.0);
      AcfCurveInfo info{};
      ASSERT_TRUE(fx[k]->GetDisplayCurve(c, &info, xs[k].data(), ys[k].data(), kPoints));
      ASSERT_TRUE(fx[k]->GetDisplayPointValues(c, hz[k].data(), dB[k].data(), kPoints));
    }
    for (int i = 0; i < kPoints; ++i) {
      for (const auto* v : {xs, ys, dB}) {
        const double a = v[0][static_cast<size_t>(i)];
        const double b = v[1][static_cast<size_t>(i)];
        ASSERT_LE(std::fabs(a - b), 1e-9 * (1.0 + std::fabs(b)))
            << "curve " << c << ", point " << i << ": " << a << " vs " << b;
      }
    }
  }
}

class RenderNeverWaits : public testing::TestWithParam<Session> {};

// A reader takes the effect's mutex and keeps it 20 ms at a time, again and again, while the
// audio thread renders: no render waits for it, every output equals its input, and once the
// kept blocks are analysed the curves are those of an effect nobody held up.
TEST_P(RenderNeverWaits, AReaderHoldingTheMutexCannotHoldUpTheAudio) {
  const Session& session = GetParam();
  constexpr int kBlocks = 400;
  effect::Duoscope tested;
  effect::Duoscope reference;
  Prepare(tested);
  Prepare(reference);

  std::atomic<bool> done{false};
  std::atomic<long> holds{0};
  std::thread reader([&] {
    while (!done.load()) {
      {
        WDL_MutexLock lock(&tested.GetMutex());
        holds.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Longer than the audio thread's pause between renders (at most 3 ms): a render in every
      // pause of the reader gets the mutex and analyses the kept blocks, whatever their phase.
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
  });

  long blocked = -1;
  int mismatches = 0;
  std::thread audio([&] {
    Renderer renderer(session);
    Source source(17);
    for (int b = 0; b < kBlocks; ++b) {
      renderer.Next(source, b);
      if (!renderer.Render(tested, b)) ++mismatches;
      // About a microsecond a frame, twenty times real time at 48 kHz: the reader has room to
      // take the mutex, and the store of kept blocks (192,000 frames) fills only if a hold
      // lasted ten times the reader's 20 ms, as it can on a loaded machine at a faster pace.
      std::this_thread::sleep_for(std::chrono::microseconds(std::max(500, session.block)));
    }
    blocked = WDL_Mutex::BlockedEntersOnThisThread();
  });
  audio.join();
  done = true;
  reader.join();

  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(blocked, 0) << "the audio thread waited for the effect's mutex";
  EXPECT_GT(holds.load(), 0);
  EXPECT_GT(tested.DeferredRenderCount(), 0u) << "the reader never held the mutex during a render";
  EXPECT_EQ(tested.DroppedDeferredCount(), 0u);

  Renderer renderer(session);
  Source source(17);
  for (int b = 0; b < kBlocks; ++b) {
    renderer.Next(source, b);
    ASSERT_TRUE(renderer.Render(reference, b));
  }
  EXPECT_EQ(reference.DeferredRenderCount(), 0u);
  editortest::FlushKeptBlocks(tested);
  editortest::FlushKeptBlocks(reference);
  ExpectSameCurves(tested, reference);
}

const Session kSessions[] = {
    {"plain_512", 512, false, false, false, false},
    {"short_blocks_64", 64, false, false, false, false},
    {"long_blocks_3000", 3000, false, false, false, false},
    {"bypass_transport_sidechain_silence", 256, true, true, true, true},
};
INSTANTIATE_TEST_SUITE_P(Sessions, RenderNeverWaits, testing::ValuesIn(kSessions),
                         [](const testing::TestParamInfo<Session>& param) {
                           return std::string(param.param.name);
                         });

// Renders that find the mutex taken keep their blocks without a heap call.
TEST(RenderNeverWaitsAlone, KeepingABlockMakesNoHeapCall) {
  if (!heap::CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  const Session session{"heap", 512, false, false, false, false};
  effect::Duoscope fx;
  Prepare(fx);
  Renderer renderer(session);
  Source source(3);
  renderer.Next(source, 0);
  ASSERT_TRUE(renderer.Render(fx, 0));
  WDL_MutexLock lock(&fx.GetMutex());
  long calls = -1;
  uint64_t deferred = 0;
  std::thread audio([&] {
    heap::CountScope scope;
    for (int b = 1; b < 50; ++b) {
      renderer.Next(source, b);
      renderer.Render(fx, b);
    }
    scope.Stop();
    calls = scope.Calls();
    deferred = fx.DeferredRenderCount();
  });
  audio.join();
  EXPECT_EQ(deferred, 49u);
  EXPECT_EQ(calls, 0);
}

// A reader that keeps the mutex longer than the store lasts (about 4 s at 48 kHz): the oldest
// kept audio is dropped, and the analysis starts anew, as at a transport start, with the blocks
// kept since. The curves then equal those of an effect reset at that point that saw only them.
TEST(RenderNeverWaitsAlone, AudioBeyondTheStoreRestartsTheAnalysis) {
  constexpr int kBlock = 512;
  constexpr int kBefore = 40;
  constexpr int kHeld = 500;
  // Blocks of two main inputs and the side-chain that the store holds.
  constexpr int kCapacity = DeferredBlocks::kMaxFrames / kBlock;
  constexpr int kKept = (kHeld - 1) % kCapacity + 1;
  static_assert(kHeld > kCapacity, "the reader must outlast the store");
  const Session session{"overflow", kBlock, false, false, false, false};

  effect::Duoscope tested;
  Prepare(tested);
  Renderer renderer(session);
  Source source(29);
  for (int b = 0; b < kBefore; ++b) {
    renderer.Next(source, b);
    ASSERT_TRUE(renderer.Render(tested, b));
  }
  bool passed = true;
  {
    WDL_MutexLock lock(&tested.GetMutex());
    std::thread audio([&] {
      for (int b = kBefore; b < kBefore + kHeld; ++b) {
        renderer.Next(source, b);
        passed = renderer.Render(tested, b) && passed;
      }
    });
    audio.join();
  }
  EXPECT_TRUE(passed) << "an output differed from its input while the mutex was held";
  EXPECT_EQ(tested.DeferredRenderCount(), static_cast<uint64_t>(kHeld));
  EXPECT_EQ(tested.DroppedDeferredCount(), 1u);
  editortest::FlushKeptBlocks(tested);

  effect::Duoscope reference;
  Prepare(reference);
  Renderer again(session);
  Source same(29);
  for (int b = 0; b < kBefore + kHeld; ++b) {
    again.Next(same, b);
    if (b == kBefore + kHeld - kKept) reference.Reset();
    if (b < kBefore || b >= kBefore + kHeld - kKept) {
      ASSERT_TRUE(again.Render(reference, b));
    }
  }
  editortest::FlushKeptBlocks(reference);
  ExpectSameCurves(tested, reference);
}

}  // namespace
