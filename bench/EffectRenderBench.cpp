// The whole effect as a host drives it, against the transforms it cannot avoid, all in one run:
// CPU time per second of audio through the host render call (three rates, mono and stereo, six
// block sizes) beside two bare 2048-point transforms per 2048 samples; the audio thread's wait
// for the effect's mutex while a reader copies the display; resident memory per instance;
// construction time; and the CPU time of `duoscope analyze`. Ends with one summary table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "analysis/Fft.h"
#include "bench/FastestReporter.h"
#include "effect/Duoscope.h"
#include "framework/plugin/AcfInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrame = effect::Duoscope::kFftSize;
constexpr std::array<int, 3> kRates = {44100, 48000, 96000};
constexpr std::array<int, 6> kBlocks = {1, 8, 32, 64, 512, 4096};
constexpr int kMaxBlock = 4096;
// Ratios use the fastest repetition: the least disturbed by other load on the machine.
constexpr int kRepetitions = 3;
// Audio per iteration of one row: blocks of 1 and 8 frames render less, scaled to one second,
// so that slow code still finishes in reasonable time.
constexpr int kSmallBlockLimit = 8;
constexpr double SecondsPerIteration(int block) {
  return block == 1 ? 0.1 : block <= kSmallBlockLimit ? 0.25 : 1.0;
}
// Enough for several iterations of each row once the effect is fast, one while it is slow.
constexpr double kRenderMinTime = 0.05;
constexpr double kWarmUpSeconds = 2.0;
constexpr int kWarmUpBlock = 512;

constexpr double kGoalRatio512 = 3.0;
constexpr double kGoalRatio64 = 12.0;
constexpr double kGoalRealTimeSmallBlocks = 20.0;
// The longest render call with a reader holding the mutex, over the longest without one.
constexpr double kGoalWaitMicros = 50.0;
constexpr double kGoalMegabytesPerInstance = 8.0;
constexpr double kGoalStartupMillis = 10.0;
constexpr double kGoalAnalyzeRatio = 1.5;

constexpr int kWaitRate = 48000;
constexpr int kWaitBlock = 64;
constexpr int kReadsPerSecond = 25;
constexpr auto kReaderHold = std::chrono::milliseconds(2);
constexpr int kCurvePoints = 256;
constexpr int kMemoryInstances = 16;
constexpr int kAnalyzeRuns = 3;
constexpr int kAnalyzeSeconds = 60;
constexpr int kAnalyzeShortSeconds = 5;

std::vector<float> Noise(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> samples(count);
  for (float& x : samples) x = dist(rng);
  return samples;
}

// One second of noise per channel at one rate, different in every channel, followed by a copy
// of its first kMaxBlock samples so that any host block starting inside the second is
// contiguous and the loop is seamless.
struct NoiseSource {
  explicit NoiseSource(int sampleRate) : rate(sampleRate) {
    for (unsigned c = 0; c < 3; ++c) {
      std::vector<float> samples = Noise(static_cast<size_t>(rate), 11 + c);
      samples.insert(samples.end(), samples.begin(), samples.begin() + kMaxBlock);
      (c < 2 ? main[c] : sideChain) = std::move(samples);
    }
  }
  int rate;
  std::array<std::vector<float>, 2> main;
  std::vector<float> sideChain;
};

// One effect instance played by a host: noise on every main input and on the side-chain,
// separate outputs, constant host blocks; frames that do not fill a block carry over to the
// next call.
class HostRig {
 public:
  HostRig(const NoiseSource& source, int channels)
      : noise(source), numChannels(channels), fx(std::make_unique<effect::Duoscope>()) {
    fx->SelectChannelConfig(channels == 1 ? 0 : 1);
    fx->SetHostSampleRate(source.rate);
    for (std::vector<float>& out : outputs) out.assign(kMaxBlock, 0.0f);
  }

  effect::Duoscope& Effect() { return *fx; }

  void RenderBlock(int block) {
    const float* in[2] = {noise.main[0].data() + position, noise.main[1].data() + position};
    float* out[2] = {outputs[0].data(), outputs[1].data()};
    const AcfRenderContext context = AcfMakeRenderContext(
        in, numChannels, noise.sideChain.data() + position, out, numChannels, block, 1);
    fx->RenderAudio(context);
    position = (position + block) % noise.rate;
  }

