// A small LV2 host on lilv that plays 60 s of 48 kHz stereo music-like audio and a side-chain
// channel, all held in memory, through the effect's stereo plug-in and a peer analyser (the
// Debian LSP Spectrum Analyzer x2), in blocks of 64 and 512 frames. Each round plays the whole
// minute through every plug-in once, the order flipped every other round; the figure is the
// thread CPU time of the run() calls per second of audio, fastest round. Ends with a table and
// the ours / theirs ratio per block size.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/FastestReporter.h"
#include "plugin/lv2/Lv2Uris.h"
#include "tests/lv2/UridMap.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kSeconds = 60;
constexpr int kFrames = kSampleRate * kSeconds;
constexpr int kBlockSizes[] = {64, 512};
constexpr int kRounds = 11;
// Untimed audio played through a fresh instance, so the first round does not pay for it.
constexpr int kWarmUpFrames = 2 * kSampleRate;
constexpr size_t kAtomCapacity = 64 * 1024;
constexpr double kGoal = 0.5;

constexpr const char* kOursUri = DUOSCOPE_LV2_STEREO_URI;
constexpr const char* kOursPrefix = DUOSCOPE_LV2_URI;
constexpr const char* kPeerUri = "http://lsp-plug.in/plugins/lv2/spectrum_analyzer_x2";
constexpr const char* kSideChainUri = LV2_CORE_PREFIX "isSideChain";

// Stereo programme and a side-chain channel: a chord progression of filtered saw voices panned
// across the image, a bass line, a kick and hats, over a quiet noise floor; the side-chain is a
// second bass line with its own kick and noise. Seeded, so every run plays the same audio.
struct Signal {
  std::vector<float> left, right, side;
};

Signal MakeSignal() {
  Signal s;
  s.left.assign(kFrames, 0.0f);
  s.right.assign(kFrames, 0.0f);
  s.side.assign(kFrames, 0.0f);
  std::mt19937 rng(20240607);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  constexpr double kBeat = 0.5;  // seconds: 120 beats per minute
  const int chords[4][4] = {{57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 67}, {52, 55, 59, 64}};
  const int bass[4] = {45, 41, 43, 40};
  const float pans[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  double noteHz[128];
  for (int n = 0; n < 128; n++) noteHz[n] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
  auto hz = [&noteHz](int note) { return noteHz[note]; };
  double phase[4] = {0, 0, 0, 0}, bassPhase = 0.0, sidePhase = 0.0;
  float low[4] = {0, 0, 0, 0}, bassLow = 0.0f, hat = 0.0f, pink = 0.0f, sidePink = 0.0f;
  for (int i = 0; i < kFrames; i++) {
    const double t = static_cast<double>(i) / kSampleRate;
    const int beat = static_cast<int>(t / kBeat);
    const double inBeat = t - beat * kBeat;
    const int bar = (beat / 4) % 4;
    const float swell = static_cast<float>(0.6 + 0.4 * std::sin(2.0 * M_PI * t / 7.3));
    float l = 0.0f, r = 0.0f;
    for (int v = 0; v < 4; v++) {
      phase[v] += hz(chords[bar][v]) * (1.0 + 0.002 * v) / kSampleRate;
      phase[v] -= std::floor(phase[v]);
      low[v] += 0.08f * (static_cast<float>(2.0 * phase[v] - 1.0) - low[v]);
      const float x = 0.07f * swell * low[v];
      l += x * (1.0f - pans[v]);
      r += x * pans[v];
    }
    bassPhase += hz(bass[bar] - (beat % 2 == 1 ? 0 : 12)) / kSampleRate;
    bassPhase -= std::floor(bassPhase);
    bassLow += 0.03f * (static_cast<float>(bassPhase < 0.5 ? 1.0 : -1.0) - bassLow);
    const float kickEnv = static_cast<float>(std::exp(-inBeat * 18.0));
    const float kick = 0.5f * kickEnv * static_cast<float>(std::sin(2.0 * M_PI * 55.0 * inBeat));
    const double half = std::fmod(t, kBeat / 2.0);
    hat = 0.6f * hat + 0.4f * noise(rng);
    const float hats = 0.08f * static_cast<float>(std::exp(-half * 60.0)) * (noise(rng) - hat);
    pink = 0.98f * pink + 0.02f * noise(rng);
    l += 0.25f * bassLow + kick + hats + 0.05f * pink + 0.004f * noise(rng);
    r += 0.25f * bassLow + kick + 0.8f * hats + 0.05f * pink + 0.004f * noise(rng);
    s.left[i] = l;
    s.right[i] = r;
    sidePhase += hz(bass[(bar + 1) % 4]) / kSampleRate;
    sidePhase -= std::floor(sidePhase);
    sidePink = 0.95f * sidePink + 0.05f * noise(rng);
    const float sideKick = static_cast<float>(std::exp(-std::fmod(t + 0.25, kBeat) * 12.0));
    s.side[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * sidePhase)) +
                0.3f * sideKick * sidePink + 0.01f * noise(rng);
  }
  return s;
}

