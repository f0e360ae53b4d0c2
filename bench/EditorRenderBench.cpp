// Cost of showing the graph: one render of the scene plus the editor's composition, at the
// three editor sizes, against the bare upload and composition of an image of the same size in
// the same run; the same frame composed in memory as a window does, and a quiet one; the graph's
// fill alone (the vector layer's fills); and the audio thread's longest wait for the effect's
// mutex while the editor composes at 25 frames per second at the largest size. Ends with one
// table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/FastestReporter.h"
#include "editor/EditorLayout.h"
#include "effect/Duoscope.h"
#include "framework/gl/GLCompose.h"
#include "framework/gl/GLOffscreenContext.h"
#include "framework/gl/LICE_GL_SysBitmap.h"
#include "framework/gui/IGraphicsLinux.h"
#include "framework/vector/NanoVG.h"
#include "graph/GraphControl10.h"
#include "graph/GraphRenderer.h"
#include "utils/Levels.h"

namespace {

using Clock = std::chrono::steady_clock;

struct EditorSize {
  const char* name;
  int width, height;   // the editor
  int graphW, graphH;  // its graph
};
// The graph grows with the editor; its height leaves the smallest editor's 66 pixels of
// controls, scaled.
constexpr EditorSize kSizes[] = {
    {"small", 464, 266, 464, 200}, {"medium", 752, 428, 752, 360}, {"big", 1040, 592, 1040, 524}};
constexpr double kGoalRatioBig = 4.0;
constexpr double kGoalWaitMicros = 100.0;

// Moving spectra, so that every render has new points.
void HandOffSpectra(graph::GraphControl10& graph, int frame) {
  WDL_TypedBuf<double> signal(1024), sc(1024), diff(1024);
  for (int k = 0; k < 1024; ++k) {
    const double dB = -30.0 - 50.0 * k / 1024.0 + 12.0 * std::sin(k * 0.05 + frame * 0.3);
    const double scDB = -40.0 - 45.0 * k / 1024.0 + 3.0 * std::cos(k * 0.11 - frame * 0.2);
    signal[k] = std::exp(dB * utils::kDBToAmp);
    sc[k] = std::exp(scDB * utils::kDBToAmp);
    diff[k] = (dB - scDB) * 0.5 - 60.0;
  }
  graph.SetCurveValues(1, signal, 2048, 44100.0, 0.25, -120.0);
  graph.SetCurveValues(2, sc, 2048, 44100.0, 0.25, -120.0);
  graph.SetCurveValues(3, diff, 2048, 44100.0, 0.25, -120.0);
}

// The effect's whole editor at one size, chosen as a restored state chooses it.
struct Editor {
  explicit Editor(const EditorSize& size) {
    double values[effect::Duoscope::kNumParams] = {};
    for (const editor::EditorSize& choice : editor::kSizes)
      values[choice.paramIdx] = choice.width == size.width ? 1.0 : 0.0;
    fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), values, sizeof(values));
    surface = dynamic_cast<IGraphicsLinux*>(fx.GetGUI());
    surface->CatchUp();
    graph = fx.GetGraph();
  }
  ~Editor() { surface->DiscardGL(); }
  effect::Duoscope fx;
  IGraphicsLinux* surface = nullptr;
  graph::GraphControl10* graph = nullptr;
};

void BM_RenderAndCompose(benchmark::State& state, const EditorSize& size) {
  Editor editor(size);
  if (editor.surface->Width() != size.width) {
    state.SkipWithError("the editor did not take the size");
    return;
  }
  int frame = 0;
  HandOffSpectra(*editor.graph, frame);
  if (!editor.surface->ComposeOffscreen()) {
    state.SkipWithError("no offscreen OpenGL");
    return;
  }
  for (auto _ : state) {
    // New points are the analysis's work, not the drawing's.
    state.PauseTiming();
    HandOffSpectra(*editor.graph, ++frame);
    state.ResumeTiming();
    // One frame of the editor: its timer (the logo moves now and then), then the composition.
    editor.surface->OnTimer();
    editor.surface->ComposeOffscreen();
  }
}

// The same frame composed in memory, as a window shows it (only what changed is drawn), with new
// points every frame or (quiet) none.
void BM_ComposeInMemory(benchmark::State& state, const EditorSize& size, bool quiet) {
  Editor editor(size);
  if (editor.surface->Width() != size.width) {
    state.SkipWithError("the editor did not take the size");
    return;
  }
  std::vector<uint32_t> window(static_cast<size_t>(size.width) * size.height);
  const LICE_WrapperBitmap picture{window.data(), size.width, size.height, size.width};
  int frame = 0;
  HandOffSpectra(*editor.graph, frame);
  editor.surface->ComposeInMemory(picture, true);
  for (auto _ : state) {
    if (!quiet) {
      state.PauseTiming();
      HandOffSpectra(*editor.graph, ++frame);
      state.ResumeTiming();
    }
    editor.surface->OnTimer();
    benchmark::DoNotOptimize(editor.surface->ComposeInMemory(picture, false));
  }
}