  void Render(long frames, int block) {
    for (pending += frames; pending >= block; pending -= block) RenderBlock(block);
    benchmark::DoNotOptimize(outputs[0].data());
  }

  // Curves and queues in steady state: a couple of seconds, then two analysis frames in the
  // block size that follows.
  void WarmUp(int block) {
    Render(std::lround(kWarmUpSeconds * noise.rate), kWarmUpBlock);
    pending = 0;
    Render(2 * kFrame, block);
    pending = 0;
  }

 private:
  const NoiseSource& noise;
  int numChannels;
  std::unique_ptr<effect::Duoscope> fx;
  std::array<std::vector<float>, 2> outputs;
  int position = 0;
  long pending = 0;
};

const NoiseSource& NoiseAt(int rate) {
  static std::map<int, std::unique_ptr<NoiseSource>> sources;
  std::unique_ptr<NoiseSource>& source = sources[rate];
  if (!source) source = std::make_unique<NoiseSource>(rate);
  return *source;
}

// The analysis settings a render row runs with: the defaults, or every one on (channel mid,
// smoothing 1/3, level match) with the infinite or the slow averaging.
enum class Settings { kDefaults, kAllOnInfinite, kAllOnSlow };
constexpr double kGoalSettingsRatio = 1.10;
constexpr int kSettingsRate = 48000;

void ApplySettings(effect::Duoscope& fx, Settings settings) {
  if (settings == Settings::kDefaults) return;
  analysis::AnalysisSettings chosen;
  chosen.channel = analysis::ChannelMode::kMid;
  chosen.smoothing = analysis::Smoothing::kOct3;
  chosen.match = true;
  chosen.averaging = settings == Settings::kAllOnSlow ? analysis::Averaging::kSlow
                                                      : analysis::Averaging::kInfinite;
  const std::array<int, analysis::kNumSettings> values = analysis::SettingValues(chosen);
  for (size_t i = 0; i < values.size(); ++i) {
    fx.GetParam(analysis::kSettings[i].paramIdx)->Set(values[i]);
    fx.ParameterChanged(analysis::kSettings[i].paramIdx);
  }
}

// One row of the render table.
struct RenderCase {
  int rate;
  int channels;
  int block;
  double secondsPerIteration;
  std::string name;
  Settings settings = Settings::kDefaults;
};

// Rigs of the render benchmarks, warmed once and kept across repetitions.
std::map<std::string, std::unique_ptr<HostRig>>& RigCache() {
  static std::map<std::string, std::unique_ptr<HostRig>> rigs;
  return rigs;
}

void BM_Render(benchmark::State& state, const RenderCase& c) {
  std::unique_ptr<HostRig>& rig = RigCache()[c.name];
  if (!rig) {
    rig = std::make_unique<HostRig>(NoiseAt(c.rate), c.channels);
    ApplySettings(rig->Effect(), c.settings);
    rig->WarmUp(c.block);
  }
  const long frames = std::lround(c.secondsPerIteration * c.rate);
  for (auto _ : state) rig->Render(frames, c.block);
  char label[64];
  std::snprintf(label, sizeof(label), "%g s of audio per iteration", c.secondsPerIteration);
  state.SetLabel(label);
}

