// ov-duoscope.clap in a small CLAP host of the test's own: the entry and its factory, both
// plug-ins' audio ports and latency, bit-exact pass-through for blocks of 1 to 4096 frames with
// and without a side-chain buffer, the side-chain reaching the analysis, parameters and their
// texts, the state through streams that move a few bytes per call (and streams that fail),
// process() without heap calls, and the editor embedded in an X11 window of a virtual X server,
// driven by each of the host clocks the plug-in can use.
#include <X11/Xlib.h>
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugin/AcfInterface.h"
#include "plugin/clap/ClapInstanceAccess.h"
#include "plugin/clap/ClapPosixFd.h"
#include "tests/PluginTestHelpers.h"
#include "tests/X11TestHelpers.h"
#include "tests/heap/HeapCalls.h"

namespace {

// Used both to activate the plug-in and to generate the 1 kHz tone; the two must agree for the
// tone to show up at 1000 Hz in the spectrum.
constexpr double kRate = 44100.0;
constexpr const char* kMonoId = "com.orvale.ov-duoscope.mono";
constexpr const char* kStereoId = "com.orvale.ov-duoscope.stereo";
constexpr clap_id kBypassId = 0;

using plugintest::Awkward;
using plugintest::Channel;
using plugintest::ExpectedChunk;
using plugintest::Noise;
using plugintest::ReadInterfaceChunk;
using plugintest::SameBits;
using plugintest::SideChainLevelAt;

// The binary under test: the build's, or the one $DUOSCOPE_CLAP_PLUGIN names (an installed
// copy). Loaded once per program.
const char* BinaryPath() {
  // A variable that is set but empty counts as not set.
  const char* path = std::getenv("DUOSCOPE_CLAP_PLUGIN");
  return path && *path ? path : DUOSCOPE_CLAP_PATH;
}

// Loads the binary on the first call and keeps the entry in a function-local static, so later
// calls reuse it and init() runs once. The library is never unloaded here, which keeps the entry,
// the factory and the descriptors valid for the whole run.
const clap_plugin_entry_t& Entry() {
  static const clap_plugin_entry_t* entry = [] {
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test, and
    // RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded later.
    void* handle = dlopen(BinaryPath(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return static_cast<const clap_plugin_entry_t*>(nullptr);
    const auto* e = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    // CLAP requires init() to succeed before get_factory() may be called, so a refusal is treated
    // like a binary that did not load.
    if (e && !e->init(BinaryPath())) return static_cast<const clap_plugin_entry_t*>(nullptr);
    return e;
  }();
  if (!entry) {
    ADD_FAILURE() << "cannot load " << BinaryPath() << ": " << dlerror();
    // The function returns a reference, so without an entry there is nothing to return and no test
    // could go on.
    std::abort();
  }
  return *entry;
}

const clap_plugin_factory_t& Factory() {
  return *static_cast<const clap_plugin_factory_t*>(Entry().get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// A host with the extensions a test asks for; it records what the plug-in asks of it.
class TestHost {
 public:
  // Selects the one clock extension that GetExtension offers. With kNeither the plug-in gets no
  // clock from the host and has to step its editor from its own thread.
  enum class Clock { kTimerSupport, kPosixFd, kNeither };

  // Fills the C callback tables. The callbacks are lambdas without captures, since CLAP takes
  // plain function pointers, and each finds its object again through host_data.
  explicit TestHost(Clock hostClock = Clock::kTimerSupport) : clock(hostClock) {
    host.clap_version = CLAP_VERSION;
    // The plug-in keeps using this address, so the host must stay where it is and outlive the
    // plug-in. The mutex member already rules out copying and moving.
    host.host_data = this;
    host.name = "duoscope test host";
    host.vendor = "";
    host.url = "";
    host.version = "1";
    host.get_extension = GetExtension;
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    // Only counts the request, atomically because it may come from any thread. RunHost later pays
    // each one back with a call of on_main_thread().
    host.request_callback = [](const clap_host_t* h) { Self(h)->callbacks.fetch_add(1); };
    // Hands out IDs from 7 upwards and records the period under the ID. The test that runs the
    // host's clock reads the IDs back from this map.
    timers.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
      TestHost* self = Self(h);
      *id = self->nextTimer++;
      self->timerPeriods[*id] = period;
      return true;
    };
    // True only for a timer that is still registered, so a second removal of the same ID is
    // reported to the plug-in as a failure.
    timers.unregister_timer = [](const clap_host_t* h, clap_id id) {
      return Self(h)->timerPeriods.erase(id) == 1;
    };
    fds.register_fd = [](const clap_host_t* h, int fd, uint32_t flags) {
      Self(h)->fdFlags[fd] = flags;
      return true;
    };
    // Same bookkeeping as registering: the flags stored for the descriptor are replaced.
    fds.modify_fd = [](const clap_host_t* h, int fd, uint32_t flags) {
      Self(h)->fdFlags[fd] = flags;
      return true;
    };
    fds.unregister_fd = [](const clap_host_t* h, int fd) {
      return Self(h)->fdFlags.erase(fd) == 1;
    };
    gui.resize_hints_changed = [](const clap_host_t*) {};
    // Accepts the request and records it, but leaves the parent window as it is; the tests compare
    // the recorded sizes with those they expect.
    gui.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t height) {
      TestHost* self = Self(h);
      std::lock_guard<std::mutex> guard(self->lock);
      self->resizes.push_back({w, height});
      return true;
    };
    gui.request_show = [](const clap_host_t*) { return true; };
    gui.request_hide = [](const clap_host_t*) { return true; };
    gui.closed = [](const clap_host_t*, bool) {};
    // Counts the requests to read the parameter values again, which the state test expects after a
    // successful load.
    params.rescan = [](const clap_host_t* h, clap_param_rescan_flags) { ++Self(h)->rescans; };
    params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [](const clap_host_t*) {};
  }

  const clap_host_t* Host() const { return &host; }

  // Returns a copy made under the lock, so the caller can look at it while the plug-in's thread
  // adds further requests.
  std::vector<std::pair<uint32_t, uint32_t>> Resizes() {
    std::lock_guard<std::mutex> guard(lock);
    return resizes;
  }

  const Clock clock;
  // Timers registered and not yet removed, with their periods. The editor tests take an empty map
  // to mean that the editor's clock has stopped and nothing was left behind.
  std::map<clap_id, uint32_t> timerPeriods;
  // The same for descriptors, with the event flags last given for each.
  std::map<int, uint32_t> fdFlags;
  std::atomic<int> callbacks{0};
  int rescans = 0;

 private:
  static TestHost* Self(const clap_host_t* h) { return static_cast<TestHost*>(h->host_data); }

  // Answers with the GUI and parameter tables always and with a clock table only if it is the
  // selected one. Every other ID gets null, which in CLAP means that the host lacks the extension.
  static const void* GetExtension(const clap_host_t* h, const char* id) {
    TestHost* self = Self(h);
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &self->gui;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && self->clock == Clock::kTimerSupport)
      return &self->timers;
    if (std::strcmp(id, kClapExtPosixFdSupport) == 0 && self->clock == Clock::kPosixFd)
      return &self->fds;
    return nullptr;
  }

  clap_host_t host{};
  clap_host_timer_support_t timers{};
  ClapHostPosixFdSupport fds{};
  clap_host_gui_t gui{};
  clap_host_params_t params{};
  clap_id nextTimer = 7;
  std::mutex lock;  // the resize requests may come from the plug-in's own thread
  std::vector<std::pair<uint32_t, uint32_t>> resizes;
};

// A list of input events in time order, as a host hands them over.
class Events {
 public:
  // In CLAP, -1 for note, port, channel and key is a wildcard, so the value addresses the
  // parameter as a whole and not a single voice. Time is in frames from the start of the block.
  void ParamValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    params.push_back(e);
  }
  // Reports only whether the host is playing; tempo and position stay zero with no flag that would
  // declare them valid.
  void Transport(uint32_t time, bool playing) {
    clap_event_transport_t e{};
    e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    e.flags = playing ? CLAP_TRANSPORT_IS_PLAYING : 0;
    transports.push_back(e);
  }
  // Reserves the pointers up front, so that handing the list over allocates nothing.
  const clap_input_events_t* List() {
    // The headers point into the two vectors, and adding an event may move their elements. So
    // List() has to be called after the last event is added, and again if more are added later.
    headers.clear();
    headers.reserve(params.size() + transports.size());
    for (auto& e : params) headers.push_back(&e.header);
    for (auto& e : transports) headers.push_back(&e.header);
    // The stable sort keeps the order of insertion among equal times, with parameter events ahead
    // of transport events, because they were pushed first.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto* a, const auto* b) { return a->time < b->time; });
    // The returned list refers back to this object, so the object must stay alive and in place
    // while the plug-in reads the list.
    list.ctx = this;
    list.size = [](const clap_input_events_t* l) {
      return static_cast<uint32_t>(static_cast<Events*>(l->ctx)->headers.size());
    };
    list.get = [](const clap_input_events_t* l, uint32_t i) {
      return static_cast<Events*>(l->ctx)->headers[i];
    };
    return &list;
  }

 private:
  std::vector<clap_event_param_value_t> params;
  std::vector<clap_event_transport_t> transports;
  std::vector<const clap_event_header_t*> headers;
  clap_input_events_t list{};
};

// A sink that accepts every output event and drops it. It has no state, so one static instance
// serves all plug-ins.
const clap_output_events_t* NoOutputEvents() {
  static const clap_output_events_t out = {
      nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
  return &out;
}

// How a host hands over the side-chain.
enum class SideChain { kBuffer, kNoPort, kNullData, kNullChannel, kNoChannels };

// One plug-in instance, destroyed with this object.
class Plugin {
 public:
  // Creates and initialises the instance. If init() fails, the instance is destroyed at once and
  // the pointer stays null, which is why the tests check Raw() before they use anything else.
  Plugin(const char* id, TestHost& testHost) : host(testHost) {
    plugin = Factory().create_plugin(&Factory(), host.Host(), id);
    if (plugin && !plugin->init(plugin)) {
      plugin->destroy(plugin);
      plugin = nullptr;
    }
  }
  ~Plugin() {
    if (!plugin) return;
    // CLAP forbids destroying an active plug-in, so it is deactivated first, but only if
    // Activate() got all the way through.
    if (active) plugin->deactivate(plugin);
    plugin->destroy(plugin);
  }
  // A copy would deactivate and destroy the same instance a second time.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap_plugin_t* Raw() const { return plugin; }

  // Asks the plug-in anew on each call and casts the answer to the type the caller names, so T has
  // to match the ID. An unsupported ID yields null; Params(), Gui() and Access() dereference the
  // result and so need a plug-in that has the extension.
  template <typename T>
  const T* Extension(const char* id) const {
    return static_cast<const T*>(plugin->get_extension(plugin, id));
  }
  const clap_plugin_params_t& Params() const {
    return *Extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  }
  const clap_plugin_gui_t& Gui() const { return *Extension<clap_plugin_gui_t>(CLAP_EXT_GUI); }
  // An extension of this plug-in's own rather than of CLAP. It gives the effect and its instance
  // behind the wrapper, so that tests can compare what both interfaces report.
  const AcfInstanceAccess& Access() const {
    return *Extension<AcfInstanceAccess>(DUOSCOPE_CLAP_EXT_ACF_INSTANCE);
  }

  // Allows blocks from 1 to maxFrames frames; Play() must then be called with a block size of at
  // most maxFrames. The asserts leave this function only, so the caller carries on after a
  // failure.
  void Activate(uint32_t maxFrames = 4096) {
    ASSERT_TRUE(plugin->activate(plugin, kRate, 1, maxFrames));
    ASSERT_TRUE(plugin->start_processing(plugin));
    active = true;
  }

  // Processes main (one channel per input) block by block into outputs of the same width;
  // in place, the outputs are the input buffers themselves.
  std::vector<Channel> Play(const std::vector<Channel>& main, const Channel& side, SideChain mode,
                            uint32_t blockSize, bool inPlace,
                            const std::function<void(uint32_t start, Events*)>& events = {}) {
    const size_t frames = main[0].size();
    // Works on a copy, because in-place processing writes into the input buffers; the caller's
    // main stays intact for the comparison.
    std::vector<Channel> in = main;
    // A value the plug-in has no reason to write, so frames it leaves untouched fail the bit
    // comparison instead of passing as silence.
    std::vector<Channel> out(main.size(), Channel(frames, -12345.0f));
    Channel sideCopy = side;
    // Brings the side-chain to the length of the main input by padding it with silence or cutting
    // it, so an empty side-chain is allowed.
    sideCopy.resize(frames, 0.0f);
    for (size_t start = 0; start < frames; start += blockSize) {
      // The last block takes what is left: 5000 frames in blocks of 512 make nine full blocks and
      // one of 392.
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, frames - start));
      float* inPtrs[2] = {};
      float* outPtrs[2] = {};
      for (size_t c = 0; c < main.size(); ++c) {
        inPtrs[c] = in[c].data() + start;
        outPtrs[c] = inPlace ? inPtrs[c] : out[c].data() + start;
      }
      // The modes differ in where the side-chain goes missing: kNullChannel keeps the channel
      // array but puts a null pointer in it, kNullData drops the array while still declaring one
      // channel, kNoChannels declares zero channels, and kNoPort passes one input buffer instead
      // of two.
      float* sidePtr[1] = {mode == SideChain::kNullChannel ? nullptr : sideCopy.data() + start};
      clap_audio_buffer_t inputs[2] = {};
      inputs[0].data32 = inPtrs;
      inputs[0].channel_count = static_cast<uint32_t>(main.size());
      inputs[1].data32 = mode == SideChain::kNullData ? nullptr : sidePtr;
      inputs[1].channel_count = mode == SideChain::kNoChannels ? 0 : 1;
      clap_audio_buffer_t output{};
      output.data32 = outPtrs;
      output.channel_count = static_cast<uint32_t>(main.size());
      // A fresh list per block, because event times count from the start of the block. It has to
      // live until process() has returned.
      Events list;
      if (events) events(static_cast<uint32_t>(start), &list);
      clap_process_t process{};
      // Counts frames from the start of this call of Play(), so a second call starts at 0 again.
      process.steady_time = static_cast<int64_t>(start);
      process.frames_count = n;
      process.audio_inputs = inputs;
      process.audio_inputs_count = mode == SideChain::kNoPort ? 1 : 2;
      process.audio_outputs = &output;
      process.audio_outputs_count = 1;
      process.in_events = list.List();
      process.out_events = NoOutputEvents();
      EXPECT_EQ(plugin->process(plugin, &process), CLAP_PROCESS_CONTINUE);
    }
    // After in-place processing the result is in the copied inputs, and out still holds its fill
    // value.
    return inPlace ? in : out;
  }

