/*
 * Checks the reset, tracking and queueing rules of the analysis objects by driving them with known
 * data. A subclass that counts resets stands in for a real processing object, so the tests can see
 * whether a reset given to the object or its channel arrives exactly once. Samples come from a
 * fixed ramp, run through a whole engine or through a single channel's frame pass. With
 * rectangular windows and no overlap the output repeats the input, so expected values can be read
 * straight from the ramp.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "analysis/FftProcessObj16.h"
#include "analysis/ProcessObj.h"
#include "analysis/ProcessObjChannel.h"
#include "analysis/Windows.h"
#include "tests/AnalysisTestHelpers.h"

namespace {

// The using declaration for Reset keeps the four-argument overload callable, since the override
// below would otherwise hide it. That overload is counted too, because it ends in the virtual
// Reset().
class CountingObj : public analysis::ProcessObj {
 public:
  using ProcessObj::ProcessObj;
  using ProcessObj::Reset;
  void Reset() override {
    ProcessObj::Reset();
    resets++;
  }
  int resets = 0;
};

// The inputs are applied over a known earlier state. The expected rate is an int because the
// object reports whole hertz.
struct ResetCase {
  std::string name;
  int bufferSize, overlapping, oversampling;
  double sampleRate;
  int expectedBufferSize, expectedOverlapping, expectedOversampling, expectedSampleRate;
};

void PrintTo(const ResetCase& c, std::ostream* os) {
  *os << c.name;
}

class ProcessObjReset : public testing::TestWithParam<ResetCase> {};

// The first Reset sets 2048, 4, 2 and 48000, so a rejected argument shows up as the earlier value
// surviving. The count is taken after it, leaving just the second call to be measured.
TEST_P(ProcessObjReset, StoresOnlyPositiveValuesAndAlwaysResets) {
  const ResetCase& c = GetParam();
  CountingObj obj(2048);
  obj.Reset(2048, 4, 2, 48000.0);
  const int resetsBefore = obj.resets;
  obj.Reset(c.bufferSize, c.overlapping, c.oversampling, c.sampleRate);
  EXPECT_EQ(obj.resets, resetsBefore + 1);
  EXPECT_EQ(obj.GetBufferSize(), c.expectedBufferSize);
  EXPECT_EQ(obj.GetOverlapping(), c.expectedOverlapping);
  EXPECT_EQ(obj.GetOversampling(), c.expectedOversampling);
  EXPECT_EQ(obj.GetSampleRate(), c.expectedSampleRate);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ProcessObjReset,
    testing::Values(ResetCase{"NoneStored", 0, -1, 0, 0.0, 2048, 4, 2, 48000},
                    ResetCase{"NegativeRate", 1024, 0, 4, -44100.0, 1024, 4, 4, 48000},
                    ResetCase{"AllStored", 512, 2, 1, 44100.0, 512, 2, 1, 44100},
                    ResetCase{"RateTruncated", 0, 0, 0, 44099.999, 2048, 4, 2, 44099},
                    // Positive but below 1 Hz: stored, truncated to 0.
                    ResetCase{"TinyRate", 0, 0, 0, 0.5, 2048, 4, 2, 0}),
    [](const auto& p) { return p.param.name; });

// Values climb from -0.4 in steps of 0.001 and repeat after 1000 samples, so within the 768
// samples compared below no two are equal and a shifted read is caught.
WDL_TypedBuf<double> Ramp(int n) {
  WDL_TypedBuf<double> buf(n);
  for (int i = 0; i < n; i++) buf[i] = 0.001 * (i % 1000) - 0.4;
  return buf;
}

// Runs frames of a ramp through a one-channel engine carrying obj.
void RunFrames(analysis::ProcessObj& obj, int frames) {
  analysis::FftProcessObj16 engine({&obj}, 1, 0, 256, 1, 1, 44100.0);
  engine.SetAnalysisWindow(-1, analysis::WindowRectangular);
  engine.SetSynthesisWindow(-1, analysis::WindowRectangular);
  const BufferList inputs = {Ramp(256 * frames)};
  engine.Process(inputs, {}, nullptr);
}

TEST(ProcessObjTracks, UnconfiguredTracksStayEmpty) {
  CountingObj obj(256);
  RunFrames(obj, 5);
  // Starts with three elements so that a size of 0 afterwards proves the getter emptied the buffer
  // instead of leaving it alone.
  WDL_TypedBuf<double> values(3);
  obj.GetCurrentInput(&values);
  EXPECT_EQ(values.GetSize(), 0);
  obj.GetCurrentOutput(&values);
  EXPECT_EQ(values.GetSize(), 0);
}

TEST(ProcessObjTracks, ConfiguredTracksKeepTheLatestFramesAndResetToZeros) {
  struct {
    bool trackInput, trackOutput;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.trackInput) + std::to_string(c.trackOutput));
    CountingObj obj(256);
    obj.Reset(256, 1, 1, 44100.0);
    obj.SetTrackIO(100, c.trackInput, c.trackOutput, 1.0);
    RunFrames(obj, 3);
    WDL_TypedBuf<double> in;
    WDL_TypedBuf<double> out;
    obj.GetCurrentInput(&in);
    obj.GetCurrentOutput(&out);
    ASSERT_EQ(in.GetSize(), c.trackInput ? 100 : 0);
    ASSERT_EQ(out.GetSize(), c.trackOutput ? 100 : 0);
    // The last 100 samples of the third frame (input) and of its identity result (output).
    const WDL_TypedBuf<double> ramp = Ramp(768);
    // Three frames of 256 make 768 samples, so the last 100 start at 768 - 100 = 668. The input
    // must match as a double; the output has been through the engine and is allowed rounding
    // error.
    for (int i = 0; i < in.GetSize(); i++) ASSERT_DOUBLE_EQ(in[i], ramp[668 + i]) << i;
    for (int i = 0; i < out.GetSize(); i++) ASSERT_NEAR(out[i], ramp[668 + i], 1e-12) << i;

    // A reset clears the track's contents but keeps its length: a configured input track still
    // returns 100 samples, all zero.
    obj.Reset();
    obj.GetCurrentInput(&in);
    EXPECT_EQ(in.GetSize(), c.trackInput ? 100 : 0);
    for (double x : in) EXPECT_EQ(x, 0.0);
  }
}

// The hop is the buffer size divided by the overlap in whole numbers, so 1024 with overlap 3 gives
// 341.
struct ChannelResetCase {
  int bufferSize, overlapping, oversampling;
  int hop;
};

void PrintTo(const ChannelResetCase& c, std::ostream* os) {
  *os << "N " << c.bufferSize << " ov " << c.overlapping << " os " << c.oversampling;
}

class ChannelReset : public testing::TestWithParam<ChannelResetCase> {};

TEST_P(ChannelReset, ReturnsToTheStartOfAStream) {
  const ChannelResetCase& c = GetParam();
  CountingObj obj(c.bufferSize);
  analysis::ProcessObjChannel channel(&obj, c.bufferSize);
  channel.Reset(c.bufferSize, c.overlapping, c.oversampling, 48000.0);
  const int resetsAfterFirst = obj.resets;
  // One reset in total also shows that constructing the channel does not reset the object.
  EXPECT_EQ(resetsAfterFirst, 1);
  EXPECT_EQ(obj.GetSampleRate(), 48000);
  EXPECT_EQ(obj.GetOversampling(), c.oversampling);

  // Dirty it: queue samples, run a pass, queue output.
  const WDL_TypedBuf<double> ramp = Ramp(c.bufferSize * 2);
  channel.AddInputSamples(ramp.Get(), ramp.GetSize());
  analysis_test::RunFramePass(channel);
  WDL_TypedBuf<double> out;
  channel.GetOutput(out, 16);
  // Output must still be queued here, or the empty-queue check after the reset would prove
  // nothing.
  ASSERT_GT(channel.GetOutputFifo().GetSize(), 0);

  channel.Reset();
  EXPECT_EQ(obj.resets, resetsAfterFirst + 1);
  EXPECT_EQ(channel.GetHopSize(), c.hop);
  EXPECT_EQ(channel.GetInputFifo().GetSize(), 0);
  EXPECT_EQ(channel.GetOutputFifo().GetSize(), 0);
  EXPECT_EQ(channel.GetLatencyCounter(), c.bufferSize);
  EXPECT_FALSE(channel.GetNoFrame());
  ASSERT_EQ(channel.GetResultBuf().GetSize(), c.bufferSize);
  for (double x : channel.GetResultBuf()) ASSERT_EQ(x, 0.0);
  // Both sizes scale with oversampling: 1024 at 2 gives 4096 overlap-add samples and 2048 FFT
  // bins, while the windows stay at 1024.
  ASSERT_EQ(channel.GetOverlapAddBuf().GetSize(), 2 * c.bufferSize * c.oversampling);
  for (double x : channel.GetOverlapAddBuf()) ASSERT_EQ(x, 0.0);
  ASSERT_EQ(channel.GetFftBuf().GetSize(), c.bufferSize * c.oversampling);
  for (const FftComplex& bin : channel.GetFftBuf()) ASSERT_TRUE(bin.re == 0.0 && bin.im == 0.0);
  EXPECT_EQ(channel.GetAnalysisWindow().GetSize(), c.bufferSize);
  EXPECT_EQ(channel.GetSynthesisWindow().GetSize(), c.bufferSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChannelReset,
                         testing::Values(ChannelResetCase{2048, 1, 1, 2048},
                                         ChannelResetCase{2048, 4, 1, 512},
                                         ChannelResetCase{1024, 3, 2, 341},
                                         ChannelResetCase{256, 2, 4, 128}));

// Unlike the processing object, which ignores a rate of 0, the channel stores it. The null object
// shows that a channel can be reset without one.
TEST(ProcessObjChannel, ResetStoresValuesAsGivenAndRearmsTheLatency) {
  analysis::ProcessObjChannel channel(nullptr, 2048);
  EXPECT_EQ(channel.GetLatencyCounter(), 2048);
  channel.Reset(512, 2, 1, 0.0);
  EXPECT_EQ(channel.GetBufferSize(), 512);
  EXPECT_EQ(channel.GetSampleRate(), 0.0);
  EXPECT_EQ(channel.GetLatency(), 512);
  EXPECT_EQ(channel.GetLatencyCounter(), 512);
  EXPECT_EQ(channel.GetHopSize(), 256);
}

TEST(ProcessObjChannel, TakeOutputOfMoreThanQueuedTakesNothing) {
  analysis::ProcessObjChannel channel(nullptr, 64);
  channel.Reset(64, 1, 1, 44100.0);
  channel.SetAnalysisWindowMode(analysis::WindowRectangular);
  const WDL_TypedBuf<double> ramp = Ramp(64);
  channel.AddInputSamples(ramp.Get(), 64);
  analysis_test::RunFramePass(channel);
  ASSERT_EQ(channel.GetOutputFifo().GetSize(), 64);

  // The 7.0 fill reveals any write by the refused call. Asking for 65 of 64 samples fails and
  // leaves the queue whole; taking 60 then leaves 4, with ramp sample 60 at the front.
  std::vector<double> dst(100, 7.0);
  EXPECT_FALSE(channel.TakeOutput(dst.data(), 65));
  EXPECT_EQ(channel.GetOutputFifo().GetSize(), 64);
  EXPECT_EQ(dst[0], 7.0);
  EXPECT_TRUE(channel.TakeOutput(dst.data(), 60));
  EXPECT_EQ(channel.GetOutputFifo().GetSize(), 4);
  EXPECT_NEAR(dst[59], ramp[59], 1e-12);
  EXPECT_NEAR(channel.GetOutputFifo()[0], ramp[60], 1e-12);
}

}  // namespace