// The floor: what the analysis of 2048 samples cannot do without, one forward transform of
// the main left channel and one of the side-chain, of the half of the spectrum the display
// reads, through the effect's own transform path (the spectrum buffer reused, as the engine's
// channels reuse theirs).
void BM_Floor(benchmark::State& state) {
  analysis::InitFft();
  std::array<WDL_TypedBuf<double>, 2> frames;
  for (unsigned c = 0; c < 2; ++c) {
    const std::vector<float> samples = Noise(kFrame, 21 + c);
    frames[c].Resize(kFrame);
    std::copy(samples.begin(), samples.end(), frames[c].begin());
  }
  WDL_TypedBuf<FftComplex> fftBuf;
  analysis::FftForwardHalf(frames[0], fftBuf, 1);
  for (auto _ : state) {
    for (const WDL_TypedBuf<double>& frame : frames) {
      analysis::FftForwardHalf(frame, fftBuf, 1);
      benchmark::DoNotOptimize(fftBuf.Get());
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel("2 transforms per iteration");
}

constexpr const char* kFloorName = "Floor/2xFftForwardHalf2048";

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct StartupResult {
  double firstMillis;
  double laterMillis;
};

StartupResult MeasureStartup() {
  StartupResult result{};
  Clock::time_point start = Clock::now();
  auto first = std::make_unique<effect::Duoscope>();
  result.firstMillis = MillisSince(start);
  first.reset();
  start = Clock::now();
  auto later = std::make_unique<effect::Duoscope>();
  result.laterMillis = MillisSince(start);
  return result;
}

// VmRSS of this process in kB, 0 when it cannot be read.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

struct MemoryResult {
  long beforeKb;
  long afterKb;
};

MemoryResult MeasureMemory() {
  const NoiseSource& noise = NoiseAt(48000);
  std::vector<std::unique_ptr<HostRig>> rigs;
  rigs.reserve(kMemoryInstances);
  MemoryResult result{};
  result.beforeKb = ResidentKilobytes();
  for (int i = 0; i < kMemoryInstances; ++i) {
    rigs.push_back(std::make_unique<HostRig>(noise, 2));
    rigs.back()->Render(2 * 48000, 512);
  }
  result.afterKb = ResidentKilobytes();
  return result;
}

struct RenderTimes {
  bool realTime = false;  // the audio thread ran at a real-time priority
  double longestMicros = 0.0;
  double p999Micros = 0.0;
  long blocks = 0;
  uint64_t deferred = 0;  // render calls that found the mutex taken
  long reads = 0;
};

// One busy thread per core at the lowest priority, for as long as the object lives: a loaded
// machine, on which the audio thread (at the normal priority, as hosts give it more) still runs.
class CoreLoad {
 public:
  CoreLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
      threads.emplace_back([this] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        uint64_t x = 1;
        while (!done.load(std::memory_order_relaxed))
          for (int k = 0; k < 10000; ++k) x = x * 6364136223846793005u + 1442695040888963407u;
        benchmark::DoNotOptimize(x);
      });
  }
  ~CoreLoad() {
    done = true;
    for (std::thread& t : threads) t.join();
  }
  CoreLoad(const CoreLoad&) = delete;
  CoreLoad& operator=(const CoreLoad&) = delete;

 private:
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
};