// An image of the editor's size that is only uploaded and composed: the floor of showing
// anything at that size.
void BM_BareUploadAndCompose(benchmark::State& state, const EditorSize& size) {
  std::unique_ptr<GLOffscreenContext> gl = GLOffscreenContext::Create();
  if (!gl || !gl->MakeCurrent() || !InitGlew()) {
    state.SkipWithError("no offscreen OpenGL");
    return;
  }
  LICE_GL_SysBitmap::SetBGRAUploads(true);
  {
    LICE_GL_SysBitmap image(size.graphW, size.graphH);
    LICE_GL_SysBitmap view(size.width, size.height);
    std::vector<uint32_t> pixels(static_cast<size_t>(size.graphW) * size.graphH);
    std::mt19937 rng(1);
    for (uint32_t& p : pixels) p = 0xff000000u | (rng() & 0xffffffu);
    for (auto _ : state) {
      image.Upload(pixels.data(), size.graphW * 4);
      view.Clear(0, 0, 0, 255);
      DrawTextureRect(image.GetTexture(), size.graphW, size.graphH, 0, 0, size.graphW, size.graphH,
                      false);
      glFinish();
      pixels[0] ^= 1u;
    }
  }
  gl->ReleaseCurrent();
}

// The vector layer's fills on their own, as a window's picture gets them: each frame lays an
// opaque ground in memory and fills the area under a moving curve of 512 points as the graph does
// (GraphRenderer::DrawCurveFill: one path of four-sided column shapes, translucent).
void BM_Fills(benchmark::State& state, const EditorSize& size) {
  NVGcontext* vg = nvgCreateGL2(graph::GraphRenderer::kVectorFlags);
  std::vector<uint32_t> pixels(static_cast<size_t>(size.graphW) * size.graphH);
  nvgSetMemoryTarget(vg, pixels.data(), size.graphW, size.graphH, size.graphW * 4);
  graph::GraphScene scene;
  scene.width = size.graphW;
  scene.height = size.graphH;
  graph::GraphSceneCurve curve;
  curve.style.color = {64.0f / 255.0f, 64.0f / 255.0f, 1.0f};
  curve.style.fill = true;
  curve.style.fillAlpha = 0.2;
  constexpr int kPoints = 512;
  curve.xs.resize(kPoints);
  curve.ys.resize(kPoints);
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kPoints; ++i) {
      const double t = static_cast<double>(i) / (kPoints - 1);
      curve.xs[static_cast<size_t>(i)] = t * size.graphW;
      curve.ys[static_cast<size_t>(i)] =
          size.graphH * (0.6 - 0.4 * t + 0.15 * std::sin(i * 0.07 + frame * 0.3));
    }
    ++frame;
    state.ResumeTiming();
    nvgBeginFrame(vg, static_cast<float>(size.graphW), static_cast<float>(size.graphH), 1.0f);
    nvgClearFrame(vg, nvgRGBA(0, 0, 0, 255));
    graph::GraphRenderer::DrawCurveFill(vg, scene, curve);
    nvgEndFrame(vg);
    benchmark::DoNotOptimize(pixels.data());
  }
  nvgDeleteGL2(vg);
}

struct WaitResult {
  double longestMicros = 0.0;
  long blocks = 0;
  long contended = 0;
  long frames = 0;
};