UridMap& Urids() {
  static UridMap urids;
  return urids;
}

int Log(LV2_Log_Handle, LV2_URID type, const char* format, va_list args) {
  std::fprintf(stderr, "[lv2 %s] ", Urids().Unmap(type));
  return std::vfprintf(stderr, format, args);
}

int Printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = Log(handle, type, format, args);
  va_end(args);
  return n;
}

// worker:schedule done in place: the work runs at once on the calling thread and its responses
// are handed back after run(), so whatever a plug-in defers is still counted.
class InlineWorker {
 public:
  void Attach(const LV2_Worker_Interface* workerInterface, LV2_Handle instance) {
    iface = workerInterface;
    handle = instance;
  }
  void AfterRun() {
    if (iface == nullptr) return;
    for (const std::vector<uint8_t>& r : responses) {
      iface->work_response(handle, static_cast<uint32_t>(r.size()), r.data());
    }
    responses.clear();
    if (iface->end_run != nullptr) iface->end_run(handle);
  }

  LV2_Worker_Schedule schedule{this,
                               [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                                 auto* self = static_cast<InlineWorker*>(h);
                                 if (self->iface == nullptr) return LV2_WORKER_ERR_UNKNOWN;
                                 return self->iface->work(self->handle, &Respond, self, size, data);
                               }};

 private:
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<InlineWorker*>(h)->responses.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
  }

  const LV2_Worker_Interface* iface = nullptr;
  LV2_Handle handle = nullptr;
  std::vector<std::vector<uint8_t>> responses;
};

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Candidate {
  std::string label;
  const LilvPlugin* plugin;
  std::map<std::string, float> controls;  // overrides of the defaults, by port symbol
};

// One instance at one block size, every port connected: controls to their defaults (or the
// overrides), audio and CV to buffers, atom inputs to empty sequences, atom outputs to buffers
// whose capacity is set before each run. Main audio inputs take left, right, left...; an input
// marked as side-chain (or named so) takes the side-chain.
class Lv2Instance {
 public:
  static std::unique_ptr<Lv2Instance> Make(LilvWorld* world, const Candidate& c, int block) {
    std::unique_ptr<Lv2Instance> self(new Lv2Instance(block));
    if (!self->Setup(world, c)) return nullptr;
    return self;
  }

  ~Lv2Instance() {
    if (active) lilv_instance_deactivate(instance);
    if (instance != nullptr) lilv_instance_free(instance);
  }

  // Thread CPU seconds of the run() calls for `frames` frames of the signal from its start.
  // Inputs are connected straight into the signal, so the timed loop holds nothing but
  // run(), the worker's hand-back and a few pointer stores per block: one clock reading for
  // the whole pass (a reading costs about a microsecond here, too much to take per block).
  double Play(const Signal& s, int frames) {
    const double start = ThreadSeconds();
    for (int at = 0; at + block <= frames; at += block) {
      for (const Feed& f : feeds) {
        const std::vector<float>& src = f.source == 0 ? s.left : f.source == 1 ? s.right : s.side;
        lilv_instance_connect_port(instance, f.index, const_cast<float*>(src.data() + at));
      }
      for (AtomBuffer& a : atoms) a.Reset(sequenceUrid, chunkUrid);
      lilv_instance_run(instance, static_cast<uint32_t>(block));
      worker.AfterRun();
    }
    return ThreadSeconds() - start;
  }

 private:
  struct Feed {
    uint32_t index;
    int source;  // 0 left, 1 right, 2 side-chain
  };
  struct AtomBuffer {
    std::vector<uint64_t> storage;
    bool input;
    void Reset(LV2_URID sequence, LV2_URID chunk) {
      auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
      if (input) {
        atom->atom.type = sequence;
        atom->atom.size = sizeof(LV2_Atom_Sequence_Body);
        atom->body.unit = 0;
        atom->body.pad = 0;
      } else {
        atom->atom.type = chunk;
        atom->atom.size =
            static_cast<uint32_t>(storage.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
      }
    }
  };