  double Value(clap_id id) const {
    // NaN compares unequal to everything, so a value the plug-in did not deliver cannot pass as
    // the expected one.
    double v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(Params().get_value(plugin, id, &v)) << "parameter " << id;
    return v;
  }

  // Sets values through flush(), as a host does while the plug-in is not processing.
  void Set(const std::vector<std::pair<clap_id, double>>& values) {
    Events list;
    for (const auto& [id, v] : values) list.ParamValue(0, id, v);
    Params().flush(plugin, list.List(), NoOutputEvents());
  }

 private:
  TestHost& host;
  const clap_plugin_t* plugin = nullptr;
  bool active = false;
};

// Streams that move at most `piece` bytes per call (cycling 1, 2, ... piece), and optionally
// fail after `failAfter` bytes.
struct OutStream {
  explicit OutStream(size_t maxPiece) : piece(maxPiece) {
    stream.ctx = this;
    stream.write = [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
      auto* self = static_cast<OutStream*>(s->ctx);
      // The three switches are tested before any byte is stored, so a stream that fails in one of
      // these ways records nothing: it returns an error, takes zero bytes, or claims one byte more
      // than it was offered.
      if (self->fail) return -1;
      if (self->takeNothing) return 0;
      if (self->overclaim) return static_cast<int64_t>(size + 1);
      // With a piece of 3 the calls take up to 1, 2, 3, 1, 2, ... bytes, so a writer that ignores
      // the returned count loses data.
      const size_t n = std::min<size_t>(size, 1 + (self->calls++ % self->piece));
      const auto* data = static_cast<const uint8_t*>(buffer);
      self->bytes.insert(self->bytes.end(), data, data + n);
      return static_cast<int64_t>(n);
    };
  }
  size_t piece;
  size_t calls = 0;
  bool fail = false;
  bool takeNothing = false;
  bool overclaim = false;
  std::vector<uint8_t> bytes;
  clap_ostream_t stream{};
};

