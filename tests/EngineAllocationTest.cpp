// Proves that the analysis path makes no heap call once warm: every call of the malloc family
// on the test's thread is counted, the ones FFTW and libstdc++ make included.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/FftProcessObj16.h"
#include "analysis/ProcessObj.h"
#include "analysis/SecureRestarter.h"
#include "analysis/Windows.h"
#include "tests/heap/HeapCalls.h"

namespace {

using analysis::FftProcessObj16;

using heap::CountScope;

// Tests that count heap calls; skipped where the allocator is not interposed (sanitizers).
class Counting : public testing::Test {
 protected:
  void SetUp() override {
    if (!CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  }
};

// Like the effect's processor: keeps the magnitudes of the last spectra of its channel and of
// the side chain, in buffers sized once.
class MagnitudeObj : public analysis::ProcessObj {
 public:
  explicit MagnitudeObj(int size) : ProcessObj(size) {
    magns.Reserve(size);
    scMagns.Reserve(size);
  }
  void ProcessFftBuffer(WDL_TypedBuf<FftComplex>* io, WDL_TypedBuf<FftComplex>* sc) override {
    Magnitudes(*io, magns);
    if (sc != nullptr) Magnitudes(*sc, scMagns);
    frames++;
  }
  int frames = 0;

 private:
  static void Magnitudes(const WDL_TypedBuf<FftComplex>& spectrum, WDL_TypedBuf<double>& out) {
    out.Resize(spectrum.GetSize());
    for (int k = 0; k < spectrum.GetSize(); k++)
      out[k] = spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
  }
  WDL_TypedBuf<double> magns;
  WDL_TypedBuf<double> scMagns;
};

void FillNoise(BufferList& buffers, std::mt19937& rng) {
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  for (WDL_TypedBuf<double>& buf : buffers) {
    for (double& x : buf) x = dist(rng);
  }
}

BufferList Blocks(int count, int size) {
  return BufferList(static_cast<size_t>(count), WDL_TypedBuf<double>(size));
}

// This system's configuration: 2 main channels with processors, 2 side-chain channels,
// N 2048, plain Hanning windows.
struct Engine {
  explicit Engine(int overlapping = 1, int oversampling = 1)
      : obj0(2048),
        obj1(2048),
        engine({&obj0, &obj1}, 2, 2, 2048, overlapping, oversampling, 48000.0) {
    engine.SetAnalysisWindow(-1, analysis::WindowHanningOverlap);
    engine.SetSynthesisWindow(-1, analysis::WindowHanningOverlap);
  }
  MagnitudeObj obj0;
  MagnitudeObj obj1;
  FftProcessObj16 engine;
};

using AllocationScope = Counting;

TEST_F(AllocationScope, SeesTheHeapCallsOfTheLibrary) {
  CountScope first;
  {
    WDL_TypedBuf<double> buf;
    buf.Resize(100);
    buf.Clear();
    buf.Reserve(10);
    first.Stop();
  }
  CountScope second;
  auto* big = new std::vector<double>(1000);
  delete big;
  second.Stop();
  EXPECT_EQ(first.Calls(), 1) << first.Summary();
  EXPECT_EQ(second.Calls(), 4) << second.Summary();
}

struct BlockCase {
  std::string name;
  int blockSize;
  bool withOutputs;
  int overlapping;
  int oversampling;
  bool trackIO;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class AllocationFree : public Counting, public testing::WithParamInterface<BlockCase> {};

TEST_P(AllocationFree, ProcessAfterTheFirstFramePass) {
  const BlockCase& c = GetParam();
  Engine e(c.overlapping, c.oversampling);
  if (c.trackIO) {
    e.obj0.SetTrackIO(256, true, true, 0.25);
    e.obj1.SetTrackIO(256, true, true, 0.25);
  }
  std::mt19937 rng(1);
  BufferList inputs = Blocks(2, c.blockSize);
  BufferList scInputs = Blocks(1, c.blockSize);
  BufferList outputs = Blocks(2, c.blockSize);
  BufferList* out = c.withOutputs ? &outputs : nullptr;
  analysis::SecureRestarter restarter;
  restarter.Process(inputs);

  while (e.obj0.frames == 0) {
    FillNoise(inputs, rng);
    FillNoise(scInputs, rng);
    e.engine.Process(inputs, scInputs, out);
  }
  WDL_TypedBuf<double> track(256);

  CountScope scope;
  for (int samples = 0; samples < 10 * 48000; samples += c.blockSize) {
    FillNoise(inputs, rng);
    FillNoise(scInputs, rng);
    if (samples == 48000) restarter.Reset();
    restarter.Process(inputs);
    e.engine.Process(inputs, scInputs, out);
    e.obj0.GetCurrentInput(&track);
  }
  scope.Stop();
  EXPECT_EQ(scope.Calls(), 0) << scope.Summary();
  EXPECT_GT(e.obj1.frames, 10 * 48000 / 2048);
}

INSTANTIATE_TEST_SUITE_P(Blocks, AllocationFree,
                         testing::Values(BlockCase{"Block64", 64, false, 1, 1, false},
                                         BlockCase{"Block512", 512, false, 1, 1, false},
                                         BlockCase{"Block4096", 4096, false, 1, 1, false},
                                         BlockCase{"Block64_Outputs", 64, true, 1, 1, false},
                                         BlockCase{"Block512_Outputs", 512, true, 1, 1, false},
                                         BlockCase{"Block4096_Outputs", 4096, true, 1, 1, false},
                                         BlockCase{"Block512_Overlapping4_Oversampling2", 512, true,
                                                   4, 2, false},
                                         BlockCase{"Block512_TracksOn", 512, false, 1, 1, true},
                                         BlockCase{"Block16384", 16384, true, 1, 1, false}),
                         [](const auto& p) { return p.param.name; });

// New window modes are built on the audio thread at the next frame pass, into the windows'
// existing room.
TEST_F(AllocationFree, WindowChangeMidStream) {
  Engine e(4, 1);
  std::mt19937 rng(2);
  BufferList inputs = Blocks(2, 512);
  BufferList scInputs = Blocks(1, 512);
  while (e.obj0.frames == 0) e.engine.Process(inputs, scInputs, nullptr);

  CountScope scope;
  const int modes[][2] = {{analysis::WindowHanning, analysis::WindowRectangular},
                          {analysis::WindowRectangular, analysis::WindowRectangular},
                          {analysis::WindowHanning, analysis::WindowHanning},
                          {analysis::WindowHanningOverlap, analysis::WindowHanningOverlap}};
  for (const auto& m : modes) {
    e.engine.SetAnalysisWindow(-1, m[0]);
    e.engine.SetSynthesisWindow(-1, m[1]);
    const int framesBefore = e.obj0.frames;
    while (e.obj0.frames == framesBefore) {
      FillNoise(inputs, rng);
      e.engine.Process(inputs, scInputs, nullptr);
    }
  }
  scope.Stop();
  EXPECT_EQ(scope.Calls(), 0) << scope.Summary();
  EXPECT_FALSE(e.engine.GetChannel(0).GetWindowsDirty());
}

// An hour of 48 kHz audio without outputs, in large blocks, as the effect feeds it (both main
// channels and one side chain): nothing grows and nothing is allocated after the first call.
TEST_F(AllocationFree, AnHourWithoutOutputsKeepsItsMemory) {
  constexpr int block = analysis::ProcessObjChannel::kReservedBlock;
  constexpr long hour = 3600L * 48000L;
  Engine e;
  std::mt19937 rng(3);
  // A few distinct blocks, reused in turn: generating an hour of noise would dominate.
  constexpr int variants = 5;
  std::vector<BufferList> inputs;
  std::vector<BufferList> scInputs;
  for (int v = 0; v < variants; v++) {
    inputs.push_back(Blocks(2, block));
    scInputs.push_back(Blocks(1, block));
    FillNoise(inputs.back(), rng);
    FillNoise(scInputs.back(), rng);
  }
  e.engine.Process(inputs[0], scInputs[0], nullptr);
  const long bytesAfterFirstCall = e.engine.GetBufferCapacityBytes();

  long calls = 0;
  CountScope scope;
  for (long fed = block; fed < hour; fed += block, calls++)
    e.engine.Process(inputs[calls % variants], scInputs[calls % variants], nullptr);
  scope.Stop();
  EXPECT_EQ(scope.Calls(), 0) << scope.Summary();
  EXPECT_EQ(e.engine.GetBufferCapacityBytes(), bytesAfterFirstCall);
  EXPECT_EQ(e.obj0.frames, e.obj1.frames);
  EXPECT_EQ(e.obj0.frames, static_cast<int>((calls + 1) * block / 2048));
  for (int ch = 0; ch < 4; ch++) {
    SCOPED_TRACE(ch);
    const analysis::ProcessObjChannel& channel = e.engine.GetChannel(ch);
    EXPECT_EQ(channel.GetOutputFifo().GetSize(), 0);
    EXPECT_LT(channel.GetInputFifo().GetSize(), ch == 3 ? 1 : 2048);
  }
}

}  // namespace