  explicit Lv2Instance(int blockFrames) : block(blockFrames) {}

  bool Setup(LilvWorld* world, const Candidate& c) {
    const LilvPlugin* p = c.plugin;
    UridMap& urids = Urids();
    sequenceUrid = urids.Map(LV2_ATOM__Sequence);
    chunkUrid = urids.Map(LV2_ATOM__Chunk);
    const LV2_URID intUrid = urids.Map(LV2_ATOM__Int);
    const LV2_URID floatUrid = urids.Map(LV2_ATOM__Float);
    sampleRate = static_cast<float>(kSampleRate);
    blockLength = block;
    sequenceSize = static_cast<int32_t>(kAtomCapacity);
    options = {
        {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intUrid,
         &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intUrid,
         &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t),
         intUrid, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intUrid,
         &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_PARAMETERS__sampleRate), sizeof(float), floatUrid,
         &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    log = {nullptr, &Printf, &Log};
    featureList = {
        {LV2_URID__map, &urids.map},
        {LV2_URID__unmap, &urids.unmap},
        {LV2_OPTIONS__options, options.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_BUF_SIZE__fixedBlockLength, nullptr},
        {LV2_BUF_SIZE__powerOf2BlockLength, nullptr},
        {LV2_WORKER__schedule, &worker.schedule},
        {LV2_LOG__log, &log},
    };
    for (const LV2_Feature& f : featureList) features.push_back(&f);
    features.push_back(nullptr);

    // Plug-in-side properties that ask nothing of the host.
    const std::vector<std::string> trivial = {LV2_CORE__isLive, LV2_CORE__hardRTCapable};
    LilvNodes* required = lilv_plugin_get_required_features(p);
    bool missing = false;
    LILV_FOREACH(nodes, i, required) {
      const std::string uri = lilv_node_as_uri(lilv_nodes_get(required, i));
      const bool given = std::any_of(featureList.begin(), featureList.end(),
                                     [&](const LV2_Feature& f) { return uri == f.URI; }) ||
                         std::find(trivial.begin(), trivial.end(), uri) != trivial.end();
      if (!given) {
        std::printf("%s: requires %s, which this host does not give\n", c.label.c_str(),
                    uri.c_str());
        missing = true;
      }
    }
    lilv_nodes_free(required);
    if (missing) return false;

    instance = lilv_plugin_instantiate(p, kSampleRate, features.data());
    if (instance == nullptr) {
      std::printf("%s: instantiation failed\n", c.label.c_str());
      return false;
    }
    if (lilv_plugin_has_extension_data(p, nodes.Get(world, LV2_WORKER__interface))) {
      worker.Attach(static_cast<const LV2_Worker_Interface*>(
                        lilv_instance_get_extension_data(instance, LV2_WORKER__interface)),
                    lilv_instance_get_handle(instance));
    }
    if (!ConnectPorts(world, c)) return false;
    lilv_instance_activate(instance);
    active = true;
    Play(*MakeWarmUpSignal(), kWarmUpFrames);
    return true;
  }

  static std::unique_ptr<Signal> MakeWarmUpSignal() {
    auto s = std::make_unique<Signal>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (std::vector<float>* v : {&s->left, &s->right, &s->side}) {
      v->resize(kWarmUpFrames);
      for (float& x : *v) x = noise(rng);
    }
    return s;
  }

