// Proves that the analysis path allocates nothing once warm: every global operator new and
// delete of this program is counted while `counting` is set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/FftProcessObj16.h"
#include "analysis/ProcessObj.h"
#include "analysis/SecureRestarter.h"
#include "analysis/Windows.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> deallocations{0};

void* Allocate(std::size_t size, std::size_t alignment = 0) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (size == 0) size = 1;
  if (alignment > alignof(std::max_align_t))
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  return std::malloc(size);
}

void Deallocate(void* p) {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) deallocations.fetch_add(1);
  std::free(p);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
  if (void* p = Allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Deallocate(p);
}
void operator delete[](void* p) noexcept {
  Deallocate(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Deallocate(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Deallocate(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Deallocate(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Deallocate(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Deallocate(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Deallocate(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Deallocate(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Deallocate(p);
}

namespace {

using analysis::FftProcessObj16;

// Counts the heap calls made inside its lifetime.
class AllocationScope {
 public:
  AllocationScope() {
    allocations = 0;
    deallocations = 0;
    counting = true;
  }
  ~AllocationScope() { counting = false; }
  long Calls() const { return allocations + deallocations; }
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

TEST(AllocationScope, SeesTheHeapCallsOfTheLibrary) {
  long calls = 0;
  {
    AllocationScope scope;
    WDL_TypedBuf<double> buf;
    buf.Resize(100);
    buf.Clear();
    buf.Reserve(10);
    calls = scope.Calls();
  }
  {
    AllocationScope scope;
    auto* big = new std::vector<double>(1000);
    delete big;
    EXPECT_EQ(scope.Calls(), 4);
  }
  EXPECT_EQ(calls, 1);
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

class AllocationFree : public testing::TestWithParam<BlockCase> {};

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

  AllocationScope scope;
  for (int samples = 0; samples < 10 * 48000; samples += c.blockSize) {
    FillNoise(inputs, rng);
    FillNoise(scInputs, rng);
    if (samples == 48000) restarter.Reset();
    restarter.Process(inputs);
    e.engine.Process(inputs, scInputs, out);
    e.obj0.GetCurrentInput(&track);
  }
  EXPECT_EQ(scope.Calls(), 0);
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
TEST(AllocationFree, WindowChangeMidStream) {
  Engine e(4, 1);
  std::mt19937 rng(2);
  BufferList inputs = Blocks(2, 512);
  BufferList scInputs = Blocks(1, 512);
  while (e.obj0.frames == 0) e.engine.Process(inputs, scInputs, nullptr);

  AllocationScope scope;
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
  EXPECT_EQ(scope.Calls(), 0);
  EXPECT_FALSE(e.engine.GetChannel(0).GetWindowsDirty());
}

// An hour of 48 kHz audio without outputs, in large blocks, as the effect feeds it (both main
// channels and one side chain): nothing grows and nothing is allocated after the first call.
TEST(AllocationFree, AnHourWithoutOutputsKeepsItsMemory) {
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
  {
    AllocationScope scope;
    for (long fed = block; fed < hour; fed += block, calls++)
      e.engine.Process(inputs[calls % variants], scInputs[calls % variants], nullptr);
    EXPECT_EQ(scope.Calls(), 0);
  }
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