// The audio thread renders 64-frame blocks at real-time pace and times each whole render call.
// With a reader, another thread copies the graph's size and every curve 25 times a second and
// keeps the effect's mutex kReaderHold at each pass, as a reader descheduled while it holds it
// would; with load, every core is busy meanwhile.
RenderTimes MeasureRenderTimes(double seconds, bool withReader, bool loaded) {
  HostRig rig(NoiseAt(kWaitRate), 2);
  rig.WarmUp(kWaitBlock);
  effect::Duoscope& fx = rig.Effect();
  const uint64_t deferredBefore = fx.DeferredRenderCount();
  const long numBlocks = std::lround(seconds * kWaitRate / kWaitBlock);
  std::vector<int64_t> times;
  times.reserve(static_cast<size_t>(numBlocks));
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::optional<CoreLoad> load;
  if (loaded) load.emplace();

  std::thread reader([&] {
    if (!withReader) return;
    std::vector<double> xs(kCurvePoints), ys(kCurvePoints);
    const Clock::time_point start = Clock::now();
    for (long k = 1; !done.load(std::memory_order_relaxed); ++k) {
      std::this_thread::sleep_until(start +
                                    std::chrono::microseconds(k * 1000000 / kReadsPerSecond));
      {
        WDL_MutexLock lock(&fx.GetMutex());
        std::this_thread::sleep_for(kReaderHold);
      }
      int width = 0, height = 0, numCurves = 0;
      fx.GetDisplaySize(&width, &height, &numCurves);
      for (int curve = 0; curve < numCurves; ++curve) {
        AcfCurveInfo info{};
        fx.GetDisplayCurve(curve, &info, xs.data(), ys.data(), kCurvePoints);
      }
      benchmark::DoNotOptimize(ys.data());
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });

  bool realTime = false;
  std::thread audio([&] {
    // As hosts run their audio threads, where the system allows it: then only the effect's own
    // work, and what it waits for, lengthens a render call.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    const Clock::time_point start = Clock::now();
    for (long k = 1; k <= numBlocks; ++k) {
      std::this_thread::sleep_until(
          start + std::chrono::nanoseconds(k * kWaitBlock * INT64_C(1000000000) / kWaitRate));
      const Clock::time_point before = Clock::now();
      rig.RenderBlock(kWaitBlock);
      times.push_back(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
    }
  });

  audio.join();
  done = true;
  reader.join();
  load.reset();

  RenderTimes result;
  result.realTime = realTime;
  result.blocks = static_cast<long>(times.size());
  result.reads = reads.load();
  result.deferred = fx.DeferredRenderCount() - deferredBefore;
  if (times.empty()) return result;
  std::sort(times.begin(), times.end());
  const size_t p999 = static_cast<size_t>(std::ceil(0.999 * static_cast<double>(times.size()))) - 1;
  result.longestMicros = static_cast<double>(times.back()) / 1000.0;
  result.p999Micros = static_cast<double>(times[p999]) / 1000.0;
  return result;
}

// The render calls on an idle and on a loaded machine, each without and with a reader.
struct WaitResult {
  RenderTimes idleAlone, idleRead, loadedAlone, loadedRead;
};

WaitResult MeasureRenderWaits(double seconds) {
  WaitResult result;
  result.idleAlone = MeasureRenderTimes(seconds, false, false);
  result.idleRead = MeasureRenderTimes(seconds, true, false);
  result.loadedAlone = MeasureRenderTimes(seconds, false, true);
  result.loadedRead = MeasureRenderTimes(seconds, true, true);
  return result;
}

// A float WAV of noise, different in every channel, written a second at a time.
bool WriteNoiseWav(const std::string& path, int channels, int rate, int seconds, unsigned seed) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> second(static_cast<size_t>(rate) * static_cast<size_t>(channels));
  bool ok = true;
  for (int s = 0; s < seconds && ok; ++s) {
    for (float& x : second) x = dist(rng);
    ok = sf_writef_float(file, second.data(), rate) == rate;
  }
  return sf_close(file) == 0 && ok;
}

// User plus system CPU seconds of one run of the command, spawned without a shell, its output
// discarded; nothing when it could not be run or failed. The module is the one beside the
// binary: DUOSCOPE_MODULE is not passed on.
std::optional<double> ChildCpuSeconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DUOSCOPE_MODULE=", 16) != 0) env.push_back(*e);
  }
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kStartupRuns = 5;
constexpr const char* kStartupOption = "--startup-into=";

// The first construction in a process happens once per process: each of kStartupRuns fresh
// processes (this program with kStartupOption) measures it and writes the two figures into a
// file; the fastest of each counts.
StartupResult MeasureStartupInChildren() {
  StartupResult fastest{1e9, 1e9};
  const std::string file =
      (std::filesystem::temp_directory_path() / ("duoscope-startup-" + std::to_string(getpid())))
          .string();
  for (int run = 0; run < kStartupRuns; ++run) {
    std::filesystem::remove(file);
    if (!ChildCpuSeconds({"/proc/self/exe", kStartupOption + file})) continue;
    std::ifstream in(file);
    StartupResult child{};
    if (!(in >> child.firstMillis >> child.laterMillis)) continue;
    fastest.firstMillis = std::min(fastest.firstMillis, child.firstMillis);
    fastest.laterMillis = std::min(fastest.laterMillis, child.laterMillis);
  }
  std::filesystem::remove(file);
  return fastest;
}

struct AnalyzeResult {
  std::optional<double> block64;
  std::optional<double> block4096;
  std::optional<double> block1Short;
  // Block 512, the curves alone and with a picture of the big editor.
  std::optional<double> curvesOnly;
  std::optional<double> withPicture;
};