  bool ConnectPorts(LilvWorld* world, const Candidate& c) {
    const LilvPlugin* p = c.plugin;
    const uint32_t count = lilv_plugin_get_num_ports(p);
    std::vector<float> mins(count), maxs(count), defs(count);
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    controls.assign(count, 0.0f);
    int mainInputs = 0;
    for (uint32_t i = 0; i < count; i++) {
      const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
      const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
      const bool input = lilv_port_is_a(p, port, nodes.Get(world, LV2_CORE__InputPort));
      if (lilv_port_is_a(p, port, nodes.Get(world, LV2_CORE__ControlPort))) {
        float value = std::isnan(defs[i]) ? (std::isnan(mins[i]) ? 0.0f : mins[i]) : defs[i];
        const auto set = c.controls.find(symbol);
        if (set != c.controls.end()) value = set->second;
        controls[i] = value;
        lilv_instance_connect_port(instance, i, &controls[i]);
      } else if (lilv_port_is_a(p, port, nodes.Get(world, LV2_CORE__AudioPort)) ||
                 lilv_port_is_a(p, port, nodes.Get(world, LV2_CORE__CVPort))) {
        const bool audio = lilv_port_is_a(p, port, nodes.Get(world, LV2_CORE__AudioPort));
        if (audio && input) {
          const bool side = lilv_port_has_property(p, port, nodes.Get(world, kSideChainUri)) ||
                            symbol.find("side") != std::string::npos;
          feeds.push_back({i, side ? 2 : (mainInputs++ % 2)});
          lilv_instance_connect_port(instance, i, nullptr);  // set per block
        } else {
          buffers.emplace_back(static_cast<size_t>(block), 0.0f);
          lilv_instance_connect_port(instance, i, buffers.back().data());
        }
      } else if (lilv_port_is_a(p, port, nodes.Get(world, LV2_ATOM__AtomPort))) {
        size_t capacity = kAtomCapacity;
        LilvNodes* minimum =
            lilv_port_get_value(p, port, nodes.Get(world, LV2_RESIZE_PORT__minimumSize));
        if (minimum != nullptr && lilv_nodes_size(minimum) > 0) {
          const int wanted = lilv_node_as_int(lilv_nodes_get_first(minimum));
          capacity = std::max(capacity, static_cast<size_t>(std::max(wanted, 0)));
        }
        lilv_nodes_free(minimum);
        atoms.push_back({std::vector<uint64_t>((capacity + 7) / 8, 0), input});
        atoms.back().Reset(sequenceUrid, chunkUrid);
        lilv_instance_connect_port(instance, i, atoms.back().storage.data());
      } else if (lilv_port_has_property(p, port, nodes.Get(world, LV2_CORE__connectionOptional))) {
        lilv_instance_connect_port(instance, i, nullptr);
      } else {
        std::printf("%s: port %s is of a kind this host does not know\n", c.label.c_str(),
                    symbol.c_str());
        return false;
      }
    }
    return true;
  }

  // URI nodes made once per instance and freed with it.
  class Nodes {
   public:
    ~Nodes() {
      for (auto& [uri, node] : made) lilv_node_free(node);
    }
    const LilvNode* Get(LilvWorld* world, const char* uri) {
      LilvNode*& node = made[uri];
      if (node == nullptr) node = lilv_new_uri(world, uri);
      return node;
    }

   private:
    std::map<std::string, LilvNode*> made;
  };

  const int block;
  Nodes nodes;
  LilvInstance* instance = nullptr;
  LV2_URID sequenceUrid = 0, chunkUrid = 0;
  int32_t blockLength = 0, sequenceSize = 0;
  float sampleRate = 0.0f;
  std::vector<LV2_Options_Option> options;
  LV2_Log_Log log{};
  InlineWorker worker;
  std::vector<LV2_Feature> featureList;
  std::vector<const LV2_Feature*> features;
  std::vector<float> controls;
  std::vector<Feed> feeds;
  std::vector<std::vector<float>> buffers;
  std::vector<AtomBuffer> atoms;
  bool active = false;
};

std::string Name(const std::string& label, int block) {
  return label + "/" + std::to_string(block);
}

// The build tree's bundles (next to bin/, where this program is) and the system's.
void SetLv2Path() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string build = error ? std::string(".") : exe.parent_path().parent_path().string();
  const std::string path = build + "/lib/lv2:/usr/lib/lv2";
  setenv("LV2_PATH", path.c_str(), 1);
  std::printf("LV2_PATH=%s\n", path.c_str());
}

