// The channels of an engine share windows and scratch buffers where they can; every channel
// must still apply its own windows and finish its own hops.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/FftProcessObj16.h"
#include "analysis/ProcessObj.h"
#include "analysis/Windows.h"
#include "tests/AnalysisTestHelpers.h"

namespace {

using analysis::FftProcessObj16;
using analysis::WindowHanning;
using analysis::WindowHanningOverlap;
using analysis::WindowRectangular;

using analysis_test::Noise;

// Keeps the frame before and after each window of the last frame pass, and the last hop.
class WindowProbe : public analysis::ProcessObj {
 public:
  using ProcessObj::ProcessObj;
  void ProcessSamplesBuffer(WDL_TypedBuf<double>* io, WDL_TypedBuf<double>*) override {
    // Each hook copies the samples, since the checks run only after Process has returned and the
    // channels share scratch buffers that later work may overwrite.
    raw.Set(io->Get(), io->GetSize());
  }
  void ProcessSamplesBufferWin(WDL_TypedBuf<double>* io, WDL_TypedBuf<double>*) override {
    analysed.Set(io->Get(), io->GetSize());
  }
  void ProcessSamplesBufferResult(WDL_TypedBuf<double>* io, WDL_TypedBuf<double>*) override {
    result.Set(io->Get(), io->GetSize());
  }
  void ProcessSamplesPost(WDL_TypedBuf<double>* io, WDL_TypedBuf<double>*) override {
    synthesised.Set(io->Get(), io->GetSize());
  }
  void ProcessOutputSamples(WDL_TypedBuf<double>* io) override {
    hop.Set(io->Get(), io->GetSize());
    // Added in place after the copy, so hop keeps the samples as they came while the engine goes
    // on with the shifted ones.
    for (double& x : *io) x += offset;
  }
  WDL_TypedBuf<double> raw, analysed, result, synthesised, hop;
  // At 0.0 the probe leaves the audio unchanged; a distinct value per channel marks whose hop
  // reached an output.
  double offset = 0.0;
};

// Entry ch of probes must be the processor of engine channel ch. Call it after a Process that ran
// a frame pass and before the modes change again, so that the recorded frames and the engine's
// current windows belong together.
void ExpectOwnWindows(const FftProcessObj16& engine, const std::vector<WindowProbe*>& probes) {
  for (int ch = 0; ch < static_cast<int>(probes.size()); ch++) {
    SCOPED_TRACE(ch);
    const WindowProbe& p = *probes[ch];
    const WDL_TypedBuf<double>& analysis = engine.GetChannel(ch).GetAnalysisWindow();
    const WDL_TypedBuf<double>& synthesis = engine.GetChannel(ch).GetSynthesisWindow();
    // Guards the indexing below, and fails for a probe whose analysed frame is still empty.
    ASSERT_EQ(p.analysed.GetSize(), analysis.GetSize());
    for (int i = 0; i < analysis.GetSize(); i++) {
      // Exact equality is intended: the expected value is the same product of two doubles, so even
      // a slightly different window shows.
      ASSERT_EQ(p.analysed[i], p.raw[i] * analysis[i]) << i;
      ASSERT_EQ(p.synthesised[i], p.result[i] * synthesis[i]) << i;
    }
  }
}

// Modes for channels 0 and 1 only; channel 2, the side chain, keeps the engine's defaults and is
// checked against those.
struct ModeCase {
  int overlapping;
  int analysis0, synthesis0, analysis1, synthesis1;
};

class SharedWindows : public testing::TestWithParam<ModeCase> {};

TEST_P(SharedWindows, EachChannelAppliesItsOwnWindows) {
  const ModeCase& c = GetParam();
  constexpr int n = 256;
  WindowProbe p0(n), p1(n), p2(n);
  FftProcessObj16 engine({&p0, &p1, &p2}, 2, 1, n, c.overlapping, 1, 44100.0);
  engine.SetAnalysisWindow(0, c.analysis0);
  engine.SetSynthesisWindow(0, c.synthesis0);
  engine.SetAnalysisWindow(1, c.analysis1);
  engine.SetSynthesisWindow(1, c.synthesis1);
  std::mt19937 rng(21);
  for (int call = 0; call < 6; call++) {
    engine.Process({Noise(n, rng), Noise(n, rng)}, {Noise(n, rng)}, nullptr);
    ExpectOwnWindows(engine, {&p0, &p1, &p2});
  }
  // Channel 0, whose windows the others may use, changes its modes mid-stream.
  engine.SetAnalysisWindow(0, WindowRectangular);
  engine.SetSynthesisWindow(0, WindowRectangular);
  // Checked only after another Process, because new modes are built at the next frame pass; until
  // then the probes hold frames made with the old windows.
  for (int call = 0; call < 3; call++) {
    engine.Process({Noise(n, rng), Noise(n, rng)}, {Noise(n, rng)}, nullptr);
    ExpectOwnWindows(engine, {&p0, &p1, &p2});
  }
}

// The cases cover equal modes on both channels, a difference in the analysis window alone, and
// differences in both windows.
INSTANTIATE_TEST_SUITE_P(
    Modes, SharedWindows,
    testing::Values(
        ModeCase{1, WindowHanning, WindowHanning, WindowHanning, WindowHanning},
        ModeCase{1, WindowHanning, WindowHanning, WindowRectangular, WindowHanning},
        ModeCase{2, WindowHanning, WindowHanning, WindowHanning, WindowHanning},
        ModeCase{4, WindowHanningOverlap, WindowHanningOverlap, WindowHanning, WindowRectangular},
        ModeCase{2, WindowRectangular, WindowRectangular, WindowHanningOverlap, WindowHanning}));

// The hop copies share one buffer: what one channel's processor writes into its hop must not
// reach another channel's output.
TEST(SharedScratch, EachChannelQueuesItsOwnHop) {
  constexpr int n = 128;
  WindowProbe p0(n), p1(n);
  p0.offset = 100.0;
  p1.offset = -100.0;
  FftProcessObj16 engine({&p0, &p1}, 2, 0, n, 2, 1, 44100.0);
  engine.SetAnalysisWindow(-1, WindowRectangular);
  engine.SetSynthesisWindow(-1, WindowRectangular);
  std::mt19937 rng(22);
  BufferList outputs(2, WDL_TypedBuf<double>(n));
  for (int call = 0; call < 4; call++) {
    const BufferList inputs = {Noise(n, rng), Noise(n, rng)};
    const bool delivered = engine.Process(inputs, {}, &outputs);
    if (!delivered) continue;
    for (int i = 0; i < n; i++) {
      // The limit leaves 10 for the noise around the offset of 100. With channel 1's -100 in this
      // hop the sample would lie near -100, or near 0 if both offsets were added, and fail either
      // way.
      ASSERT_GT(outputs[0][i], 90.0) << call << " " << i;
      ASSERT_LT(outputs[1][i], -90.0) << call << " " << i;
    }
  }
}

}  // namespace