// The audio thread renders 64-frame blocks at real-time pace while the user-interface thread
// runs the big editor's timer and composes it 25 times a second. Only blocks whose first
// attempt finds the mutex taken are timed.
WaitResult MeasureWaitWhileComposing(double seconds) {
  Editor editor(kSizes[2]);
  effect::Duoscope& fx = editor.fx;
  fx.SelectChannelConfig(1);
  fx.SetHostSampleRate(48000.0);
  IGraphicsLinux* surface = editor.surface;
  WaitResult result;
  if (surface == nullptr || !surface->ComposeOffscreen()) return result;

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> left(48000), right(48000), sc(48000), outL(64), outR(64);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = dist(rng);
    right[i] = dist(rng);
    sc[i] = 0.5f * dist(rng);
  }
  std::atomic<bool> done{false};
  std::atomic<long> frames{0};
  std::thread ui([&] {
    const Clock::time_point start = Clock::now();
    for (long k = 1; !done.load(); ++k) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
      surface->OnTimer();
      surface->ComposeOffscreen();
      frames.fetch_add(1);
    }
  });
  const long blocks = std::lround(seconds * 48000.0 / 64.0);
  const Clock::time_point start = Clock::now();
  size_t offset = 0;
  for (long k = 1; k <= blocks; ++k) {
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(k * 64 * 1000000000LL / 48000));
    const float* in[2] = {left.data() + offset, right.data() + offset};
    float* out[2] = {outL.data(), outR.data()};
    const AcfRenderContext context = AcfMakeRenderContext(in, 2, sc.data() + offset, out, 2, 64, 1);
    if (!fx.GetMutex().TryEnter()) {
      const Clock::time_point before = Clock::now();
      fx.GetMutex().Enter();
      const double waited =
          std::chrono::duration<double, std::micro>(Clock::now() - before).count();
      result.longestMicros = std::max(result.longestMicros, waited);
      ++result.contended;
    }
    fx.RenderAudio(context);
    fx.GetMutex().Leave();
    offset = (offset + 64) % (left.size() - 64);
  }
  done = true;
  ui.join();
  result.blocks = blocks;
  result.frames = frames.load();
  surface->DiscardGL();
  return result;
}

// Seconds of the --wait-seconds=N option, removed from the arguments; 10 otherwise.
double TakeWaitSeconds(std::vector<char*>& args) {
  constexpr const char* kOption = "--wait-seconds=";
  double seconds = 10.0;
  for (auto it = args.begin(); it != args.end(); ++it) {
    const std::string arg = *it;
    if (arg.rfind(kOption, 0) == 0) {
      seconds = std::stod(arg.substr(std::string(kOption).size()));
      args.erase(it);
      break;
    }
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const double waitSeconds = TakeWaitSeconds(args);
  for (const EditorSize& size : kSizes) {
    benchmark::RegisterBenchmark((std::string("RenderAndCompose/") + size.name).c_str(),
                                 BM_RenderAndCompose, size)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
    benchmark::RegisterBenchmark((std::string("InMemory/") + size.name).c_str(), BM_ComposeInMemory,
                                 size, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
    benchmark::RegisterBenchmark((std::string("QuietInMemory/") + size.name).c_str(),
                                 BM_ComposeInMemory, size, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
    benchmark::RegisterBenchmark((std::string("BareUploadAndCompose/") + size.name).c_str(),
                                 BM_BareUploadAndCompose, size)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
    benchmark::RegisterBenchmark((std::string("Fills/") + size.name).c_str(), BM_Fills, size)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
  }
  FastestReporter reporter(FastestReporter::Clock::kReal);
  if (!RunInterleaved(args, reporter)) return 1;

  std::printf("\nEditor drawing (fastest of 5 repetitions, wall time per frame)\n");
  std::printf("%-8s %-10s %12s %12s %8s  %-12s %12s %12s %12s\n", "size", "graph", "render+comp",
              "bare", "ratio", "goal", "in memory", "quiet", "fills");
  for (const EditorSize& size : kSizes) {
    const std::optional<double> render =
        reporter.Fastest(std::string("RenderAndCompose/") + size.name);
    const std::optional<double> bare =
        reporter.Fastest(std::string("BareUploadAndCompose/") + size.name);
    if (!render || !bare) continue;
    const double ratio = *render / *bare;
    const bool big = size.width == kSizes[2].width;
    const double memory = reporter.Fastest(std::string("InMemory/") + size.name).value_or(0.0);
    const double quiet = reporter.Fastest(std::string("QuietInMemory/") + size.name).value_or(0.0);
    const double fills = reporter.Fastest(std::string("Fills/") + size.name).value_or(0.0);
    std::printf("%-8s %4dx%-5d %9.3f ms %9.3f ms %8.2f  %-12s %9.3f ms %9.3f ms %9.3f ms\n",
                size.name, size.graphW, size.graphH, *render * 1e3, *bare * 1e3, ratio,
                big ? (ratio <= kGoalRatioBig ? "<= 4: ok" : "<= 4: MISSED") : "", memory * 1e3,
                quiet * 1e3, fills * 1e3);
  }
  const WaitResult wait = MeasureWaitWhileComposing(waitSeconds);
  std::printf(
      "\nAudio thread's longest wait for the effect mutex while the editor composes at 25 frames "
      "per second at %dx%d: %.2f us (%ld of %ld blocks found it taken, %ld frames); goal < "
      "%.0f us: %s\n",
      kSizes[2].width, kSizes[2].height, wait.longestMicros, wait.contended, wait.blocks,
      wait.frames, kGoalWaitMicros, wait.longestMicros < kGoalWaitMicros ? "ok" : "MISSED");
  return 0;
}