// Ours: the stereo variant by URI, else any plug-in of the bundle with two main inputs.
const LilvPlugin* FindOurs(LilvWorld* world) {
  const LilvPlugins* all = lilv_world_get_all_plugins(world);
  LilvNode* uri = lilv_new_uri(world, kOursUri);
  const LilvPlugin* found = lilv_plugins_get_by_uri(all, uri);
  lilv_node_free(uri);
  if (found != nullptr) return found;
  LILV_FOREACH(plugins, i, all) {
    const LilvPlugin* p = lilv_plugins_get(all, i);
    const std::string name = lilv_node_as_uri(lilv_plugin_get_uri(p));
    if (name.rfind(kOursPrefix, 0) == 0 && name.find("stereo") != std::string::npos) return p;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  SetLv2Path();
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  const LilvPlugins* all = lilv_world_get_all_plugins(world);

  std::vector<Candidate> candidates;
  if (const LilvPlugin* ours = FindOurs(world)) {
    std::printf("ours: %s in %s\n", lilv_node_as_uri(lilv_plugin_get_uri(ours)),
                lilv_node_as_uri(lilv_plugin_get_bundle_uri(ours)));
    candidates.push_back({"ours", ours, {{"enabled", 1.0f}}});
  } else {
    std::printf("ours: %s not found (bundle not built?); measuring the peer only\n", kOursUri);
  }
  LilvNode* peerUri = lilv_new_uri(world, kPeerUri);
  if (const LilvPlugin* peer = lilv_plugins_get_by_uri(all, peerUri)) {
    std::printf("theirs: %s in %s\n", kPeerUri, lilv_node_as_uri(lilv_plugin_get_bundle_uri(peer)));
    candidates.push_back({"lsp_sa_x2", peer, {{"on_0", 1.0f}, {"on_1", 1.0f}}});
  } else {
    std::printf("theirs: %s not found (tools/setup.sh bench installs it)\n", kPeerUri);
  }
  lilv_node_free(peerUri);

  const Signal signal = MakeSignal();
  // One instance per plug-in and block size, made at its first round, kept for the others.
  std::map<std::string, std::unique_ptr<Lv2Instance>> instances;
  std::map<std::string, bool> failed;
  // Each round plays every plug-in at every block size; every other round in reverse order.
  for (int round = 0; round < kRounds; round++) {
    for (size_t k = 0; k < candidates.size() * std::size(kBlockSizes); k++) {
      const size_t j = round % 2 == 0 ? k : candidates.size() * std::size(kBlockSizes) - 1 - k;
      const Candidate* c = &candidates[j % candidates.size()];
      const int block = kBlockSizes[j / candidates.size()];
      const std::string name = Name(c->label, block);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&, c, block, name](benchmark::State& state) {
                                     std::unique_ptr<Lv2Instance>& inst = instances[name];
                                     if (inst == nullptr && !failed[name]) {
                                       inst = Lv2Instance::Make(world, *c, block);
                                       failed[name] = inst == nullptr;
                                     }
                                     if (inst == nullptr) {
                                       state.SkipWithError("plug-in could not be run");
                                       for (auto _ : state) {
                                       }
                                       return;
                                     }
                                     double seconds = 0.0;
                                     for (auto _ : state) {
                                       seconds = inst->Play(signal, kFrames);
                                       state.SetIterationTime(seconds);
                                     }
                                     state.counters["cpu_ms_per_s"] = seconds * 1e3 / kSeconds;
                                   })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }

  // Registration order is the round order, so no random interleaving here.
  FastestReporter reporter(FastestReporter::Clock::kReal);
  int count = argc;
  benchmark::Initialize(&count, argv);
  if (benchmark::ReportUnrecognizedArguments(count, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nthread CPU time of run(), fastest of %d rounds, %d s of 48 kHz stereo\n", kRounds,
              kSeconds);
  std::printf("%-12s %6s %22s\n", "plug-in", "block", "CPU ms per s of audio");
  for (const int block : kBlockSizes) {
    for (const Candidate& c : candidates) {
      const std::optional<double> s = reporter.Fastest(Name(c.label, block));
      if (s) {
        std::printf("%-12s %6d %22.3f\n", c.label.c_str(), block, *s * 1e3 / kSeconds);
      } else {
        std::printf("%-12s %6d %22s\n", c.label.c_str(), block, "not run");
      }
    }
  }
  std::printf("\n");
  for (const int block : kBlockSizes) {
    const std::optional<double> ours = reporter.Fastest(Name("ours", block));
    const std::optional<double> theirs = reporter.Fastest(Name("lsp_sa_x2", block));
    if (ours && theirs && *theirs > 0.0) {
      const double ratio = *ours / *theirs;
      std::printf("ours / theirs at %3d frames: %.3f (goal: <= %.1f) %s\n", block, ratio, kGoal,
                  ratio <= kGoal ? "ok" : "MISSED");
    } else {
      std::printf("ours / theirs at %3d frames: no ratio (a plug-in did not run)\n", block);
    }
  }
  instances.clear();
  lilv_world_free(world);
  return 0;
}