std::optional<double> FastestAnalyze(const std::string& mainPath, const std::string& scPath,
                                     const std::string& jsonPath, int block,
                                     const std::vector<std::string>& more = {}) {
  std::optional<double> fastest;
  for (int run = 0; run < kAnalyzeRuns; ++run) {
    std::vector<std::string> command = {DUOSCOPE_APP_PATH, "analyze", mainPath,
                                        "--sidechain",     scPath,    "--json",
                                        jsonPath,          "--block", std::to_string(block)};
    command.insert(command.end(), more.begin(), more.end());
    const std::optional<double> cpu = ChildCpuSeconds(command);
    if (!cpu) return std::nullopt;
    if (!fastest || *cpu < *fastest) fastest = cpu;
  }
  return fastest;
}

// Writes the files into a fresh temporary directory, times the command on them and removes
// the directory again.
AnalyzeResult MeasureAnalyze() {
  AnalyzeResult result;
  std::string pattern = (std::filesystem::temp_directory_path() / "duoscope-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return result;
  const std::filesystem::path dir = pattern;
  const std::string mainLong = (dir / "main60.wav").string();
  const std::string scLong = (dir / "sc60.wav").string();
  const std::string mainShort = (dir / "main5.wav").string();
  const std::string scShort = (dir / "sc5.wav").string();
  const std::string json = (dir / "curves.json").string();
  if (WriteNoiseWav(mainLong, 2, 48000, kAnalyzeSeconds, 31) &&
      WriteNoiseWav(scLong, 1, 48000, kAnalyzeSeconds, 32) &&
      WriteNoiseWav(mainShort, 2, 48000, kAnalyzeShortSeconds, 33) &&
      WriteNoiseWav(scShort, 1, 48000, kAnalyzeShortSeconds, 34)) {
    result.block64 = FastestAnalyze(mainLong, scLong, json, 64);
    result.block4096 = FastestAnalyze(mainLong, scLong, json, 4096);
    result.block1Short = FastestAnalyze(mainShort, scShort, json, 1);
    result.curvesOnly = FastestAnalyze(mainLong, scLong, json, 512);
    result.withPicture = FastestAnalyze(mainLong, scLong, json, 512,
                                        {"--out", (dir / "editor.png").string(), "--size", "big"});
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}

// Plain-text table: every column as wide as its widest cell, numbers right-aligned. A row
// with a single cell is a section heading.
class SummaryTable {
 public:
  struct Column {
    std::string title;
    bool rightAligned;
  };

  explicit SummaryTable(std::vector<Column> cols) : columns(std::move(cols)) {}

  void Section(const std::string& title) { rows.push_back({title}); }
  void Row(std::vector<std::string> cells) {
    cells.resize(columns.size());
    rows.push_back(std::move(cells));
  }

  void Print() const {
    std::vector<size_t> widths;
    for (const Column& column : columns) widths.push_back(column.title.size());
    for (const std::vector<std::string>& row : rows) {
      if (row.size() < columns.size()) continue;
      for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    size_t total = 0;
    for (size_t width : widths) total += width + 2;
    std::vector<std::string> titles;
    for (const Column& column : columns) titles.push_back(column.title);
    PrintCells(titles, widths);
    std::printf("%s\n", std::string(total - 2, '=').c_str());
    for (const std::vector<std::string>& row : rows) {
      if (row.size() < columns.size())
        std::printf("\n%s\n", row[0].c_str());
      else
        PrintCells(row, widths);
    }
  }

 private:
  void PrintCells(const std::vector<std::string>& cells, const std::vector<size_t>& widths) const {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string pad(widths[i] - cells[i].size(), ' ');
      line += columns[i].rightAligned ? pad + cells[i] : cells[i] + pad;
      if (i + 1 < cells.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }

  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
};

// About four significant digits, never in exponent form.
std::string Num(double value) {
  const double magnitude = std::fabs(value);
  const int decimals = magnitude >= 1000.0 ? 0 : magnitude >= 100.0 ? 1 : magnitude >= 10.0 ? 2 : 3;
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

std::string Verdict(bool met) {
  return met ? "ok" : "MISSED";
}

// A goal as printed: the comparison, the limit in its shortest form, the unit.
std::string Goal(const char* comparison, double limit, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof(text), "%s %g%s", comparison, limit, unit);
  return text;
}

// Seconds of the --wait-seconds=N option, taken out of the arguments; the fallback when it is
// absent, nothing when its value is not a positive number.
std::optional<double> TakeWaitSeconds(std::vector<char*>& args, double fallback) {
  constexpr std::string_view kOption = "--wait-seconds=";
  std::optional<double> seconds = fallback;
  for (auto it = args.begin() + 1; it != args.end();) {
    const std::string_view arg = *it;
    if (arg.substr(0, kOption.size()) != kOption) {
      ++it;
      continue;
    }
    const char* text = *it + kOption.size();
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    seconds =
        end != text && *end == '\0' && value > 0.0 ? std::optional<double>(value) : std::nullopt;
    it = args.erase(it);
  }
  return seconds;
}

// The one table of the run: every measurement beside its goal, when it has one.
void PrintSummary(const FastestReporter& reporter, const std::vector<RenderCase>& cases,
                  const StartupResult& startup, const MemoryResult& memory, const WaitResult& wait,
                  const AnalyzeResult& analyze) {
  SummaryTable table({{"Measurement", false},
                      {"Rate", true},
                      {"Channels", false},
                      {"Block", true},
                      {"Value", true},
                      {"Unit", false},
                      {"Ratio to floor", true},
                      {"x real time", true},
                      {"Goal", false},
                      {"Result", false}});

  std::printf(
      "\nSUMMARY (CPU times are the fastest of %d repetitions; rates in Hz, blocks in "
      "frames, ms/s = CPU ms per second of audio)\n\n",
      kRepetitions);
  table.Section("Floor: two 2048-point FftForwardHalf (main left + side-chain) per 2048 samples");
  const std::optional<double> floorPair = reporter.Fastest(kFloorName);
  std::map<int, double> floorMillis;
  for (int rate : kRates) {
    if (!floorPair) {
      table.Row({"floor", std::to_string(rate), "-", "-", "-", "ms/s", "", "", "", "not run"});
      continue;
    }
    const double millis = *floorPair * 1000.0 * rate / kFrame;
    floorMillis[rate] = millis;
    table.Row(
        {"floor", std::to_string(rate), "-", "-", Num(millis), "ms/s", "", Num(1000.0 / millis)});
  }

  table.Section("Whole effect through RenderAudio, side-chain connected, noise input");
  std::map<std::string, double> defaultMillis;
  for (const RenderCase& c : cases) {
    if (c.settings != Settings::kDefaults) continue;
    const std::string channels = c.channels == 1 ? "mono" : "stereo";
    const std::optional<double> perIteration = reporter.Fastest(c.name);
    std::string goal;
    std::string verdict;
    if (!perIteration) {
      table.Row({"effect", std::to_string(c.rate), channels, std::to_string(c.block), "-", "ms/s",
                 "", "", "", "not run"});
      continue;
    }
    const double millis = *perIteration * 1000.0 / c.secondsPerIteration;
    const double realTime = 1000.0 / millis;
    const auto floor = floorMillis.find(c.rate);
    const bool hasFloor = floor != floorMillis.end();
    const double ratio = hasFloor ? millis / floor->second : 0.0;
    const bool goalRow = c.rate == 48000 && c.channels == 2;
    if (goalRow && (c.block == 512 || c.block == 64)) {
      const double limit = c.block == 512 ? kGoalRatio512 : kGoalRatio64;
      goal = Goal("ratio <=", limit, "");
      verdict = hasFloor ? Verdict(ratio <= limit) : "no floor";
    } else if (c.block <= kSmallBlockLimit) {
      goal = Goal(">=", kGoalRealTimeSmallBlocks, " x real time");
      verdict = Verdict(realTime >= kGoalRealTimeSmallBlocks);
    }
    table.Row({"effect", std::to_string(c.rate), channels, std::to_string(c.block), Num(millis),
               "ms/s", hasFloor ? Num(ratio) : "-", Num(realTime), goal, verdict});
    defaultMillis[channels + "/" + std::to_string(c.rate) + "/" + std::to_string(c.block)] = millis;
  }

  table.Section(
      "Every analysis setting on (channel mid, smoothing 1/3, level match; averaging infinite or "
      "slow), against the same row at the defaults; the column 'Ratio to floor' holds the ratio "
      "to the defaults' row");
  for (const RenderCase& c : cases) {
    if (c.settings == Settings::kDefaults) continue;
    const std::string channels = c.channels == 1 ? "mono" : "stereo";
    const std::string what =
        c.settings == Settings::kAllOnSlow ? "all on, slow" : "all on, infinite";
    const std::optional<double> perIteration = reporter.Fastest(c.name);
    const auto base =
        defaultMillis.find(channels + "/" + std::to_string(c.rate) + "/" + std::to_string(c.block));
    if (!perIteration || base == defaultMillis.end()) {
      table.Row({what, std::to_string(c.rate), channels, std::to_string(c.block), "-", "ms/s", "",
                 "", "", "not run"});
      continue;
    }
    const double millis = *perIteration * 1000.0 / c.secondsPerIteration;
    const double ratio = millis / base->second;
    table.Row({what, std::to_string(c.rate), channels, std::to_string(c.block), Num(millis), "ms/s",
               Num(ratio), Num(1000.0 / millis), Goal("ratio <=", kGoalSettingsRatio, ""),
               Verdict(ratio <= kGoalSettingsRatio)});
  }

  table.Section("Render calls at real-time pace, 64 frames (" +
                std::to_string(wait.idleRead.blocks) + " blocks a run), with a reader that " +
                "holds the mutex " + std::to_string(kReaderHold.count()) + " ms 25 times a " +
                "second, against the same without it; loaded: every core busy; the audio thread " +
                (wait.idleRead.realTime ? "at a real-time priority" : "at the normal priority"));
  const auto waitRows = [&](const char* machine, const RenderTimes& alone,
                            const RenderTimes& read) {
    const std::string m = machine;
    table.Row({m + ": longest render, no reader", "48000", "stereo", "64", Num(alone.longestMicros),
               "us"});
    table.Row(
        {m + ": longest render, reader", "48000", "stereo", "64", Num(read.longestMicros), "us"});
    const double extra = read.longestMicros - alone.longestMicros;
    table.Row({m + ": reader's extra on the longest", "48000", "stereo", "64", Num(extra), "us", "",
               "", Goal("<", kGoalWaitMicros, " us"), Verdict(extra < kGoalWaitMicros)});
    table.Row({m + ": 99.9th percentile, no reader / reader", "48000", "stereo", "64",
               Num(alone.p999Micros) + " / " + Num(read.p999Micros), "us"});
    table.Row({m + ": deferred renders (reads)", "48000", "stereo", "64",
               std::to_string(read.deferred) + " (" + std::to_string(read.reads) + ")", ""});
  };
  waitRows("idle", wait.idleAlone, wait.idleRead);
  waitRows("loaded", wait.loadedAlone, wait.loadedRead);

  table.Section("Resident memory (VmRSS " + Num(memory.beforeKb / 1024.0) + " MB before, " +
                Num(memory.afterKb / 1024.0) + " MB after " + std::to_string(kMemoryInstances) +
                " instances, each rendered 2 s; 1 MB = 1048576 bytes)");
  const double perInstance =
      static_cast<double>(memory.afterKb - memory.beforeKb) / 1024.0 / kMemoryInstances;
  table.Row({"added per instance", "48000", "stereo", "512", Num(perInstance), "MB", "", "",
             Goal("<=", kGoalMegabytesPerInstance, " MB"),
             Verdict(perInstance <= kGoalMegabytesPerInstance)});

  table.Section("Start-up: wall time of constructing effect::Duoscope, fastest of " +
                std::to_string(kStartupRuns) + " processes");
  table.Row({"first in the process", "", "", "", Num(startup.firstMillis), "ms", "", "",
             Goal("<=", kGoalStartupMillis, " ms"),
             Verdict(startup.firstMillis <= kGoalStartupMillis)});
  table.Row({"a later one", "", "", "", Num(startup.laterMillis), "ms", "", "",
             Goal("<=", kGoalStartupMillis, " ms"),
             Verdict(startup.laterMillis <= kGoalStartupMillis)});

  table.Section("duoscope analyze: user + system CPU of the child, fastest of " +
                std::to_string(kAnalyzeRuns) + " runs, stereo float WAV + mono side-chain");
  auto analyzeRow = [&](const std::string& what, int block, const std::optional<double>& cpu,
                        int seconds, const std::string& goal) {
    if (!cpu) {
      table.Row(
          {what, "48000", "stereo", std::to_string(block), "-", "s CPU", "", "", goal, "failed"});
      return;
    }
    table.Row({what, "48000", "stereo", std::to_string(block), Num(*cpu), "s CPU", "",
               Num(seconds / *cpu), goal});
  };
  analyzeRow("60 s file", 64, analyze.block64, kAnalyzeSeconds, "");
  analyzeRow("60 s file", 4096, analyze.block4096, kAnalyzeSeconds, "");
  if (analyze.block64 && analyze.block4096) {
    const double ratio = *analyze.block64 / *analyze.block4096;
    table.Row({"block 64 / block 4096", "", "", "", Num(ratio), "x", "", "",
               Goal("<=", kGoalAnalyzeRatio, ""), Verdict(ratio <= kGoalAnalyzeRatio)});
  } else {
    table.Row({"block 64 / block 4096", "", "", "", "-", "x", "", "",
               Goal("<=", kGoalAnalyzeRatio, ""), "failed"});
  }
  analyzeRow("5 s file", 1, analyze.block1Short, kAnalyzeShortSeconds, "(information)");
  analyzeRow("60 s file, curves", 512, analyze.curvesOnly, kAnalyzeSeconds, "");
  analyzeRow("60 s, + --out big editor", 512, analyze.withPicture, kAnalyzeSeconds, "");
  if (analyze.curvesOnly && analyze.withPicture) {
    // The picture's own cost: starting OpenGL, drawing and encoding one editor.
    const double picture = *analyze.withPicture - *analyze.curvesOnly;
    table.Row({"the picture's share", "", "", "", Num(100.0 * picture / *analyze.withPicture), "%",
               "", "", "(information)"});
  }

  table.Print();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const std::optional<double> waitOption = TakeWaitSeconds(args, 15.0);
  if (!waitOption) {
    std::fprintf(stderr, "%s: --wait-seconds=N needs a positive number of seconds\n", argv[0]);
    return 1;
  }
  const double waitSeconds = *waitOption;

  // A child process measuring its first construction.
  if (args.size() == 2 && std::string(args[1]).rfind(kStartupOption, 0) == 0) {
    const StartupResult startup = MeasureStartup();
    std::ofstream(std::string(args[1]).substr(std::string(kStartupOption).size()))
        << startup.firstMillis << ' ' << startup.laterMillis << '\n';
    return 0;
  }
  const StartupResult startup = MeasureStartupInChildren();
  // Before the benchmarks fill the heap with their instances.
  const MemoryResult memory = MeasureMemory();

  std::vector<RenderCase> cases;
  for (int rate : kRates) {
    for (int channels : {1, 2}) {
      for (int block : kBlocks) {
        const double seconds = SecondsPerIteration(block);
        const std::string name = "Render/" + std::to_string(rate) + "Hz/" +
                                 (channels == 1 ? "mono" : "stereo") +
                                 "/block:" + std::to_string(block);
        cases.push_back({rate, channels, block, seconds, name});
        if (rate != kSettingsRate) continue;
        cases.push_back(
            {rate, channels, block, seconds, name + "/all-on-infinite", Settings::kAllOnInfinite});
        cases.push_back(
            {rate, channels, block, seconds, name + "/all-on-slow", Settings::kAllOnSlow});
      }
    }
  }
  benchmark::RegisterBenchmark(kFloorName, BM_Floor)
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions)
      ->MinTime(0.1);
  for (const RenderCase& c : cases) {
    benchmark::RegisterBenchmark(c.name.c_str(),
                                 [&c](benchmark::State& state) { BM_Render(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->MinTime(kRenderMinTime);
  }

  FastestReporter reporter;
  if (!RunInterleaved(args, reporter)) return 1;
  RigCache().clear();

  std::printf(
      "\nRender calls: 4 runs of %g s of real-time 64-frame rendering, idle and loaded, without "
      "and with a reader holding the mutex...\n",
      waitSeconds);
  std::fflush(stdout);
  const WaitResult wait = MeasureRenderWaits(waitSeconds);
  std::printf("duoscope analyze: %d runs per block size...\n", kAnalyzeRuns);
  std::fflush(stdout);
  const AnalyzeResult analyze = MeasureAnalyze();

  PrintSummary(reporter, cases, startup, memory, wait, analyze);
  return 0;
}
