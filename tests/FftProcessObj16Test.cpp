/*
 * Checks how FftProcessObj16 cuts incoming blocks into overlapping frames, takes them through the
 * hooks of a ProcessObj and gives back a stream one frame late. Seeded noise goes in block by
 * block; small ProcessObj subclasses record, log or change what the hooks receive, and the tests
 * compare outputs, queue sizes and channel state read through GetChannel. Channels are numbered
 * main first, then side chain. Expected counts rest on one rule: a pass needs a full frame on
 * channel 0 and uses up one hop, the buffer size divided by the overlapping factor. A stream
 * starts with a frame of latency, so the order and length of earlier calls decide what a later
 * call returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/Fft.h"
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

// The comparison is exact, with no tolerance, because silence is expected as true zeros and not as
// small rounding residue. An empty buffer counts as all zero, so this says nothing about length.
bool AllZero(const WDL_TypedBuf<double>& buf) {
  for (double x : buf) {
    if (x != 0.0) return false;
  }
  return true;
}

// Both parts of each bin must be zero. As with the overload for samples, an empty spectrum passes,
// which is why tests that care about the length check GetSize as well.
bool AllZero(const WDL_TypedBuf<FftComplex>& buf) {
  for (const FftComplex& c : buf) {
    if (c.re != 0.0 || c.im != 0.0) return false;
  }
  return true;
}

// Counts frame passes and keeps what the spectral hook saw.
class Recorder : public analysis::ProcessObj {
 public:
  using ProcessObj::ProcessObj;
  using ProcessObj::Reset;
  // Overriding this overload hides the base class's others of the same name, so the using
  // declaration above has to stay for them to remain callable on a Recorder.
  void Reset() override {
    ProcessObj::Reset();
    resets++;
  }
  // Counts passes at the first hook of a frame pass, so a pass is counted whether or not the
  // transform is skipped later on.
  void ProcessSamplesBuffer(WDL_TypedBuf<double>* io, WDL_TypedBuf<double>* sc) override {
    ProcessObj::ProcessSamplesBuffer(io, sc);
    frames++;
  }
  // Copies the spectra before the gain is applied, so lastSpectrum holds what the engine delivered
  // and not what the hook handed back.
  void ProcessFftBuffer(WDL_TypedBuf<FftComplex>* io, WDL_TypedBuf<FftComplex>* sc) override {
    fftCalls++;
    lastSpectrum.Set(io->Get(), io->GetSize());
    hadScSpectrum = sc != nullptr;
    // Without a side chain the previous copy is left in place; read hadScSpectrum before relying
    // on lastScSpectrum.
    if (sc != nullptr) lastScSpectrum.Set(sc->Get(), sc->GetSize());
    // Sticky over the whole run: one non-zero side-chain bin in one frame makes it false for good.
    // A missing side chain counts as zero, so a test should also check hadScSpectrum.
    scSpectrumAlwaysZero = scSpectrumAlwaysZero && (sc == nullptr || AllZero(*sc));
    // The edit happens in the engine's own buffer, so the gain reaches the inverse transform. The
    // default gain of 1 leaves the spectrum as it was.
    for (FftComplex& c : *io) c = {c.re * spectrumGain, c.im * spectrumGain};
  }
  int resets = 0;
  int frames = 0;
  int fftCalls = 0;
  double spectrumGain = 1.0;
  bool hadScSpectrum = false;
  bool scSpectrumAlwaysZero = true;
  WDL_TypedBuf<FftComplex> lastSpectrum;
  WDL_TypedBuf<FftComplex> lastScSpectrum;
};

// One stream of equal blocks with its expected effect per call. The two vectors run in parallel
// and must have the same length, since the test loops over the first and indexes both.
struct FramePassCase {
  // Becomes part of the test's name through the generator lambda, so it must be unique within its
  // list and made of letters, digits and underscores.
  std::string name;
  int overlapping;
  int blockSize;
  std::vector<int> passesPerCall;
  std::vector<int> queuedAfterCall;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FramePassCase& c, std::ostream* os) {
  *os << c.name;
}

class FramePasses : public testing::TestWithParam<FramePassCase> {};

// All four channels receive blocks of the same length, so their input queues must shrink in step
// although channel 0 alone starts the passes.
TEST_P(FramePasses, RunWhenChannelZeroHoldsAFrame) {
  const FramePassCase& c = GetParam();
  Recorder obj(2048);
  // One processor for four channels: the list may be shorter than the channel count, and the
  // remaining channels run without one.
  FftProcessObj16 engine({&obj}, 2, 2, 2048, c.overlapping, 1, 48000.0);
  std::mt19937 rng(1);
  for (size_t call = 0; call < c.passesPerCall.size(); call++) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    const int framesBefore = obj.frames;
    const BufferList inputs = {Noise(c.blockSize, rng), Noise(c.blockSize, rng)};
    const BufferList scInputs = {Noise(c.blockSize, rng), Noise(c.blockSize, rng)};
    // With no outputs to fill, the call reports true even while the first frame is still
    // incomplete.
    EXPECT_TRUE(engine.Process(inputs, scInputs, nullptr));
    EXPECT_EQ(obj.frames - framesBefore, c.passesPerCall[call]);
    for (int ch = 0; ch < 4; ch++)
      EXPECT_EQ(engine.GetChannel(ch).GetInputFifo().GetSize(), c.queuedAfterCall[call]) << ch;
  }
}

// Each pass removes one hop, not one frame. Blocks5000: 5000 samples give 2 passes and leave 904;
// 5904 give 2 and leave 1808; 6808 give 3 and leave 664. With Blocks4096_Overlapping2 the hop is
// 1024: passes run at 4096, 3072 and 2048 queued samples, which makes 3 and leaves 1024, and the
// next call starts from 5120 and makes 4.
INSTANTIATE_TEST_SUITE_P(
    N2048, FramePasses,
    testing::Values(FramePassCase{"Blocks512",
                                  1,
                                  512,
                                  {0, 0, 0, 1, 0, 0, 0, 1},
                                  {512, 1024, 1536, 0, 512, 1024, 1536, 0}},
                    FramePassCase{"Blocks5000", 1, 5000, {2, 2, 3}, {904, 1808, 664}},
                    FramePassCase{"Blocks512_Overlapping4",
                                  4,
                                  512,
                                  {0, 0, 0, 1, 1, 1},
                                  {512, 1024, 1536, 1536, 1536, 1536}},
                    FramePassCase{"Blocks2047", 1, 2047, {0, 1, 1}, {2047, 2046, 2045}},
                    FramePassCase{"Blocks4096_Overlapping2", 2, 4096, {3, 4}, {1024, 1024}},
                    FramePassCase{
                        "Blocks64_Overlapping8", 8, 64, {0, 0, 0, 0}, {64, 128, 192, 256}}),
    [](const auto& p) { return p.param.name; });

// Only channel 0 decides; another channel without a full frame sits the pass out.
TEST(FramePasses, ChannelsWithoutAFrameSitOut) {
  Recorder main0(2048);
  Recorder main1(2048);
  FftProcessObj16 engine({&main0, &main1}, 2, 0, 2048, 1, 1, 48000.0);
  std::mt19937 rng(2);
  // Channel 0 has exactly one frame, channel 1 only 1000 samples. The pass runs for channel 0,
  // while channel 1 is marked as having no frame and keeps its samples.
  engine.Process({Noise(2048, rng), Noise(1000, rng)}, {}, nullptr);
  EXPECT_EQ(main0.frames, 1);
  EXPECT_EQ(main1.frames, 0);
  EXPECT_TRUE(engine.GetChannel(1).GetNoFrame());
  EXPECT_EQ(engine.GetChannel(1).GetInputFifo().GetSize(), 1000);
  // Channel 1 now holds 1000 + 5000 = 6000 samples, more than two frames, yet nothing runs because
  // channel 0 has only 10.
  engine.Process({WDL_TypedBuf<double>(10), Noise(5000, rng)}, {}, nullptr);
  EXPECT_EQ(main0.frames, 1);
  EXPECT_EQ(engine.GetChannel(1).GetInputFifo().GetSize(), 6000);
}

// One resynthesis setup: windows, overlap, oversampling and the block lengths in which the stream
// arrives. The result should not depend on how the stream is cut into blocks.
struct StreamCase {
  std::string name;
  int analysisMode;
  int synthesisMode;
  int overlapping;
  int oversampling;
  std::vector<int> blockSizes;  // repeated until the stream is long enough
  // Equals the frame length less one hop: 2048 - 512 = 1536 for an overlapping of 4, 1024 for 2,
  // and 0 without overlap. Earlier samples are missing the share of some frames and would come out
  // at the wrong level.
  int settle;                   // input samples not yet covered by every overlapping frame
  // Rectangular windows must reproduce the input to rounding error; the Hanning cases are allowed
  // a wider margin of 1e-3.
  double tolerance;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class Resynthesis : public testing::TestWithParam<StreamCase> {};

// Output sample t is the resynthesis of input sample t - 2048; the call returns false exactly
// while it has delivered nothing but that initial silence.
TEST_P(Resynthesis, UnchangedSpectrumReturnsTheInputOneFrameLate) {
  const StreamCase& c = GetParam();
  constexpr int n = 2048;
  Recorder obj(n);
  FftProcessObj16 engine({&obj}, 1, 0, n, c.overlapping, c.oversampling, 44100.0);
  // Channel -1 addresses all channels. The windows are set before the first block because a change
  // takes effect at the next frame pass.
  engine.SetAnalysisWindow(-1, c.analysisMode);
  engine.SetSynthesisWindow(-1, c.synthesisMode);

  std::mt19937 rng(3);
  std::vector<double> in;
  std::vector<double> out;
  // The buffer starts out empty; Process has to size it to the length of the input block, which
  // the loop asserts.
  BufferList outputs(1);
  // Runs until at least six frames have gone in, cycling through the block sizes, so the check
  // below covers several frames after the latency and the settling time.
  for (size_t call = 0; in.size() < 6 * n; call++) {
    const int block = c.blockSizes[call % c.blockSizes.size()];
    const BufferList inputs = {Noise(block, rng)};
    in.insert(in.end(), inputs[0].begin(), inputs[0].end());
    const bool delivered = engine.Process(inputs, {}, &outputs);
    ASSERT_EQ(outputs[0].GetSize(), block);
    // The comparison is strict. With blocks of 512 the fourth call reaches 2048 samples and has
    // still delivered pure latency, so it returns false; the fifth reaches 2560 and returns true.
    // A first block of 5000 returns true at once, with 2048 zeros at its head.
    EXPECT_EQ(delivered, static_cast<int>(in.size()) > n) << "call " << call + 1;
    if (!delivered) {
      EXPECT_TRUE(AllZero(outputs[0]));
    }
    out.insert(out.end(), outputs[0].begin(), outputs[0].end());
  }
  // The latency must be exact zeros, not values that merely lie within the tolerance.
  for (int t = 0; t < n; t++) ASSERT_EQ(out[t], 0.0) << t;
  // Skips the latency and then the samples that not all overlapping frames have covered yet.
  for (size_t t = n + c.settle; t < out.size(); t++)
    ASSERT_NEAR(out[t], in[t - n], c.tolerance) << t;
}

INSTANTIATE_TEST_SUITE_P(
    N2048, Resynthesis,
    testing::Values(
        StreamCase{
            "Rectangular_Blocks512", WindowRectangular, WindowRectangular, 1, 1, {512}, 0, 1e-12},
        StreamCase{
            "Rectangular_Blocks5000", WindowRectangular, WindowRectangular, 1, 1, {5000}, 0, 1e-12},
        StreamCase{"Rectangular_MixedBlocks",
                   WindowRectangular,
                   WindowRectangular,
                   1,
                   1,
                   {1, 2047, 64, 3000, 2048, 2049},
                   0,
                   1e-12},
        StreamCase{"Rectangular_Oversampling2",
                   WindowRectangular,
                   WindowRectangular,
                   1,
                   2,
                   {512},
                   0,
                   1e-12},
        StreamCase{"Rectangular_Overlapping4",
                   WindowRectangular,
                   WindowRectangular,
                   4,
                   1,
                   {700},
                   1536,
                   1e-12},
        StreamCase{"HanningOverlap_Overlapping4",
                   WindowHanningOverlap,
                   WindowHanningOverlap,
                   4,
                   1,
                   {512},
                   1536,
                   1e-3},
        StreamCase{"HanningOverlap_Overlapping2",
                   WindowHanningOverlap,
                   WindowHanningOverlap,
                   2,
                   1,
                   {512},
                   1024,
                   1e-3}),
    [](const auto& p) { return p.param.name; });

TEST(Resynthesis, FourSilentCallsThenTheFirstSamples) {
  Recorder obj(2048);
  FftProcessObj16 engine({&obj}, 1, 0, 2048, 1, 1, 44100.0);
  engine.SetAnalysisWindow(-1, WindowRectangular);
  engine.SetSynthesisWindow(-1, WindowRectangular);
  std::mt19937 rng(4);
  const BufferList first = {Noise(512, rng)};
  BufferList outputs = {WDL_TypedBuf<double>(512)};
  for (int call = 1; call <= 4; call++) {
    // Dirties the buffer before each call, so the check proves that a call returning false writes
    // silence and does not just leave the buffer alone.
    outputs[0][7] = 1.0;
    EXPECT_FALSE(engine.Process(call == 1 ? first : BufferList{Noise(512, rng)}, {}, &outputs));
    EXPECT_TRUE(AllZero(outputs[0])) << call;
  }
  // Four blocks of 512 used up the 2048 samples of latency, so the fifth call returns the very
  // first block.
  EXPECT_TRUE(engine.Process({Noise(512, rng)}, {}, &outputs));
  for (int i = 0; i < 512; i++) ASSERT_NEAR(outputs[0][i], first[0][i], 1e-12) << i;
}

// A channel without any frame of its own still counts as delivered.
TEST(Resynthesis, UnfedMainChannelDoesNotHoldBackTheCall) {
  // The processor list is empty, so this also shows that channels stream without a ProcessObj
  // attached.
  FftProcessObj16 engine({}, 2, 0, 256, 1, 1, 44100.0);
  std::mt19937 rng(5);
  BufferList outputs(2);
  for (int call = 1; call <= 4; call++) {
    const bool delivered = engine.Process({Noise(128, rng), WDL_TypedBuf<double>()}, {}, &outputs);
    // Channel 0 decides the result: two blocks of 128 fill the latency of 256, and the third call
    // delivers, although channel 1 has received nothing at all.
    EXPECT_EQ(delivered, call > 2) << call;
    EXPECT_TRUE(AllZero(outputs[1]));
  }
}

// A sequence of GetOutput requests on one channel. All vectors are indexed by request and must be
// equally long; each request starts from the queue and latency that the one before left behind.
struct GetOutputCase {
  std::string name;
  int framesQueued;  // of 64 samples each
  std::vector<int> requests;
  std::vector<bool> results;
  // Per request: how many leading zeros, then consecutive input samples from firstSample on.
  std::vector<int> leadingZeros;
  // Index into the input ramp of the first sample that follows the leading zeros. It has no effect
  // where the result is false, since the whole block is then expected to be zero.
  std::vector<int> firstSample;
  std::vector<int> queuedAfter;
  // How many samples of initial silence are still owed after the request.
  std::vector<int> latencyAfter;
};

void PrintTo(const GetOutputCase& c, std::ostream* os) {
  *os << c.name;
}

class ChannelGetOutput : public testing::TestWithParam<GetOutputCase> {};

TEST_P(ChannelGetOutput, DeliversLatencyThenQueuedSamples) {
  const GetOutputCase& c = GetParam();
  constexpr int n = 64;
  // Exercises a channel on its own, without an engine around it or a processor, so the latency and
  // queue arithmetic can be checked request by request.
  analysis::ProcessObjChannel channel(nullptr, n);
  channel.Reset(n, 1, 1, 44100.0);
  WDL_TypedBuf<double> ramp(n * c.framesQueued);
  // The ramp starts at 1, so no input sample can be mistaken for latency, and each value tells its
  // own position in the stream.
  for (int i = 0; i < ramp.GetSize(); i++) ramp[i] = 1.0 + i;
  channel.AddInputSamples(ramp.Get(), ramp.GetSize());
  for (int f = 0; f < c.framesQueued; f++) {
    // The test has to run the passes itself, one for each 64-sample frame, to move samples from
    // the input queue to the output queue.
    analysis_test::RunFramePass(channel);
  }
  for (size_t r = 0; r < c.requests.size(); r++) {
    SCOPED_TRACE("request " + std::to_string(r + 1));
    // A buffer of the wrong length with a stray value in front: GetOutput must both resize and
    // overwrite it.
    WDL_TypedBuf<double> out(3);
    out[0] = 99.0;
    EXPECT_EQ(channel.GetOutput(out, c.requests[r]), c.results[r]);
    ASSERT_EQ(out.GetSize(), c.requests[r]);
    for (int i = 0; i < out.GetSize(); i++) {
      // A failed request is expected to be silent throughout. Otherwise sample i is a latency zero
      // or, past those, the ramp value at firstSample + i - leadingZeros.
      const double expected = !c.results[r] || i < c.leadingZeros[r]
                                  ? 0.0
                                  : 1.0 + c.firstSample[r] + i - c.leadingZeros[r];
      ASSERT_NEAR(out[i], expected, 1e-12) << i;
    }
    EXPECT_EQ(channel.GetOutputFifo().GetSize(), c.queuedAfter[r]);
    EXPECT_EQ(channel.GetLatencyCounter(), c.latencyAfter[r]);
  }
}

// A false result has two forms. A request that lies wholly within the latency uses that latency
// up: 32 of 64 leaves 32. A request that needs more samples than are queued changes nothing: 200
// needs 64 zeros and 136 samples, only 64 are there, and both counters stay at 64. In
// PartOfTheLatency the second request takes the last 32 zeros and 32 samples, which leaves 32
// queued.
INSTANTIATE_TEST_SUITE_P(
    Latency64, ChannelGetOutput,
    testing::Values(
        GetOutputCase{
            "WholeLatencyThenBlock", 1, {64, 64}, {false, true}, {0, 0}, {0, 0}, {64, 0}, {0, 0}},
        GetOutputCase{
            "PartOfTheLatency", 1, {32, 64}, {false, true}, {0, 32}, {0, 0}, {64, 32}, {32, 0}},
        GetOutputCase{"LatencyAndSamplesInOneBlock", 1, {100}, {true}, {64}, {0}, {28}, {0}},
        GetOutputCase{"TooFewQueuedAfterLatency", 1, {200}, {false}, {0}, {0}, {64}, {64}},
        GetOutputCase{
            "TooFewQueued", 1, {64, 100}, {false, false}, {0, 0}, {0, 0}, {64, 64}, {0, 0}},
        GetOutputCase{"Queued",
                      2,
                      {64, 100, 28},
                      {false, true, true},
                      {0, 0, 0},
                      {0, 0, 100},
                      {128, 28, 0},
                      {0, 0, 0}}),
    [](const auto& p) { return p.param.name; });

// A channel argument for the setters and, for each of the four channels, whether it should be
// affected.
struct SetterCase {
  std::string name;
  int channel;
  std::vector<bool> changed;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
  *os << c.name;
}

class ChannelSetters : public testing::TestWithParam<SetterCase> {};

// Five setters get the same channel argument, so they are held to one addressing rule. Channels
// that were not addressed must still show the defaults: rectangular windows and all flags off.
TEST_P(ChannelSetters, AddressOneChannelOrAll) {
  const SetterCase& c = GetParam();
  FftProcessObj16 engine({}, 2, 2, 256, 1, 1, 44100.0);
  engine.SetAnalysisWindow(c.channel, WindowHanning);
  engine.SetSynthesisWindow(c.channel, WindowHanningOverlap);
  engine.SetKeepSynthesisEnergy(c.channel, true);
  engine.SetSkipFft(c.channel, true);
  engine.SetSkipIfft(c.channel, true);
  for (int ch = 0; ch < 4; ch++) {
    SCOPED_TRACE(ch);
    const analysis::ProcessObjChannel& channel = engine.GetChannel(ch);
    const bool changed = c.changed[ch];
    EXPECT_EQ(channel.GetAnalysisWindowMode(), changed ? WindowHanning : WindowRectangular);
    EXPECT_EQ(channel.GetSynthesisWindowMode(), changed ? WindowHanningOverlap : WindowRectangular);
    EXPECT_EQ(channel.GetKeepSynthesisEnergy(), changed);
    EXPECT_EQ(channel.GetSkipFft(), changed);
    EXPECT_EQ(channel.GetSkipIfft(), changed);
  }
}

// Valid indices here are 0 to 3 and address a single channel, side chain included. An index
// outside that range, such as 4, 7 or -5, is not rejected but means all channels, just like -1.
INSTANTIATE_TEST_SUITE_P(FourChannels, ChannelSetters,
                         testing::Values(SetterCase{"MinusOne", -1, {true, true, true, true}},
                                         SetterCase{"Seven", 7, {true, true, true, true}},
                                         SetterCase{"JustPastTheEnd", 4, {true, true, true, true}},
                                         SetterCase{"Negative", -5, {true, true, true, true}},
                                         SetterCase{"First", 0, {true, false, false, false}},
                                         SetterCase{"SideChain", 2, {false, false, true, false}},
                                         SetterCase{"Last", 3, {false, false, false, true}}),
                         [](const auto& p) { return p.param.name; });

// Window modes take effect at the next frame pass, not at the setter.
TEST(ChannelSetters, WindowsRebuiltAtTheNextFrame) {
  // The first window value tells the modes apart: 1 for rectangular, 0 for Hanning. Channel 7 does
  // not exist in this engine, so the setting applies to all channels.
  FftProcessObj16 engine({}, 1, 0, 256, 1, 1, 44100.0);
  engine.SetAnalysisWindow(7, WindowHanning);
  EXPECT_EQ(engine.GetChannel(0).GetAnalysisWindow()[0], 1.0);
  EXPECT_TRUE(engine.GetChannel(0).GetWindowsDirty());
  // 100 of 256 samples complete no frame, so the old window must still be in place.
  engine.Process({WDL_TypedBuf<double>(100)}, {}, nullptr);
  EXPECT_EQ(engine.GetChannel(0).GetAnalysisWindow()[0], 1.0);
  // 100 + 156 = 256 completes the frame; the pass rebuilds the window and clears the dirty flag.
  engine.Process({WDL_TypedBuf<double>(156)}, {}, nullptr);
  EXPECT_EQ(engine.GetChannel(0).GetAnalysisWindow()[0], 0.0);
  EXPECT_FALSE(engine.GetChannel(0).GetWindowsDirty());
}

// A channel layout with the expected partner of each channel, indexed main first and then side
// chain.
struct PairingCase {
  std::string name;
  int numMain;
  int numSc;
  std::vector<int> pairedWith;  // -1: no pair
};

void PrintTo(const PairingCase& c, std::ostream* os) {
  *os << c.name;
}

class SideChainPairing : public testing::TestWithParam<PairingCase> {};

TEST_P(SideChainPairing, MainChannelsPairInOrderThenWithTheFirst) {
  const PairingCase& c = GetParam();
  FftProcessObj16 engine({}, c.numMain, c.numSc, 256, 1, 1, 44100.0);
  ASSERT_EQ(engine.GetNumChannels(), c.numMain + c.numSc);
  for (int ch = 0; ch < engine.GetNumChannels(); ch++) {
    // Compares addresses: the pair has to be the engine's own channel object, not an equal one.
    const analysis::ProcessObjChannel* expected =
        c.pairedWith[ch] < 0 ? nullptr : &engine.GetChannel(c.pairedWith[ch]);
    EXPECT_EQ(engine.GetChannel(ch).GetScChannel(), expected) << ch;
  }
}

// Main channel i takes side-chain channel i if there is one, else the first. In ThreeAndTwo the
// side chain sits at 3 and 4, so main 0, 1 and 2 pair with 3, 4 and 3 again. Side-chain channels
// have no partner themselves, and surplus ones stay unpaired.
INSTANTIATE_TEST_SUITE_P(Layouts, SideChainPairing,
                         testing::Values(PairingCase{"TwoAndTwo", 2, 2, {2, 3, -1, -1}},
                                         PairingCase{"TwoAndOne", 2, 1, {2, 2, -1}},
                                         PairingCase{"ThreeAndTwo", 3, 2, {3, 4, 3, -1, -1}},
                                         PairingCase{"OneAndThree", 1, 3, {1, -1, -1, -1}},
                                         PairingCase{"NoSideChain", 2, 0, {-1, -1}},
                                         PairingCase{"NoMain", 0, 2, {-1, -1}}),
                         [](const auto& p) { return p.param.name; });

// This system's layout with one side-chain buffer delivered: main 0 sees the side chain's
// spectrum, main 1 the untouched zero spectrum of the second side-chain channel.
TEST(SideChainPairing, UnfedSideChainPresentsZeroSpectrum) {
  constexpr int n = 2048;
  Recorder main0(n);
  Recorder main1(n);
  FftProcessObj16 engine({&main0, &main1}, 2, 2, n, 1, 1, 48000.0);
  engine.SetAnalysisWindow(-1, WindowHanningOverlap);
  engine.SetSynthesisWindow(-1, WindowHanningOverlap);
  std::mt19937 rng(6);
  WDL_TypedBuf<double> lastSc;
  for (int call = 0; call < 12; call++) {
    // One side-chain buffer for two side-chain channels: channel 2 is fed, channel 3 stays empty.
    const BufferList scInputs = {Noise(512, rng)};
    lastSc.Add(scInputs[0].Get(), 512);
    engine.Process({Noise(512, rng), Noise(512, rng)}, scInputs, nullptr);
  }
  // 12 blocks of 512 make 6144 samples, exactly three frames.
  ASSERT_EQ(main1.fftCalls, 3);
  // An unfed side chain is not the same as none: the hook gets a full-length spectrum of zeros and
  // not a null pointer.
  EXPECT_TRUE(main1.hadScSpectrum);
  EXPECT_EQ(main1.lastScSpectrum.GetSize(), n);
  EXPECT_TRUE(main1.scSpectrumAlwaysZero);

  ASSERT_EQ(main0.fftCalls, 3);
  WDL_TypedBuf<double> frame;
  // Rebuilds by hand what the engine should have transformed last: the third frame, which starts
  // at sample 4096 of the collected side chain.
  frame.Set(lastSc.Get() + 2 * n, n);
  WDL_TypedBuf<double> window;
  analysis::MakeHanningWindow(n, window);
  for (int i = 0; i < n; i++) frame[i] *= window[i];
  WDL_TypedBuf<FftComplex> expected;
  analysis::FftForward(frame, expected, 1);
  ASSERT_EQ(main0.lastScSpectrum.GetSize(), n);
  for (int k = 0; k < n; k++) {
    ASSERT_NEAR(main0.lastScSpectrum[k].re, expected[k].re, 1e-12) << k;
    ASSERT_NEAR(main0.lastScSpectrum[k].im, expected[k].im, 1e-12) << k;
  }
}

// The caller passes a side-chain block, but the engine was built without a side-chain channel; the
// block has nowhere to go and the hook must see a null pointer.
TEST(SideChainPairing, WithoutSideChainTheHookGetsNone) {
  Recorder obj(256);
  FftProcessObj16 engine({&obj}, 1, 0, 256, 1, 1, 44100.0);
  std::mt19937 rng(7);
  engine.Process({Noise(256, rng)}, {Noise(256, rng)}, nullptr);
  ASSERT_EQ(obj.fftCalls, 1);
  EXPECT_FALSE(obj.hadScSpectrum);
}

// Logs every hook call with the index of its channel.
class OrderLogger : public analysis::ProcessObj {
 public:
  // The log is shared by all loggers and not owned, so it has to outlive them; declare it first.
  OrderLogger(int index_, std::vector<std::string>* log_)
      : ProcessObj(64), index(index_), log(log_) {}
  // None of the overrides calls the base class, so the log shows the engine's calls and nothing a
  // default hook might do.
  void AddInputSamples(WDL_TypedBuf<double>*, const WDL_TypedBuf<double>*) override { Log("add"); }
  void ProcessSamplesBuffer(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) override { Log("frame"); }
  void ProcessSamplesBufferWin(WDL_TypedBuf<double>*, WDL_TypedBuf<double>* sc) override {
    Log("win");
    // The paired side-chain channel has been windowed already (Hanning starts at 0).
    if (sc != nullptr) scWindowedFirst = (*sc)[0] == 0.0 && sc->GetSize() == 64;
  }
  void ProcessFftBuffer(WDL_TypedBuf<FftComplex>*, WDL_TypedBuf<FftComplex>*) override {
    Log("fft");
  }
  void ProcessSamplesBufferIfft(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) override {
    Log("ifft");
  }
  void ProcessSamplesBufferResult(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) override {
    Log("result");
  }
  void ProcessSamplesPost(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) override { Log("post"); }
  void ProcessOutputSamples(WDL_TypedBuf<double>*) override { Log("out"); }
  // Written only when the hook is given a side chain, so it stays false on a channel without a
  // pair.
  bool scWindowedFirst = false;

 private:
  void Log(const char* what) { log->push_back(std::string(what) + std::to_string(index)); }
  int index;
  std::vector<std::string>* log;
};

// Side-chain channels have higher numbers than the main channels, so going from last to first
// finishes each stage on the side chain before a main channel reads it. Reversing the loop would
// hand the main channels a side chain still at the previous stage.
TEST(FramePass, StagesRunOnAllChannelsFromLastToFirst) {
  std::vector<std::string> log;
  OrderLogger l0(0, &log), l1(1, &log), l2(2, &log), l3(3, &log);
  FftProcessObj16 engine({&l0, &l1, &l2, &l3}, 2, 2, 64, 1, 1, 44100.0);
  engine.SetAnalysisWindow(-1, WindowHanning);
  std::mt19937 rng(8);
  engine.Process({Noise(64, rng), Noise(64, rng)}, {Noise(64, rng), Noise(64, rng)}, nullptr);
  // Adding is not part of a frame pass: the hook runs once per main channel, in ascending order,
  // and the processors of the side-chain channels get no such call.
  std::vector<std::string> expected = {"add0", "add1"};
  for (const char* stage : {"frame", "win", "fft", "ifft", "result", "post", "out"}) {
    for (int ch = 3; ch >= 0; ch--) expected.push_back(stage + std::to_string(ch));
  }
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(l0.scWindowedFirst);
  EXPECT_TRUE(l1.scWindowedFirst);
}

// Without resynthesis a frame pass ends after the spectral hook: the same spectra reach the
// hooks, no synthesis hook runs, nothing is queued for output and the history stays silent.
TEST(FramePass, SkipSynthesisEndsThePassAfterTheSpectralHook) {
  std::vector<std::string> log;
  OrderLogger l0(0, &log), l1(1, &log);
  FftProcessObj16 engine({&l0, &l1}, 1, 1, 64, 1, 1, 44100.0);
  engine.SetSkipSynthesis(-1, true);
  std::mt19937 rng(8);
  BufferList outputs(1);
  for (int call = 0; call < 3; call++) {
    // Each call feeds exactly one frame, so the log must show one complete pass and nothing left
    // from the call before.
    log.clear();
    engine.Process({Noise(64, rng)}, {Noise(64, rng)}, &outputs);
    EXPECT_EQ(log, (std::vector<std::string>{"add0", "frame1", "frame0", "win1", "win0", "fft1",
                                             "fft0"}));
    EXPECT_TRUE(AllZero(outputs[0]));
    for (int ch = 0; ch < 2; ch++) {
      EXPECT_TRUE(AllZero(engine.GetChannel(ch).GetOverlapAddBuf())) << ch;
      EXPECT_EQ(engine.GetChannel(ch).GetOutputFifo().GetSize(), 0) << ch;
      EXPECT_EQ(engine.GetChannel(ch).GetInputFifo().GetSize(), 0) << ch;
    }
  }

  // Two engines alike but for the skip flag get the same blocks, to show that skipping synthesis
  // does not alter the analysis.
  Recorder skipping(256), full(256);
  FftProcessObj16 withSkip({&skipping}, 1, 1, 256, 1, 1, 44100.0);
  FftProcessObj16 without({&full}, 1, 1, 256, 1, 1, 44100.0);
  withSkip.SetSkipSynthesis(-1, true);
  for (FftProcessObj16* e : {&withSkip, &without}) e->SetAnalysisWindow(-1, WindowHanning);
  // 5 x 200 = 1000 samples hold three frames of 256, with 232 left waiting.
  for (int call = 0; call < 5; call++) {
    const BufferList main = {Noise(200, rng)};
    const BufferList sc = {Noise(200, rng)};
    withSkip.Process(main, sc, nullptr);
    without.Process(main, sc, nullptr);
  }
  ASSERT_EQ(skipping.fftCalls, 3);
  ASSERT_EQ(full.fftCalls, 3);
  for (int k = 0; k < 256; k++) {
    // Exact equality is intended: both engines should do the same arithmetic up to the hook.
    ASSERT_EQ(skipping.lastSpectrum[k].re, full.lastSpectrum[k].re) << k;
    ASSERT_EQ(skipping.lastScSpectrum[k].im, full.lastScSpectrum[k].im) << k;
  }
}

// In place, the processor edits the caller's own buffers, and those are what is queued.
TEST(AddSamples, InPlaceTheProcessorEditsTheCallersBuffers) {
  class Halver : public analysis::ProcessObj {
   public:
    using ProcessObj::ProcessObj;
    void AddInputSamples(WDL_TypedBuf<double>* samples, const WDL_TypedBuf<double>*) override {
      for (double& x : *samples) x *= 0.5;
    }
  };
  Halver obj(256);
  FftProcessObj16 engine({&obj}, 1, 0, 256, 1, 1, 44100.0);
  std::mt19937 rng(9);
  BufferList inputs = {Noise(100, rng)};
  const double first = inputs[0][0];
  // 100 samples fall short of a frame, so they are still in the input queue when the test looks at
  // them.
  engine.ProcessInPlace(inputs, {}, nullptr);
  EXPECT_EQ(inputs[0][0], first * 0.5);
  EXPECT_EQ(engine.GetChannel(0).GetInputFifo()[0], first * 0.5);
}

// The processor sees a private copy of each block, and what it leaves there is what is queued.
TEST(AddSamples, ProcessorEditsTheQueuedCopy) {
  // Overwrites its block with a constant that is easy to find again, both in the queue and, if the
  // copy were not private, in the caller's buffer.
  class Muter : public analysis::ProcessObj {
   public:
    using ProcessObj::ProcessObj;
    void AddInputSamples(WDL_TypedBuf<double>* samples, const WDL_TypedBuf<double>* sc) override {
      scSeen = sc != nullptr;
      for (double& x : *samples) x = 0.5;
    }
    bool scSeen = false;
  };
  Muter obj(256);
  FftProcessObj16 engine({&obj}, 1, 1, 256, 1, 1, 44100.0);
  std::mt19937 rng(9);
  const BufferList inputs = {Noise(300, rng), Noise(100, rng)};
  const BufferList scInputs = {Noise(30, rng), Noise(40, rng)};
  const double firstBefore = inputs[0][0];
  engine.AddSamples(inputs, scInputs);
  EXPECT_EQ(inputs[0][0], firstBefore);
  EXPECT_TRUE(obj.scSeen);
  // More than a frame is queued, but queuing alone runs no frame pass.
  EXPECT_EQ(engine.GetChannel(0).GetInputFifo().GetSize(), 300);
  // Looks at the last queued sample, so the edit must have covered the block to its end.
  EXPECT_EQ(engine.GetChannel(0).GetInputFifo()[299], 0.5);
  // Input buffer 1 lands on channel 1 (the side-chain channel), then side-chain buffer 0; the
  // second side-chain buffer has no channel.
  EXPECT_EQ(engine.GetChannel(1).GetInputFifo().GetSize(), 130);

  // Buffers go to consecutive channels from the given one on. The first adds 5 to the 130 already
  // on channel 1; the second would belong to channel 2, which this engine does not have, and is
  // dropped.
  engine.AddChannelSamples(1, {Noise(5, rng), Noise(5, rng)});
  EXPECT_EQ(engine.GetChannel(1).GetInputFifo().GetSize(), 135);
}

// With rectangular windows the output is the inverse of the spectrum that the frame left.
struct SkipCase {
  std::string name;
  // Leaves out the forward transform and the spectral hook with it.
  bool skipFft;
  // Leaves out the inverse transform; the hook still runs, but what it does to the spectrum no
  // longer reaches the output.
  bool skipIfft;
  double spectrumGain;
  bool hookCalled;
  double outputGain;  // relative to the delayed input
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.name;
}

class SkipFlags : public testing::TestWithParam<SkipCase> {};

TEST_P(SkipFlags, ShortCutTheTransforms) {
  const SkipCase& c = GetParam();
  constexpr int n = 256;
  Recorder obj(n);
  obj.spectrumGain = c.spectrumGain;
  FftProcessObj16 engine({&obj}, 1, 0, n, 1, 1, 44100.0);
  engine.SetSkipFft(-1, c.skipFft);
  engine.SetSkipIfft(-1, c.skipIfft);
  std::mt19937 rng(10);
  const BufferList first = {Noise(n, rng)};
  BufferList outputs(1);
  engine.Process(first, {}, &outputs);
  // The first call delivers only latency; this one returns the first frame, so its own input does
  // not matter to the check.
  engine.Process({Noise(n, rng)}, {}, &outputs);
  EXPECT_EQ(obj.fftCalls > 0, c.hookCalled);
  for (int i = 0; i < n; i++) ASSERT_NEAR(outputs[0][i], c.outputGain * first[0][i], 1e-12) << i;
}

// A gain of 3 at the hook shows which path the output took: 3 if it went through the spectrum, 1
// if the windowed frame was passed on, 0 if the spectrum was still empty from the reset.
INSTANTIATE_TEST_SUITE_P(
    Flags, SkipFlags,
    testing::Values(SkipCase{"Neither", false, false, 3.0, true, 3.0},
                    // Zero spectrum since the reset, and no hook to change it.
                    SkipCase{"SkipFft", true, false, 3.0, false, 0.0},
                    // The windowed frame itself, whatever the hook did to the spectrum.
                    SkipCase{"SkipIfft", false, true, 3.0, true, 1.0},
                    SkipCase{"SkipIfft_SpectrumCleared", false, true, 0.0, true, 1.0},
                    // An all-zero spectrum resynthesises as exact silence.
                    SkipCase{"SpectrumCleared", false, false, 0.0, true, 0.0}),
    [](const auto& p) { return p.param.name; });

// With skipFft the inverse works on whatever spectrum the last transformed frame left.
TEST(SkipFlags, SkipFftReusesThePreviousSpectrum) {
  constexpr int n = 256;
  FftProcessObj16 engine({}, 1, 0, n, 1, 1, 44100.0);
  std::mt19937 rng(11);
  const BufferList first = {Noise(n, rng)};
  BufferList outputs(1);
  engine.Process(first, {}, &outputs);
  // Set after the first frame has been transformed, so that frame's spectrum stays in the channel
  // for the passes that follow.
  engine.SetSkipFft(0, true);
  for (int frame = 0; frame < 3; frame++) {
    // The new noise is ignored. The first round returns the first frame because of the latency,
    // the later two because its spectrum is resynthesised again.
    engine.Process({Noise(n, rng)}, {}, &outputs);
    for (int i = 0; i < n; i++) ASSERT_NEAR(outputs[0][i], first[0][i], 1e-12) << i;
  }
}

TEST(SilentFrames, GiveExactZeroSpectraAtTheHook) {
  Recorder obj(512);
  FftProcessObj16 engine({&obj}, 1, 0, 512, 2, 2, 44100.0);
  BufferList outputs(1);
  WDL_TypedBuf<double> silence(1024);
  // Tiny but not zero, with alternating signs: samples this faint must count as silence and give
  // exact zeros, not a spectrum of rounding noise.
  for (int i = 0; i < 1024; i++) silence[i] = i % 2 ? 1e-16 : -1e-17;
  engine.Process({silence}, {}, &outputs);
  // The hop is 256, so passes run with 1024, 768 and 512 samples queued. The spectrum is 1024 long
  // because of the oversampling of 2.
  ASSERT_EQ(obj.fftCalls, 3);
  EXPECT_EQ(obj.lastSpectrum.GetSize(), 1024);
  EXPECT_TRUE(AllZero(obj.lastSpectrum));
  EXPECT_TRUE(AllZero(engine.GetChannel(0).GetResultBuf()));
}

// How much of a doubled spectrum should remain in the output, with and without energy keeping.
struct EnergyCase {
  std::string name;
  int overlapping;
  bool keepEnergy;
  double outputGain;
};

void PrintTo(const EnergyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeepSynthesisEnergy : public testing::TestWithParam<EnergyCase> {};

TEST_P(KeepSynthesisEnergy, RestoresTheFrameLevelOnlyWithOverlap) {
  const EnergyCase& c = GetParam();
  constexpr int n = 512;
  Recorder obj(n);
  // Doubles each frame at the hook, so the output gain reads 2 if the level is left alone and 1 if
  // it is restored.
  obj.spectrumGain = 2.0;
  FftProcessObj16 engine({&obj}, 1, 0, n, c.overlapping, 1, 44100.0);
  engine.SetKeepSynthesisEnergy(-1, c.keepEnergy);
  std::mt19937 rng(12);
  std::vector<double> in;
  std::vector<double> out;
  BufferList outputs(1);
  for (int call = 0; call < 16; call++) {
    const BufferList inputs = {Noise(256, rng)};
    in.insert(in.end(), inputs[0].begin(), inputs[0].end());
    engine.Process(inputs, {}, &outputs);
    out.insert(out.end(), outputs[0].begin(), outputs[0].end());
  }
  // Starting at 1024 leaves out the 512 samples of latency and, for an overlapping of 2, the 256
  // that follow before both frames contribute.
  for (size_t t = 2 * n; t < out.size(); t++)
    ASSERT_NEAR(out[t], c.outputGain * in[t - n], 1e-12) << t;
}

// Keeping the energy brings the gain back from 2 to 1 with an overlapping of 2. With an
// overlapping of 1 the flag has no effect and the gain stays 2.
INSTANTIATE_TEST_SUITE_P(Rectangular, KeepSynthesisEnergy,
                         testing::Values(EnergyCase{"Off_Overlapping1", 1, false, 2.0},
                                         EnergyCase{"On_Overlapping1_NotApplied", 1, true, 2.0},
                                         EnergyCase{"Off_Overlapping2", 2, false, 2.0},
                                         EnergyCase{"On_Overlapping2", 2, true, 1.0}),
                         [](const auto& p) { return p.param.name; });

TEST(KeepSynthesisEnergy, EnergyBeforeIsTheWindowedFrameMeanMagnitude) {
  FftProcessObj16 engine({}, 1, 0, 4, 1, 1, 44100.0);
  engine.Process({WDL_TypedBuf<double>(4)}, {}, nullptr);
  EXPECT_EQ(engine.GetChannel(0).GetEnergyBefore(), 0.0);
  // Switched on before the frame that is measured, since the check reads the value which that pass
  // leaves behind.
  engine.SetKeepSynthesisEnergy(-1, true);
  WDL_TypedBuf<double> block(4);
  block[0] = 1.0;
  block[1] = -2.0;
  block[2] = 3.0;
  block[3] = -6.0;
  engine.Process({block}, {}, nullptr);
  // The default rectangular window leaves the samples as they are, so the mean magnitude is (1 + 2
  // + 3 + 6) / 4 = 3. A signed mean would give -1.
  EXPECT_DOUBLE_EQ(engine.GetChannel(0).GetEnergyBefore(), 3.0);
}

struct OverlapAddSizeCase {
  int overlapping;
  int oversampling;
};

void PrintTo(const OverlapAddSizeCase& c, std::ostream* os) {
  *os << "ov " << c.overlapping << " os " << c.oversampling;
}

class OverlapAddHistory : public testing::TestWithParam<OverlapAddSizeCase> {};

// The length must depend on buffer size and oversampling alone: 8 and 4 give 2 x 256 x 4 = 2048,
// whatever the overlapping.
TEST_P(OverlapAddHistory, KeepsTwiceTheTransformLength) {
  const OverlapAddSizeCase& c = GetParam();
  constexpr int n = 256;
  FftProcessObj16 engine({}, 1, 1, n, c.overlapping, c.oversampling, 44100.0);
  std::mt19937 rng(13);
  // Covers an empty block, one too short for a pass, and one long enough for several; the history
  // must keep its length after each.
  for (int block : {0, 100, 256, 1000, 3, 777}) {
    engine.Process({Noise(block, rng)}, {Noise(block, rng)}, nullptr);
    for (int ch = 0; ch < 2; ch++)
      ASSERT_EQ(engine.GetChannel(ch).GetOverlapAddBuf().GetSize(), 2 * n * c.oversampling)
          << block;
  }
}

// The factor 3 does not divide 256, which covers a hop that is not an exact fraction of the frame.
INSTANTIATE_TEST_SUITE_P(Factors, OverlapAddHistory,
                         testing::Values(OverlapAddSizeCase{1, 1}, OverlapAddSizeCase{4, 1},
                                         OverlapAddSizeCase{2, 2}, OverlapAddSizeCase{8, 4},
                                         OverlapAddSizeCase{3, 1}));

// Nothing reads the output of a call without outputs, nor ever that of a side-chain channel.
TEST(OutputQueues, OnlyChannelsWithAnOutputBufferKeepTheirOutput) {
  constexpr int n = 256;
  FftProcessObj16 engine({}, 2, 2, n, 4, 1, 44100.0);
  std::mt19937 rng(14);
  auto block = [&] { return Noise(300, rng); };
  for (int call = 0; call < 4; call++) {
    engine.Process({block(), block()}, {block(), block()}, nullptr);
    for (int ch = 0; ch < 4; ch++) ASSERT_EQ(engine.GetChannel(ch).GetOutputFifo().GetSize(), 0);
  }
  // One output buffer for two main channels: channel 0 has a reader, channel 1 does not and must
  // not let its queue grow.
  BufferList oneOutput(1);
  engine.Process({block(), block()}, {block(), block()}, &oneOutput);
  // The hop is 64. The four earlier calls leave 240 samples waiting; 300 more allow 5 passes,
  // which finish 320 samples. At most 300 are handed out, so some must remain queued.
  EXPECT_GT(engine.GetChannel(0).GetOutputFifo().GetSize(), 0);
  for (int ch = 1; ch < 4; ch++) EXPECT_EQ(engine.GetChannel(ch).GetOutputFifo().GetSize(), 0);
}

// Samples finished during calls without outputs are gone: a later call with outputs waits for
// newly finished samples.
TEST(OutputQueues, CallsWithOutputsWaitForFreshSamplesAfterADrop) {
  constexpr int n = 256;
  FftProcessObj16 engine({}, 1, 0, n, 1, 1, 44100.0);
  std::mt19937 rng(15);
  BufferList outputs(1);
  EXPECT_FALSE(engine.Process({Noise(n, rng)}, {}, &outputs));
  const BufferList unheard = {Noise(10, rng)};
  // The first call used up the latency and left a finished frame queued. This call has no outputs,
  // so that frame is dropped, while its 10 samples stay in the input queue and begin the next
  // frame.
  engine.Process(unheard, {}, nullptr);
  // 24 more blocks of 10 leave the frame 6 samples short.
  for (int call = 0; call < 24; call++) {
    EXPECT_FALSE(engine.Process({Noise(10, rng)}, {}, &outputs)) << call;
    EXPECT_TRUE(AllZero(outputs[0]));
  }
  // Now 260 samples are queued and a pass runs. Its output starts with the samples of the call
  // without outputs: the finished frame was lost, not the input.
  EXPECT_TRUE(engine.Process({Noise(10, rng)}, {}, &outputs));
  for (int i = 0; i < 10; i++) EXPECT_NEAR(outputs[0][i], unheard[0][i], 1e-12) << i;
}

TEST(Reset, RestartsTheStream) {
  constexpr int n = 512;
  Recorder obj(n);
  FftProcessObj16 engine({&obj}, 1, 1, n, 2, 1, 44100.0);
  // Setting up the engine may already have reset the processor, so the test counts from here.
  const int resetsAtStart = obj.resets;
  std::mt19937 rng(16);
  BufferList outputs(1);
  // 1500 samples with a hop of 256 leave both queues, the spectrum and the overlap-add history in
  // use, so the checks below have something to find if Reset misses a part.
  for (int call = 0; call < 5; call++)
    engine.Process({Noise(300, rng)}, {Noise(300, rng)}, &outputs);
  engine.Reset();
  EXPECT_EQ(obj.resets, resetsAtStart + 1);
  for (int ch = 0; ch < 2; ch++) {
    EXPECT_EQ(engine.GetChannel(ch).GetInputFifo().GetSize(), 0);
    EXPECT_EQ(engine.GetChannel(ch).GetOutputFifo().GetSize(), 0);
    EXPECT_EQ(engine.GetChannel(ch).GetLatencyCounter(), n);
    EXPECT_TRUE(AllZero(engine.GetChannel(ch).GetFftBuf()));
    EXPECT_TRUE(AllZero(engine.GetChannel(ch).GetOverlapAddBuf()));
  }
  // Exactly one frame after the reset is latency again, so nothing from before it may be heard.
  EXPECT_FALSE(engine.Process({Noise(n, rng)}, {}, &outputs));
  EXPECT_TRUE(AllZero(outputs[0]));
}

// A value of zero or less means "leave as is", which lets a caller change one setting without
// knowing the others.
TEST(Reset, KeepsValuesThatAreNotPositive) {
  Recorder obj(2048);
  FftProcessObj16 engine({&obj}, 1, 1, 2048, 4, 2, 48000.0);
  engine.Reset(0, -1, 0, 0.0);
  EXPECT_EQ(engine.GetBufferSize(), 2048);
  EXPECT_EQ(engine.GetOverlapping(), 4);
  EXPECT_EQ(engine.GetOversampling(), 2);
  EXPECT_EQ(engine.GetSampleRate(), 48000.0);
  // The overlapping is passed as 0 and stays 4, but the hop must follow the new buffer size: 1024
  // / 4 = 256. The latency restarts at the new frame length.
  engine.Reset(1024, 0, 1, 44100.0);
  EXPECT_EQ(engine.GetBufferSize(), 1024);
  EXPECT_EQ(engine.GetOverlapping(), 4);
  for (int ch = 0; ch < 2; ch++) {
    EXPECT_EQ(engine.GetChannel(ch).GetHopSize(), 256);
    EXPECT_EQ(engine.GetChannel(ch).GetFftBuf().GetSize(), 1024);
    EXPECT_EQ(engine.GetChannel(ch).GetLatencyCounter(), 1024);
  }
  // The new settings must reach the attached processor as well, not just the channels.
  EXPECT_EQ(obj.GetBufferSize(), 1024);
  EXPECT_EQ(obj.GetSampleRate(), 44100);
}

// Without inputs, silence of the outputs' length drives the frame passes.
TEST(Process, SynthesisOnlyCallFeedsSilence) {
  Recorder obj(256);
  FftProcessObj16 engine({&obj}, 1, 0, 256, 1, 1, 44100.0);
  BufferList outputs = {WDL_TypedBuf<double>(128)};
  for (int call = 1; call <= 3; call++) {
    // Two calls of 128 samples fill the latency and run the single pass; the third delivers. True
    // here means that resynthesised samples were handed out, even though they are silent.
    EXPECT_EQ(engine.Process({}, {}, &outputs), call > 2);
    EXPECT_EQ(outputs[0].GetSize(), 128);
  }
  EXPECT_EQ(obj.fftCalls, 1);
  EXPECT_TRUE(AllZero(obj.lastSpectrum));
  // With neither inputs nor outputs there is nothing to do, and the call still reports true.
  EXPECT_TRUE(engine.Process({}, {}, nullptr));
}

TEST(Process, FailedCallZeroesEveryOutputBuffer) {
  FftProcessObj16 engine({}, 1, 0, 256, 1, 1, 44100.0);
  std::mt19937 rng(17);
  BufferList outputs = {Noise(64, rng), Noise(64, rng), Noise(32, rng)};
  // 64 samples lie within the latency of 256, so the call returns false. The two surplus buffers,
  // which belong to no main channel, must be silenced too, and the third keeps its own length of
  // 32.
  EXPECT_FALSE(engine.Process({Noise(64, rng)}, {}, &outputs));
  ASSERT_EQ(outputs.size(), 3u);
  for (const WDL_TypedBuf<double>& out : outputs) EXPECT_TRUE(AllZero(out));
  EXPECT_EQ(outputs[2].GetSize(), 32);
}

}  // namespace