// The callback reaches the object through ctx, so a stream must be used where it was built and not
// be copied.
struct InStream {
  InStream(std::vector<uint8_t> data, size_t maxPiece) : bytes(std::move(data)), piece(maxPiece) {
    stream.ctx = this;
    stream.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
      auto* self = static_cast<InStream*>(s->ctx);
      // Tested first, so failAfter = 0 fails on the very first read.
      if (self->at >= self->failAfter) return -1;
      if (self->endless) {
        // Fills whatever buffer it is given and never reports an end, so only a limit in the
        // reader can stop it.
        std::memset(buffer, 0x5a, size);
        return static_cast<int64_t>(size);
      }
      if (self->overclaim) return static_cast<int64_t>(size + 1);
      // The bytes still unread bound the count as well; once they are used up it becomes 0, which
      // is how a CLAP stream signals its end.
      size_t n = std::min<size_t>(
          {size, 1 + (self->calls++ % self->piece), self->bytes.size() - self->at});
      // Cuts the last piece so that no byte beyond failAfter is delivered. For 13 bytes in pieces
      // of at most 3 the reads give 1, 2, 3, 1, 2, 3 and 1, and the next call returns the error.
      n = std::min(n, self->failAfter - self->at);
      std::memcpy(buffer, self->bytes.data() + self->at, n);
      self->at += n;
      return static_cast<int64_t>(n);
    };
  }
  std::vector<uint8_t> bytes;
  size_t piece;
  size_t at = 0;
  size_t calls = 0;
  // The default is out of reach, so a stream fails only when a test sets a lower count.
  size_t failAfter = std::numeric_limits<size_t>::max();
  bool endless = false;
  bool overclaim = false;
  clap_istream_t stream{};
};

// Saves through a stream that takes at most piece bytes per call and returns what arrived. A
// refused save is recorded as a failure, but the bytes are returned all the same.
std::vector<uint8_t> Save(const Plugin& p, size_t piece) {
  OutStream out(piece);
  EXPECT_TRUE(p.Extension<clap_plugin_state_t>(CLAP_EXT_STATE)->save(p.Raw(), &out.stream));
  return out.bytes;
}

TEST(ClapEntry, FactoryListsAMonoAndAStereoPlugin) {
  EXPECT_TRUE(clap_version_is_compatible(Entry().clap_version));
  // An unknown factory ID has to give null and not the plug-in factory.
  EXPECT_EQ(Entry().get_factory("clap.no-such-factory"), nullptr);
  ASSERT_EQ(Factory().get_plugin_count(&Factory()), 2u);
  const struct {
    const char* id;
    const char* name;
    const char* channels;
  } expected[] = {{kMonoId, "OV Duoscope (mono)", "mono"},
                  {kStereoId, "OV Duoscope (stereo)", "stereo"}};
  for (uint32_t i = 0; i < 2; ++i) {
    const clap_plugin_descriptor_t* d = Factory().get_plugin_descriptor(&Factory(), i);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, expected[i].id);
    EXPECT_STREQ(d->name, expected[i].name);
    EXPECT_STREQ(d->vendor, "Orvale");
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    ASSERT_NE(d->version, nullptr);
    EXPECT_GT(std::strlen(d->version), 0u);
    std::vector<std::string> features;
    // The feature list ends with a null pointer. The loop copies it to strings so that the
    // comparison is by text and also catches missing, extra or reordered entries.
    for (const char* const* f = d->features; f && *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features,
              (std::vector<std::string>{"audio-effect", "analyzer", expected[i].channels}))
        << d->id;
  }
  EXPECT_EQ(Factory().get_plugin_descriptor(&Factory(), 2), nullptr);
  TestHost host;
  // The common prefix of the two IDs names neither plug-in: the ID must match in full.
  EXPECT_EQ(Factory().create_plugin(&Factory(), host.Host(), "com.orvale.ov-duoscope"), nullptr);
}

