// Cost of one second of 48 kHz audio through the analysis engine as the effect drives it,
// against the bare FFTW transforms that the same audio needs, timed in the same run; prints
// their ratio.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/Fft.h"
#include "analysis/FftProcessObj16.h"
#include "analysis/ProcessObj.h"
#include "analysis/Windows.h"
#include "bench/FastestReporter.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kFrame = 2048;
constexpr int kBlock = 512;
constexpr int kChannels = 4;
// The ratio compares the fastest repetition of each: the least disturbed by other load.
constexpr int kRepetitions = 7;

// Keeps one bin's power per frame: the hook costs next to nothing.
class LightObj : public analysis::ProcessObj {
 public:
  using ProcessObj::ProcessObj;
  void ProcessFftBuffer(WDL_TypedBuf<FftComplex>* io, WDL_TypedBuf<FftComplex>* sc) override {
    const FftComplex& bin = (*io)[100];
    power += bin.re * bin.re + bin.im * bin.im;
    if (sc != nullptr) power += (*sc)[100].re;
  }
  double power = 0.0;
};

// One second of noise per channel, cut into blocks of kBlock (the last one shorter is not
// used: the stream wraps around at a block boundary).
std::vector<BufferList> NoiseBlocks(int channels) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  std::vector<BufferList> blocks(kSampleRate / kBlock,
                                 BufferList(channels, WDL_TypedBuf<double>(kBlock)));
  for (BufferList& block : blocks) {
    for (WDL_TypedBuf<double>& buf : block) {
      for (double& x : buf) x = dist(rng);
    }
  }
  return blocks;
}

// 2 main channels with processors, 2 side-chain channels, N 2048, overlapping 1,
// oversampling 1, Hanning windows, no outputs. One iteration is 48000 samples per channel.
void BM_Engine(benchmark::State& state) {
  LightObj obj0(kFrame);
  LightObj obj1(kFrame);
  analysis::FftProcessObj16 engine({&obj0, &obj1}, 2, 2, kFrame, 1, 1, kSampleRate);
  engine.SetAnalysisWindow(-1, analysis::WindowHanningOverlap);
  engine.SetSynthesisWindow(-1, analysis::WindowHanningOverlap);
  const std::vector<BufferList> main = NoiseBlocks(2);
  const std::vector<BufferList> sc = NoiseBlocks(2);
  size_t next = 0;
  long pending = 0;
  for (auto _ : state) {
    for (pending += kSampleRate; pending >= kBlock; pending -= kBlock) {
      engine.Process(main[next], sc[next], nullptr);
      next = (next + 1) % main.size();
    }
  }
  benchmark::DoNotOptimize(obj0.power + obj1.power);
  state.SetItemsProcessed(state.iterations() * kSampleRate);
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The transforms the engine cannot avoid for the same second: every frame of every channel
// is forward- and inverse-transformed out of place (the spectra of noise
// are never zero), as the engine does, each channel in its own fftw_malloc'd buffers with
// plans made for such aligned data. Each frame starts from fresh data copied in.
void BM_BareFftw(benchmark::State& state) {
  std::vector<fftw_complex*> frames(kChannels);
  std::vector<fftw_complex*> spectra(kChannels);
  std::vector<fftw_complex*> results(kChannels);
  for (fftw_complex*& buf : frames) buf = fftw_alloc_complex(kFrame);
  for (fftw_complex*& buf : spectra) buf = fftw_alloc_complex(kFrame);
  for (fftw_complex*& buf : results) buf = fftw_alloc_complex(kFrame);
  const fftw_plan forward =
      fftw_plan_dft_1d(kFrame, frames[0], spectra[0], FFTW_FORWARD, FFTW_ESTIMATE);
  const fftw_plan inverse = fftw_plan_dft_1d(kFrame, spectra[0], results[0], FFTW_BACKWARD,
                                             FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  std::vector<FftComplex> source(kFrame);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  for (FftComplex& c : source) c = {dist(rng), 0.0};
  long pending = 0;
  for (auto _ : state) {
    for (pending += kSampleRate; pending >= kFrame; pending -= kFrame) {
      for (int ch = 0; ch < kChannels; ch++) {
        std::memcpy(frames[ch], source.data(), sizeof(FftComplex) * kFrame);
        fftw_execute_dft(forward, frames[ch], spectra[ch]);
        fftw_execute_dft(inverse, spectra[ch], results[ch]);
        benchmark::DoNotOptimize(results[ch][7][0]);
      }
    }
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  for (fftw_complex* buf : frames) fftw_free(buf);
  for (fftw_complex* buf : spectra) fftw_free(buf);
  for (fftw_complex* buf : results) fftw_free(buf);
  state.SetItemsProcessed(state.iterations() * kSampleRate);
}
BENCHMARK(BM_BareFftw)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  analysis::InitFft();
  FastestReporter reporter;
  if (!RunInterleaved(std::vector<char*>(argv, argv + argc), reporter)) return 1;
  const std::optional<double> engine = reporter.Fastest("BM_Engine");
  const std::optional<double> bare = reporter.Fastest("BM_BareFftw");
  if (engine && bare && *bare > 0.0) {
    const double ratio = *engine / *bare;
    std::printf(
        "fastest repetitions: engine %.3f ms, bare transforms %.3f ms per second of audio\n",
        *engine * 1e3, *bare * 1e3);
    std::printf("engine / bare transforms: %.3f (goal: at most 1.5)\n", ratio);
  }
  return 0;
}