TEST(ClapPlugin, AudioPortsAreAnInPlaceMainPairAndAMonoSideChain) {
  for (const auto& [id, width] : {std::pair{kMonoId, 1u}, std::pair{kStereoId, 2u}}) {
    TestHost host;
    Plugin p(id, host);
    ASSERT_NE(p.Raw(), nullptr) << id;
    const auto* ports = p.Extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    ASSERT_EQ(ports->count(p.Raw(), true), 2u) << id;
    ASSERT_EQ(ports->count(p.Raw(), false), 1u) << id;
    clap_audio_port_info_t mainIn{}, side{}, mainOut{}, none{};
    ASSERT_TRUE(ports->get(p.Raw(), 0, true, &mainIn));
    ASSERT_TRUE(ports->get(p.Raw(), 1, true, &side));
    ASSERT_TRUE(ports->get(p.Raw(), 0, false, &mainOut));
    EXPECT_FALSE(ports->get(p.Raw(), 2, true, &none));
    EXPECT_FALSE(ports->get(p.Raw(), 1, false, &none));
    EXPECT_EQ(mainIn.channel_count, width) << id;
    EXPECT_EQ(mainOut.channel_count, width) << id;
    EXPECT_TRUE(mainIn.flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_TRUE(mainOut.flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_STREQ(mainIn.port_type, width == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
    // Each main port names the other as its partner. This is what permits a host to pass one
    // buffer for both, as Play() does when it runs in place.
    EXPECT_EQ(mainIn.in_place_pair, mainOut.id);
    EXPECT_EQ(mainOut.in_place_pair, mainIn.id);
    EXPECT_EQ(side.channel_count, 1u);
    EXPECT_FALSE(side.flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_STREQ(side.port_type, CLAP_PORT_MONO);
    // The side-chain has no output to share a buffer with, so it must not name a partner.
    EXPECT_EQ(side.in_place_pair, CLAP_INVALID_ID);
    EXPECT_NE(side.id, mainIn.id);
    // Zero latency matches the pass-through tests, which compare output and input at the same
    // frame without any shift.
    EXPECT_EQ(p.Extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(p.Raw()), 0u);
  }
}

// Runs every block size with every way of leaving out the side-chain, both in place and with
// separate outputs. A new plug-in per combination keeps one run's state from hiding a fault in the
// next.
TEST(ClapPlugin, MainInputPassesBitForBit) {
  const uint32_t blocks[] = {1, 2, 3, 64, 511, 512, 1000, 4095, 4096};
  const SideChain modes[] = {SideChain::kBuffer, SideChain::kNoPort, SideChain::kNullData,
                             SideChain::kNullChannel, SideChain::kNoChannels};
  for (const char* id : {kMonoId, kStereoId}) {
    // Compares pointers, not text. That works because the loop takes the constants themselves; an
    // ID with equal text from elsewhere would count as stereo.
    const size_t width = id == kMonoId ? 1 : 2;
    for (uint32_t block : blocks) {
      // At least two blocks and a remainder, and more than one analysis frame.
      const size_t frames = std::max<size_t>(3 * block + block / 2 + 1, 5000);
      std::vector<Channel> main;
      // Each channel gets its own seed, so swapped or duplicated channels fail the comparison.
      for (size_t c = 0; c < width; ++c) main.push_back(Awkward(frames, 11u + 7u * block + c));
      const Channel side = Noise(frames, 99u + block, 0.5f);
      for (SideChain mode : modes)
        for (bool inPlace : {false, true}) {
          TestHost host;
          Plugin p(id, host);
          ASSERT_NE(p.Raw(), nullptr);
          // The announced maximum is the block size itself, so every full block reaches the limit
          // and the remainder stays below it.
          p.Activate(block);
          const auto out = p.Play(main, side, mode, block, inPlace);
          for (size_t c = 0; c < width; ++c)
            EXPECT_TRUE(SameBits(out[c], main[c]))
                << id << " block " << block << " side-chain mode " << static_cast<int>(mode)
                << (inPlace ? " in place" : "") << " channel " << c;
        }
    }
  }
}

// Since the audio passes unchanged whether or not the plug-in is bypassed, none of these events
// may show in the output, not even at the frame where they take effect.
TEST(ClapPlugin, EventsInsideABlockLeaveTheAudioUntouched) {
  // The bypass, a setting and the transport change at frames inside the blocks.
  for (const char* id : {kMonoId, kStereoId}) {
    const size_t width = id == kMonoId ? 1 : 2;
    const size_t frames = 20000;
    std::vector<Channel> main;
    for (size_t c = 0; c < width; ++c) main.push_back(Awkward(frames, 5u + c));
    TestHost host;
    Plugin p(id, host);
    ASSERT_NE(p.Raw(), nullptr);
    p.Activate();
    const auto out = p.Play(main, Noise(frames, 3, 0.2f), SideChain::kBuffer, 1024, false,
                            [](uint32_t start, Events* events) {
                              // Block number, from which the values follow: block 1 turns the
                              // bypass on at frame 100 and sets Smoothing to 1 at frame 333, and
                              // block 2 turns the bypass off, stops the transport at 700 and
                              // restarts it one frame later.
                              const uint32_t k = start / 1024;
                              events->ParamValue(100, kBypassId, k % 3 == 1 ? 1.0 : 0.0);
                              events->ParamValue(333, 7, static_cast<double>(k % 6));
                              events->Transport(700, k % 4 != 2);
                              events->Transport(701, true);
                            });
    for (size_t c = 0; c < width; ++c) EXPECT_TRUE(SameBits(out[c], main[c])) << id << " " << c;
  }
}

// The main input is noise in all three runs, so a low side-chain level also shows that the main
// signal does not leak into the side-chain's spectrum.
TEST(ClapPlugin, SideChainBufferReachesTheAnalysis) {
  // A 1 kHz tone in the side-chain shows in the side-chain's spectrum; a host that gives no
  // side-chain buffer (or one without its channel) leaves it silent, and the analysis still
  // runs: the side-chain's level falls to the graph's floor.
  const size_t frames = static_cast<size_t>(kRate);
  // One second of audio, many blocks of 512, so the level is read after the analysis has had time
  // to settle.
  Channel tone(frames);
  for (size_t i = 0; i < frames; ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
  for (const char* id : {kMonoId, kStereoId}) {
    const size_t width = id == kMonoId ? 1 : 2;
    std::vector<Channel> main(width, Noise(frames, 17, 0.3f));
    double level[3] = {};
    const SideChain modes[] = {SideChain::kBuffer, SideChain::kNoPort, SideChain::kNullChannel};
    for (int m = 0; m < 3; ++m) {
      TestHost host;
      Plugin p(id, host);
      ASSERT_NE(p.Raw(), nullptr);
      p.Activate();
      p.Play(main, tone, modes[m], 512, true);
      level[m] = SideChainLevelAt(p.Access(), 1000.0);
    }
    // The limits lie 75 dB apart, so the test tells a tone from silence without depending on the
    // exact level.
    EXPECT_GT(level[0], -25.0) << id;
    EXPECT_LT(level[1], -100.0) << id;
    EXPECT_LT(level[2], -100.0) << id;
  }
}

TEST(ClapParams, StateTheHostInterfacesParametersWithTheirRangesAndTexts) {
  TestHost host;
  Plugin p(kMonoId, host);
  ASSERT_NE(p.Raw(), nullptr);
  // The rows are in the order in which get_info() must list the parameters. The IDs leave out 1,
  // so index and ID differ from the second row on: index 1 is ID 2.
  const struct {
    clap_id id;
    const char* name;
    double max;
    std::vector<const char*> texts;  // of the values 0, 1, ...; empty: not checked
  } expected[] = {
      {0, "Master Bypass", 1, {"bypass", "on"}},
      {2, "Graph", 1, {}},
      {3, "SmallGUI", 1, {}},
      {4, "MediumGUI", 1, {}},
      {5, "BigGUI", 1, {}},
      {6, "Channel", 3, {"left", "right", "mid", "side"}},
      {7, "Smoothing", 5, {"off", "1/24", "1/12", "1/6", "1/3", "1"}},
      {8, "Level match", 1, {"off", "on"}},
      {9, "Averaging", 2, {"seed", "slow", "infinite"}},
  };
  const clap_plugin_params_t& params = p.Params();
  ASSERT_EQ(params.count(p.Raw()), std::size(expected));
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    clap_param_info_t info{};
    ASSERT_TRUE(params.get_info(p.Raw(), i, &info));
    EXPECT_EQ(info.id, e.id);
    EXPECT_STREQ(info.name, e.name);
    EXPECT_EQ(info.min_value, 0.0) << e.name;
    EXPECT_EQ(info.max_value, e.max) << e.name;
    EXPECT_EQ(info.default_value, 0.0) << e.name;
    EXPECT_TRUE(info.flags & CLAP_PARAM_IS_STEPPED) << e.name;
    EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE) << e.name;
    // Compares both ways: the bypass must carry the flag and no other parameter may.
    EXPECT_EQ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, e.id == 0) << e.name;
    for (size_t v = 0; v < e.texts.size(); ++v) {
      char text[64] = {};
      ASSERT_TRUE(params.value_to_text(p.Raw(), e.id, static_cast<double>(v), text, sizeof(text)));
      EXPECT_STREQ(text, e.texts[v]) << e.name << " value " << v;
      // Starts outside every parameter's range, so a conversion that reports success without
      // writing a value is noticed.
      double back = -1.0;
      EXPECT_TRUE(params.text_to_value(p.Raw(), e.id, e.texts[v], &back)) << e.texts[v];
      // "on" names the bypass's 1 and the level match's 1 alike.
      EXPECT_EQ(back, static_cast<double>(v)) << e.name << " " << e.texts[v];
    }
  }
  clap_param_info_t none{};
  // The count itself is the first index past the end.
  EXPECT_FALSE(params.get_info(p.Raw(), std::size(expected), &none));
  double value = 0.0;
  // ID 1 is the gap in the table, so there is no value to read.
  EXPECT_FALSE(params.get_value(p.Raw(), 1, &value));
  EXPECT_FALSE(params.text_to_value(p.Raw(), 6, "centre", &value));
  // A number is accepted as text only if it is one of the steps: 4 lies above Channel's maximum of
  // 3 and 1.5 falls between two steps, while 2 is taken although the value's own text is "mid".
  EXPECT_FALSE(params.text_to_value(p.Raw(), 6, "4", &value));
  EXPECT_FALSE(params.text_to_value(p.Raw(), 6, "1.5", &value));
  EXPECT_TRUE(params.text_to_value(p.Raw(), 6, "2", &value));
  EXPECT_EQ(value, 2.0);
  // A new plug-in: the small editor selected, everything else at 0.
  for (clap_id id : {0u, 2u, 4u, 5u, 6u, 7u, 8u, 9u}) EXPECT_EQ(p.Value(id), 0.0) << id;
  EXPECT_EQ(p.Value(3), 1.0);
}

TEST(ClapParams, ValuesSetByTheHostReachTheEffect) {
  TestHost host;
  Plugin p(kStereoId, host);
  ASSERT_NE(p.Raw(), nullptr);
  // Inactive: through flush().
  p.Set({{6, 3.0}, {7, 2.0}, {8, 1.0}, {9, 1.0}, {0, 1.0}});
  EXPECT_EQ(p.Value(6), 3.0);
  EXPECT_EQ(p.Value(7), 2.0);
  EXPECT_EQ(p.Value(8), 1.0);
  EXPECT_EQ(p.Value(9), 1.0);
  EXPECT_EQ(p.Value(0), 1.0);
  // The effect's own normalised copies, as the interface reports them.
  const AcfInstanceAccess& access = p.Access();
  double normalized = 0.0;
  // The interface names parameters by their ID as a string and reports values from 0 to 1, so
  // Smoothing at 2 of 5 must read 0.4.
  ASSERT_EQ(access.effect->getParameterNormalized(access.instance, "7", &normalized), ACF_OK);
  EXPECT_DOUBLE_EQ(normalized, 2.0 / 5.0);
  // Active: through events in process(); values out of range are clamped, unknown IDs ignored.
  p.Activate();
  const size_t frames = 4096;
  std::vector<Channel> main(2, Noise(frames, 1, 0.1f));
  // All five events fall into the single block of 4096 frames. Smoothing at 9 must end at its
  // maximum of 5 and Averaging at -4 at its minimum of 0, and the unknown ID must disturb neither.
  p.Play(main, {}, SideChain::kNoPort, 4096, false, [](uint32_t, Events* events) {
    events->ParamValue(10, 6, 1.0);
    events->ParamValue(20, 7, 9.0);
    events->ParamValue(30, 9, -4.0);
    events->ParamValue(40, 0, 0.0);
    events->ParamValue(50, 1234, 1.0);
  });
  EXPECT_EQ(p.Value(6), 1.0);
  EXPECT_EQ(p.Value(7), 5.0);
  EXPECT_EQ(p.Value(9), 0.0);
  EXPECT_EQ(p.Value(0), 0.0);
}

TEST(ClapState, SavesTheEffectsChunkAndRestoresItInSmallPieces) {
  for (const char* id : {kMonoId, kStereoId}) {
    TestHost host;
    Plugin p(id, host);
    ASSERT_NE(p.Raw(), nullptr);
    p.Set({{6, 2.0}, {7, 3.0}, {8, 1.0}, {9, 2.0}});
    // The second list holds the values of IDs 6 to 9 as just set. The 1 in the first list is
    // SmallGUI, which a new plug-in has selected.
    const std::vector<uint8_t> expected = ExpectedChunk({0, 0, 1, 0, 0}, {2, 3, 1, 2});
    // The size of the pieces must not change the saved bytes, so each piece size is compared with
    // the same chunk.
    for (size_t piece : {1, 3, 7, 4096}) EXPECT_EQ(Save(p, piece), expected) << id << " " << piece;
    // The same bytes as the host interface's chunk.
    std::vector<uint8_t> chunk;
    ASSERT_NO_FATAL_FAILURE(ReadInterfaceChunk(p.Access(), &chunk));
    EXPECT_EQ(chunk, expected);

    for (size_t piece : {1, 2, 5, 4096}) {
      Plugin q(id, host);
      ASSERT_NE(q.Raw(), nullptr);
      InStream in(expected, piece);
      // The host is shared by all instances of this round, so the test compares with the count
      // before the load and not with zero.
      const int rescans = host.rescans;
      ASSERT_TRUE(q.Extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(q.Raw(), &in.stream));
      EXPECT_GT(host.rescans, rescans) << "the host was not told to read the values again";
      EXPECT_EQ(q.Value(6), 2.0);
      EXPECT_EQ(q.Value(7), 3.0);
      EXPECT_EQ(q.Value(8), 1.0);
      EXPECT_EQ(q.Value(9), 2.0);
      // Saving again proves the whole state and not just the four values read above.
      EXPECT_EQ(Save(q, 4096), expected) << id << " " << piece;
    }
  }
}

TEST(ClapState, StreamsThatFailNeverBreakTheState) {
  // Differs from the state before it in the selected editor size and in all the settings, so a
  // load that was only partly applied shows up in the saved bytes.
  const std::vector<uint8_t> good = ExpectedChunk({0, 0, 0, 0, 1}, {1, 1, 1, 1});
  const std::vector<uint8_t> before = ExpectedChunk({0, 0, 1, 0, 0}, {3, 0, 0, 2});
  const struct {
    const char* name;
    std::function<void(InStream&)> setUp;
    std::vector<uint8_t> bytes;
    bool loads;
    std::vector<uint8_t> after;  // the state saved afterwards
  } cases[] = {
      {"error at once", [](InStream& s) { s.failAfter = 0; }, good, false, before},
      {"error after 13 bytes", [](InStream& s) { s.failAfter = 13; }, good, false, before},
      {"more bytes claimed than asked for", [](InStream& s) { s.overclaim = true; }, good, false,
       before},
      {"no end", [](InStream& s) { s.endless = true; }, {}, false, before},
      // Bytes that read badly restore as the effect documents it: what cannot be read keeps
      // its value or falls back to its default.
      {"empty: the first value zeroed, the settings at their defaults",
       [](InStream&) {},
       {},
       true,
       ExpectedChunk({0, 0, 1, 0, 0}, {0, 0, 0, 0})},
      {"seven bytes of 0xff", [](InStream&) {}, std::vector<uint8_t>(7, 0xff), true,
       ExpectedChunk({0, 0, 1, 0, 0}, {0, 0, 0, 0})},
      {"a good state", [](InStream&) {}, good, true, good},
  };
  for (const auto& c : cases) {
    TestHost host;
    Plugin p(kMonoId, host);
    ASSERT_NE(p.Raw(), nullptr);
    p.Set({{6, 3.0}, {9, 2.0}});
    // Checks the starting point, so that an unchanged state after a failed load means something.
    ASSERT_EQ(Save(p, 4096), before);
    InStream in(c.bytes, 3);
    // Applied to the finished stream, because it changes switches that the read callback looks up
    // on each call.
    c.setUp(in);
    EXPECT_EQ(p.Extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(p.Raw(), &in.stream), c.loads)
        << c.name;
    EXPECT_EQ(Save(p, 4096), c.after) << c.name;
  }

  TestHost host;
  Plugin p(kMonoId, host);
  ASSERT_NE(p.Raw(), nullptr);
  const auto* state = p.Extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  // A save must report failure if the stream returns an error, takes nothing, or claims more than
  // it was offered. The second case also needs save() to give up on zero bytes instead of trying
  // for ever.
  for (const auto& setUp : std::vector<std::function<void(OutStream&)>>{
           [](OutStream& s) { s.fail = true; }, [](OutStream& s) { s.takeNothing = true; },
           [](OutStream& s) { s.overclaim = true; }}) {
    OutStream out(4096);
    setUp(out);
    EXPECT_FALSE(state->save(p.Raw(), &out.stream));
  }
}

// Heap calls can block for an unbounded time, which audio processing must avoid. Everything the
// host side needs is therefore built before the counting starts, so that calls counted come from
// process() and reset().
TEST(ClapPlugin, ProcessMakesNoHeapCall) {
  if (!heap::CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  for (const char* id : {kMonoId, kStereoId}) {
    TestHost host;
    Plugin p(id, host);
    ASSERT_NE(p.Raw(), nullptr);
    p.Activate();
    const size_t width = id == kMonoId ? 1 : 2;
    const size_t frames = 4096;
    std::vector<Channel> in(width, Noise(frames, 9, 0.4f));
    std::vector<Channel> out(width, Channel(frames));
    Channel side = Noise(frames, 10, 0.4f);
    Events events;
    events.ParamValue(5, 0, 0.0);
    events.ParamValue(17, 6, 1.0);
    events.Transport(300, false);
    events.Transport(301, true);
    // Building the list allocates, so it is done once here and the same list is passed to every
    // call.
    const clap_input_events_t* list = events.List();
    // For mono, width - 1 is 0 and both entries point to the one channel, which avoids reading
    // past the end of the vector.
    float* inPtrs[2] = {in[0].data(), in[width - 1].data()};
    float* outPtrs[2] = {out[0].data(), out[width - 1].data()};
    float* sidePtr[1] = {side.data()};
    clap_audio_buffer_t inputs[2] = {};
    inputs[0].data32 = inPtrs;
    inputs[0].channel_count = static_cast<uint32_t>(width);
    inputs[1].data32 = sidePtr;
    inputs[1].channel_count = 1;
    clap_audio_buffer_t output{};
    output.data32 = outPtrs;
    output.channel_count = static_cast<uint32_t>(width);
    clap_process_t process{};
    process.audio_inputs = inputs;
    process.audio_inputs_count = 2;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = list;
    process.out_events = NoOutputEvents();
    // Warm-up, then blocks of every length the test covers elsewhere.
    process.frames_count = 4096;
    // Runs before the counter exists, so whatever the first block sets up is not held against the
    // plug-in.
    p.Raw()->process(p.Raw(), &process);
    heap::CountScope scope;
    for (uint32_t n : {4096u, 1u, 512u, 4095u, 2048u}) {
      process.frames_count = n;
      p.Raw()->process(p.Raw(), &process);
    }
    // reset() is counted too, and so is the block after it, in which the plug-in has to start over
    // from its cleared state.
    p.Raw()->reset(p.Raw());
    p.Raw()->process(p.Raw(), &process);
    // Stops before the check, because the assertion and the summary text may allocate memory
    // themselves.
    scope.Stop();
    EXPECT_EQ(scope.Calls(), 0) << id << ": " << scope.Summary();
  }
}

using x11test::ChildOf;
using x11test::Click;
using x11test::DistinctColours;
using x11test::Pixels;
using x11test::VirtualDisplay;
using x11test::WindowState;

// Each editor test runs once per host clock, with the clock as its parameter.
class ClapGui : public testing::TestWithParam<TestHost::Clock> {};

// Runs the host's side of the clock for about `ms` milliseconds: its timers or its descriptors
// as a host's main loop would, or nothing at all (the plug-in's own thread steps the editor),
// and the audio, so that the curves move.
void RunHost(TestHost& host, Plugin& p, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Two channels in blocks of 512: the plug-in has to be the stereo one, activated for at least
  // 512 frames.
  const std::vector<Channel> audio(2, Noise(512, 77, 0.5f));
  while (std::chrono::steady_clock::now() < end) {
    p.Play(audio, audio[0], SideChain::kBuffer, 512, false);
    switch (host.clock) {
      case TestHost::Clock::kTimerSupport:
        // Goes through a copy of the map, because on_timer() may register or remove a timer and
        // would then change the map under the loop.
        for (const auto& [id, period] : std::map<clap_id, uint32_t>(host.timerPeriods))
          p.Extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)->on_timer(p.Raw(), id);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        break;
      case TestHost::Clock::kPosixFd: {
        std::vector<pollfd> fds;
        for (const auto& [fd, flags] : host.fdFlags) fds.push_back({fd, POLLIN, 0});
        // The limit of 50 ms brings the loop back to its end time and to the audio even if no
        // descriptor becomes ready.
        if (poll(fds.data(), fds.size(), 50) > 0)
          for (const pollfd& fd : fds)
            if (fd.revents & POLLIN)
              p.Extension<ClapPluginPosixFdSupport>(kClapExtPosixFdSupport)
                  ->on_fd(p.Raw(), fd.fd, kClapPosixFdRead);
        break;
      }
      case TestHost::Clock::kNeither:
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The plug-in's thread asks for main-thread calls; a host makes them.
        while (host.callbacks.load() > 0) {
          // Taken off the count before the call, so a request made during on_main_thread() stays
          // counted and gets a call of its own.
          host.callbacks.fetch_sub(1);
          p.Raw()->on_main_thread(p.Raw());
        }
        break;
    }
  }
}

TEST_P(ClapGui, EditorEmbedsAnimatesAndFollowsItsSizes) {
  // Declared first and so destroyed last: the X server outlives the plug-in, which may still have
  // to close its window. The host is likewise declared before the plug-in, whose destructor may
  // call back into it.
  VirtualDisplay x;
  if (!x.Get()) GTEST_SKIP() << "no virtual X server (Xvfb)";
  ::Display* display = x.Get();
  TestHost host(GetParam());
  Plugin p(kStereoId, host);
  ASSERT_NE(p.Raw(), nullptr);
  p.Activate(512);
  const clap_plugin_gui_t& gui = p.Gui();
  EXPECT_TRUE(gui.is_api_supported(p.Raw(), CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui.is_api_supported(p.Raw(), CLAP_WINDOW_API_WAYLAND, false));
  ASSERT_TRUE(gui.create(p.Raw(), CLAP_WINDOW_API_X11, false));
  EXPECT_TRUE(gui.can_resize(p.Raw()));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui.get_size(p.Raw(), &w, &h));
  EXPECT_EQ(std::pair(w, h), std::pair(464u, 266u));

  const Window parent =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 700, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent;
  // The order follows CLAP: create() first, then the parent window, then show(). The editor's
  // clock is checked only after that.
  ASSERT_TRUE(gui.set_parent(p.Raw(), &window));
  ASSERT_TRUE(gui.show(p.Raw()));
  // The editor must have registered with the offered clock, and just once. With neither clock
  // there is no registration to look at; the animation below shows that the plug-in's own thread
  // is at work.
  switch (GetParam()) {
    case TestHost::Clock::kTimerSupport:
      ASSERT_EQ(host.timerPeriods.size(), 1u);
      EXPECT_GT(host.timerPeriods.begin()->second, 0u);
      break;
    case TestHost::Clock::kPosixFd:
      ASSERT_EQ(host.fdFlags.size(), 1u);
      EXPECT_EQ(host.fdFlags.begin()->second, kClapPosixFdRead);
      break;
    case TestHost::Clock::kNeither:
      break;
  }
  WindowState child = ChildOf(display, parent);
  ASSERT_NE(child.window, 0u);
  EXPECT_EQ(std::pair(child.width, child.height), std::pair(464, 266));

  // The editor draws and keeps animating (its logo, the curves) with the host's clock alone.
  RunHost(host, p, 300);
  const auto first = Pixels(display, child.window, child.width, child.height);
  // A window that was never painted has one colour or very few; more than 50 distinct ones mean
  // that the editor's image is there.
  EXPECT_GT(DistinctColours(first), 50u) << "the editor is not drawn";
  RunHost(host, p, 700);
  EXPECT_NE(Pixels(display, child.window, child.width, child.height), first)
      << "the editor does not animate";

  // The medium size button of the small editor: the host is asked to follow.
  Click(display, child.window, 50, 220);
  RunHost(host, p, 400);
  ASSERT_FALSE(host.Resizes().empty()) << "no resize request after the size button";
  EXPECT_EQ(host.Resizes().back(), std::pair(752u, 428u));
  ASSERT_TRUE(gui.get_size(p.Raw(), &w, &h));
  EXPECT_EQ(std::pair(w, h), std::pair(752u, 428u));
  child = ChildOf(display, parent);
  EXPECT_EQ(std::pair(child.width, child.height), std::pair(752, 428));

  // Sizes the host offers: the largest editor size within them (the small one when none fits).
  const struct {
    // The first pair is what the host offers, the second what the editor must choose. 1039 x 592
    // is one pixel too narrow for 1040 x 592 and falls back to 752 x 428, and 300 x 200 is smaller
    // than every size and gives 464 x 266.
    uint32_t offeredWidth, offeredHeight, width, height;
  } sizes[] = {{1040, 592, 1040, 592},  {464, 266, 464, 266},  {752, 428, 752, 428},
               {2000, 1000, 1040, 592}, {1039, 592, 752, 428}, {300, 200, 464, 266}};
  for (const auto& s : sizes) {
    uint32_t aw = s.offeredWidth, ah = s.offeredHeight;
    ASSERT_TRUE(gui.adjust_size(p.Raw(), &aw, &ah));
    EXPECT_EQ(std::pair(aw, ah), std::pair(s.width, s.height)) << s.offeredWidth;
    // Taken just before set_size(), so that the comparison below counts only the requests this
    // call causes.
    const size_t requests = host.Resizes().size();
    ASSERT_TRUE(gui.set_size(p.Raw(), s.offeredWidth, s.offeredHeight));
    ASSERT_TRUE(gui.get_size(p.Raw(), &w, &h));
    EXPECT_EQ(std::pair(w, h), std::pair(s.width, s.height)) << s.offeredWidth;
    // If the editor takes the offered size as it is, it must not ask for it again, as host and
    // plug-in could otherwise keep answering each other. If it settles on another size, exactly
    // one request has to tell the host which.
    const bool exact = s.offeredWidth == s.width && s.offeredHeight == s.height;
    const auto resizes = host.Resizes();
    if (exact) {
      EXPECT_EQ(resizes.size(), requests) << "asked for the size the host just gave";
    } else {
      ASSERT_EQ(resizes.size(), requests + 1) << s.offeredWidth;
      EXPECT_EQ(resizes.back(), std::pair(s.width, s.height));
    }
    // Gives the editor's clock time to resize and redraw its window before the X server is asked
    // for its size.
    RunHost(host, p, 100);
    child = ChildOf(display, parent);
    EXPECT_EQ(std::pair(child.width, child.height),
              std::pair(static_cast<int>(s.width), static_cast<int>(s.height)));
    EXPECT_GT(DistinctColours(Pixels(display, child.window, child.width, child.height)), 50u);
  }

  // Hidden, the editor's clock stops; shown again, it runs.
  ASSERT_TRUE(gui.hide(p.Raw()));
  // Both maps are checked for every clock; the one that belongs to a clock not offered is empty
  // anyway.
  EXPECT_TRUE(host.timerPeriods.empty());
  EXPECT_TRUE(host.fdFlags.empty());
  ASSERT_TRUE(gui.show(p.Raw()));
  RunHost(host, p, 100);
  // Called while the editor is shown, so destroy() has to stop the clock and remove the window
  // without a hide() before it.
  gui.destroy(p.Raw());
  EXPECT_TRUE(host.timerPeriods.empty()) << "a timer is left registered";
  EXPECT_TRUE(host.fdFlags.empty()) << "a descriptor is left registered";
  EXPECT_EQ(ChildOf(display, parent).window, 0u) << "the editor's window is left";
  XDestroyWindow(display, parent);
}

// The top-level window of that title, or 0.
Window TopLevelNamed(::Display* display, const char* title) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  XSync(display, False);
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) return 0;
  // Looks at the root's direct children only. That is enough on this server, where no window
  // manager runs that would put top-level windows inside frames of its own.
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    // A window without a title makes XFetchName fail and is skipped. A name that was returned
    // belongs to the caller and is freed whether it matches or not.
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST_P(ClapGui, FloatingEditorOpensItsOwnWindowWhileShown) {
  VirtualDisplay x;
  if (!x.Get()) GTEST_SKIP() << "no virtual X server (Xvfb)";
  ::Display* display = x.Get();
  TestHost host(GetParam());
  Plugin p(kStereoId, host);
  ASSERT_NE(p.Raw(), nullptr);
  p.Activate(512);
  const clap_plugin_gui_t& gui = p.Gui();
  EXPECT_TRUE(gui.is_api_supported(p.Raw(), CLAP_WINDOW_API_X11, true));
  ASSERT_TRUE(gui.create(p.Raw(), CLAP_WINDOW_API_X11, true));
  gui.suggest_title(p.Raw(), "Duoscope on track 3");
  // Creating a floating editor and suggesting its title must not open a window yet; only show()
  // may.
  EXPECT_EQ(TopLevelNamed(display, "Duoscope on track 3"), 0u);
  // The second round shows that the editor can be opened again after hide(), with its title and
  // size kept.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(gui.show(p.Raw()));
    const Window window = TopLevelNamed(display, "Duoscope on track 3");
    ASSERT_NE(window, 0u) << "round " << round;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(std::pair(attributes.width, attributes.height), std::pair(464, 266));
    RunHost(host, p, 200);
    EXPECT_GT(DistinctColours(Pixels(display, window, 464, 266)), 50u) << "round " << round;
    ASSERT_TRUE(gui.hide(p.Raw()));
    // The search also finds windows that are merely unmapped, so hide() has to do more than take
    // the window off the screen.
    EXPECT_EQ(TopLevelNamed(display, "Duoscope on track 3"), 0u) << "round " << round;
    EXPECT_TRUE(host.timerPeriods.empty());
    EXPECT_TRUE(host.fdFlags.empty());
  }
  gui.destroy(p.Raw());
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClapGui,
                         testing::Values(TestHost::Clock::kTimerSupport, TestHost::Clock::kPosixFd,
                                         TestHost::Clock::kNeither),
                         [](const testing::TestParamInfo<TestHost::Clock>& clock) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them to be distinct, so each clock gets a fixed word.
                           switch (clock.param) {
                             case TestHost::Clock::kTimerSupport:
                               return std::string("HostTimer");
                             case TestHost::Clock::kPosixFd:
                               return std::string("HostPosixFd");
                             case TestHost::Clock::kNeither:
                               return std::string("OwnThread");
                           }
                           // Not reached for the three clocks; it gives the lambda a return value
                           // on every path.
                           return std::string();
                         });

}  // namespace
