// ov-duoscope.vst3 in a small VST3 host of the test's own: the module's entry points and its
// factory, both classes' buses and arrangements, bit-exact pass-through for blocks of 1 to 4096
// frames with and without the side-chain's buffers, the side-chain reaching the analysis,
// parameters and their texts, parameter changes inside a block, the state through streams that
// move a few bytes per call (and streams that fail), process() without heap calls, and the view
// embedded in an X11 window of a virtual X server, on the host's run loop or on its own thread.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/view.h>

#include <algorithm>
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
#include "plugin/vst3/Vst3InstanceAccess.h"
#include "tests/PluginTestHelpers.h"
#include "tests/X11TestHelpers.h"
#include "tests/heap/HeapCalls.h"

namespace {

// Used for the processing setup, the process context and the test tones alike, so a tone's
// frequency is true for the plug-in. Cast to an integer, it is also the frame count of one second.
constexpr double kRate = 44100.0;
// The class IDs are written out here and not taken from the plug-in's sources, so a changed ID in
// the binary fails the factory test.
constexpr v3_tuid kMonoClass = V3_ID(0x4F564453, 0x636F7065, 0x4D6F6E6F, 0x00000001);
constexpr v3_tuid kStereoClass = V3_ID(0x4F564453, 0x636F7065, 0x53746572, 0x656F0001);
constexpr v3_param_id kBypassId = 0;

using plugintest::Awkward;
using plugintest::Channel;
using plugintest::ExpectedChunk;
using plugintest::Noise;
using plugintest::ReadInterfaceChunk;
using plugintest::SameBits;
using plugintest::SideChainLevelAt;

// Stops at the terminator or at capacity, so a full array without a terminator is not read past
// its end. Each unit is cut to one char, which is enough for the ASCII texts compared here.
std::string Narrow(const int16_t* text, size_t capacity) {
  std::string s;
  for (size_t i = 0; i < capacity && text[i]; ++i) s += static_cast<char>(text[i]);
  return s;
}

// The result owns the terminated text, so it must stay alive while the plug-in reads its data().
std::vector<int16_t> Wide(const char* text) {
  std::vector<int16_t> s;
  for (const char* c = text; *c; ++c) s.push_back(static_cast<int16_t>(*c));
  s.push_back(0);
  return s;
}

// The function table of a host-held object, in its C++ layout.
template <typename Table>
Table* T(void* object) {
  // An interface pointer points to an object whose first word is the address of its table. The
  // cast is unchecked: Table has to match the interface the pointer was obtained for.
  return *static_cast<Table**>(object);
}

// The binary under test: the build's, or the one $DUOSCOPE_VST3_PLUGIN names (an installed
// copy). Loaded once per program.
const char* BinaryPath() {
  // An empty variable counts as unset, so clearing it in a script selects the build's binary
  // again.
  const char* path = std::getenv("DUOSCOPE_VST3_PLUGIN");
  return path && *path ? path : DUOSCOPE_VST3_PATH;
}

v3_plugin_factory_cpp& FactoryTable(void* factory) {
  return *T<v3_plugin_factory_cpp>(factory);
}

// The static's initializer runs once, on the first call. It follows the order of a host: load the
// module, run ModuleEntry with the library handle, and only then ask for the factory. ModuleExit
// just has to be present. Without a factory no test could go on, so failure ends the program.
void* Factory() {
  static void* factory = [] {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    void* handle = dlopen(BinaryPath(), RTLD_NOW | RTLD_LOCAL);
    // The casts to void* give all the lambda's return statements one type, which its deduced
    // return type requires.
    if (!handle) return static_cast<void*>(nullptr);
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto get = reinterpret_cast<void* (*)()>(dlsym(handle, "GetPluginFactory"));
    if (!entry || !get || !dlsym(handle, "ModuleExit") || !entry(handle))
      return static_cast<void*>(nullptr);
    return get();
  }();
  if (!factory) {
    ADD_FAILURE() << "cannot load " << BinaryPath() << ": " << dlerror();
    std::abort();
  }
  return factory;
}

// Objects of the host's, each a table pointer and its owner, as the interfaces lay them out.
template <typename Owner>
struct HostFace {
  // Has to stay the first member: the plug-in takes the address of a face for a pointer to a table
  // pointer. The owner behind it is for the host's callbacks only.
  const void* table;
  Owner* owner;
};
template <typename Owner>
Owner* Self(void* self) {
  // Works only for a pointer to a face of this Owner, which is why each table is used with one
  // kind of face.
  return static_cast<HostFace<Owner>*>(self)->owner;
}
// Clears the result as well as refusing, so a plug-in that looks only at the pointer sees null.
v3_result NoInterface(void*, const v3_tuid, void** object) {
  *object = nullptr;
  return V3_NO_INTERFACE;
}
// Serves as both ref and unref. The host's objects belong to the test that declares them, so the
// plug-in's counting neither frees them nor keeps them alive.
uint32_t One(void*) {
  return 1;
}

// A host's stream over bytes, moving at most `piece` bytes per call.
struct Stream {
  // The callbacks capture nothing, as function table entries must be plain function pointers; each
  // finds its stream through Self. The flags are read on every call, so a test may set them after
  // construction.
  explicit Stream(std::vector<uint8_t> data = {}, size_t maxPiece = 4096)
      : bytes(std::move(data)), piece(maxPiece) {
    table.unknown = {NoInterface, One, One};
    table.stream.read = [](void* self, void* buffer, int32_t size, int32_t* got) -> v3_result {
      Stream* s = Self<Stream>(self);
      *got = 0;
      // Tested before the other modes. With failAfter at 0 the first read fails; with 13 the reads
      // deliver bytes 0 to 12 first and the next one fails.
      if (s->at >= s->failAfter) return V3_INTERNAL_ERR;
      // The position does not move, so the data has no end and only a limit in the reader can stop
      // the loading.
      if (s->endless) {
        std::memset(buffer, 0x5a, static_cast<size_t>(size));
        *got = size;
        return V3_OK;
      }
      // Reports one byte more than the buffer holds and writes none. A reader that trusted the
      // count would run past its own buffer.
      if (s->overclaim) {
        *got = size + 1;
        return V3_OK;
      }
      // The piece length cycles from 1 to piece: with piece 3 the calls move 1, 2, 3, 1, ...
      // bytes, fewer if the caller asks for less or the data runs out. At the end of the data n is
      // 0.
      size_t n = std::min<size_t>(
          {static_cast<size_t>(size), 1 + (s->calls++ % s->piece), s->bytes.size() - s->at});
      // Cuts the piece at the failure point, so that exactly failAfter bytes are delivered before
      // the error.
      n = std::min(n, s->failAfter - s->at);
      std::memcpy(buffer, s->bytes.data() + s->at, n);
      s->at += n;
      *got = static_cast<int32_t>(n);
      // The end of the data is told by 0 bytes, with V3_OK or V3_FALSE as the test chooses; the
      // loader has to accept both.
      return n == 0 && s->falseAtEnd ? V3_FALSE : V3_OK;
    };
    table.stream.write = [](void* self, void* buffer, int32_t size, int32_t* put) -> v3_result {
      Stream* s = Self<Stream>(self);
      *put = 0;
      if (s->fail) return V3_INTERNAL_ERR;
      // Success with 0 bytes taken: a writer that simply repeats until all is written would loop
      // for ever.
      if (s->takeNothing) return V3_OK;
      if (s->overclaim) {
        *put = size + 1;
        return V3_OK;
      }
      // The same cycle of lengths as in read, so the writer has to go on from the count reported
      // and not from the size it passed.
      const size_t n = std::min<size_t>(static_cast<size_t>(size), 1 + (s->calls++ % s->piece));
      const auto* source = static_cast<const uint8_t*>(buffer);
      s->bytes.insert(s->bytes.end(), source, source + n);
      *put = static_cast<int32_t>(n);
      return V3_OK;
    };
    // Seeking is refused, so saving and loading have to manage with reads and writes in sequence.
    table.stream.seek = [](void*, int64_t, int32_t, int64_t*) -> v3_result {
      return V3_NOT_IMPLEMENTED;
    };
    table.stream.tell = [](void* self, int64_t* pos) -> v3_result {
      *pos = static_cast<int64_t>(Self<Stream>(self)->at);
      return V3_OK;
    };
  }
  // The address of face is what the plug-in expects of a stream: a pointer to a table pointer.
  v3_bstream** Get() { return reinterpret_cast<v3_bstream**>(&face); }

  // The order is the interface's layout: the three functions of the base interface first, then the
  // stream's own. Swapping the members would make the plug-in call the wrong functions.
  struct {
    v3_funknown unknown;
    v3_bstream stream;
  } table{};
  // Points into this very object, so a Stream has to be used where it was constructed; a copy's
  // face would still lead to the original.
  HostFace<Stream> face{&table, this};
  std::vector<uint8_t> bytes;
  // Must not be 0, as the piece length is calls modulo piece.
  size_t piece;
  // The read position. Writes append to bytes and leave it alone.
  size_t at = 0;
  size_t calls = 0;
  // Applies to reads only; the default is a position that no read reaches. Failing writes are
  // chosen with fail.
  size_t failAfter = std::numeric_limits<size_t>::max();
  bool endless = false;
  bool overclaim = false;
  bool fail = false;
  bool takeNothing = false;
  bool falseAtEnd = false;
};

// The parameter changes of one block: a queue per parameter, points in time order.
class Changes {
 public:
  // Two tables are filled once and shared: one for the list of changes, one for all its queues.
  // Each queue's face supplies the owner that tells the queues apart.
  Changes() {
    changesTable.unknown = {NoInterface, One, One};
    changesTable.changes.get_param_count = [](void* self) {
      return static_cast<int32_t>(Self<Changes>(self)->queues.size());
    };
    // Hands out the address of the face stored within the queue, so the queues must not move while
    // the plug-in reads them.
    changesTable.changes.get_param_data = [](void* self, int32_t i) {
      return reinterpret_cast<v3_param_value_queue**>(
          &Self<Changes>(self)->queues[static_cast<size_t>(i)].face);
    };
    // These are input changes, which the plug-in only reads, so adding a queue gives null and
    // adding a point below is refused.
    changesTable.changes.add_param_data = [](void*, v3_param_id*, int32_t*) {
      return static_cast<v3_param_value_queue**>(nullptr);
    };
    queueTable.unknown = {NoInterface, One, One};
    queueTable.queue.get_param_id = [](void* self) { return Self<Queue>(self)->id; };
    queueTable.queue.get_point_count = [](void* self) {
      return static_cast<int32_t>(Self<Queue>(self)->points.size());
    };
    queueTable.queue.get_point = [](void* self, int32_t i, int32_t* offset,
                                    double* value) -> v3_result {
      const auto& point = Self<Queue>(self)->points[static_cast<size_t>(i)];
      *offset = point.first;
      *value = point.second;
      return V3_OK;
    };
    queueTable.queue.add_point = [](void*, int32_t, double, int32_t*) -> v3_result {
      return V3_NOT_IMPLEMENTED;
    };
    // Each queue's face holds the queue's own address. Growing the vector beyond its reserved room
    // would move the queues and leave those addresses stale, so one Changes object may hold at
    // most 16 different parameters.
    queues.reserve(16);
  }
  // A copy's faces would still name the original and its queues as owners.
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  // Points are kept in the order of the calls and are not sorted, so a parameter's points have to
  // be added with rising offsets. Different parameters may be added in any order, as each has its
  // own queue.
  void Add(v3_param_id id, int32_t offset, double normalized) {
    for (Queue& q : queues)
      if (q.id == id) {
        q.points.emplace_back(offset, normalized);
        return;
      }
    queues.emplace_back();
    Queue& q = queues.back();
    // Set only now, when the queue has its final place in the vector and its address can be
    // stored.
    q.face = {&queueTable, &q};
    q.id = id;
    q.points.emplace_back(offset, normalized);
  }
  v3_param_changes** Get() { return reinterpret_cast<v3_param_changes**>(&face); }

 private:
  struct Queue {
    HostFace<Queue> face{};
    v3_param_id id = 0;
    std::vector<std::pair<int32_t, double>> points;
  };
  struct {
    v3_funknown unknown;
    v3_param_changes changes;
  } changesTable{};
  struct {
    v3_funknown unknown;
    v3_param_value_queue queue;
  } queueTable{};
  HostFace<Changes> face{&changesTable, this};
  std::vector<Queue> queues;
};

// The host's component handler: what the plug-in told it.
struct Handler {
  // Just records what it is told, for the test to compare afterwards. A repeated edit of a
  // parameter replaces its value in edits, while begun and ended keep one entry per call.
  Handler() {
    table.unknown = {NoInterface, One, One};
    table.handler.begin_edit = [](void* self, v3_param_id id) -> v3_result {
      Self<Handler>(self)->begun.push_back(id);
      return V3_OK;
    };
    table.handler.perform_edit = [](void* self, v3_param_id id, double value) -> v3_result {
      Self<Handler>(self)->edits[id] = value;
      return V3_OK;
    };
    table.handler.end_edit = [](void* self, v3_param_id id) -> v3_result {
      Self<Handler>(self)->ended.push_back(id);
      return V3_OK;
    };
    // Accepted without any action, so the test host does not reload anything when asked.
    table.handler.restart_component = [](void*, int32_t) -> v3_result { return V3_OK; };
  }
  v3_component_handler** Get() { return reinterpret_cast<v3_component_handler**>(&face); }

  struct {
    v3_funknown unknown;
    v3_component_handler handler;
  } table{};
  HostFace<Handler> face{&table, this};
  std::vector<v3_param_id> begun, ended;
  std::map<v3_param_id, double> edits;
};

// How a host hands over the side-chain.
enum class SideChain { kBuffer, kNoBus, kNullBuffers, kNullChannel, kNoChannels, kDeactivated };

// One plug-in: its component, processor and controller, released with this object.
class Plugin {
 public:
  // The processor and the controller are queried from the component, as one object implements all
  // three. initialize comes last, once the interfaces are there. If creation fails, all pointers
  // stay null and Valid() reports it.
  explicit Plugin(const v3_tuid classId) {
    FactoryTable(Factory()).v1.create_instance(Factory(), classId, v3_component_iid,
                                               reinterpret_cast<void**>(&component));
    if (!component) return;
    T<v3_component_cpp>(component)->query_interface(component, v3_audio_processor_iid,
                                                    reinterpret_cast<void**>(&processor));
    T<v3_component_cpp>(component)->query_interface(component, v3_edit_controller_iid,
                                                    reinterpret_cast<void**>(&controller));
    T<v3_component_cpp>(component)->base.initialize(component, nullptr);
  }
  // Undoes the set-up in reverse: deactivate, terminate, then release. Creation and each query
  // gave a reference of its own, hence three releases, with the component's last. Interfaces that
  // were not obtained are skipped.
  ~Plugin() {
    if (!component) return;
    if (active) Comp().set_active(component, 0);
    T<v3_component_cpp>(component)->base.terminate(component);
    for (void* object : {static_cast<void*>(processor), static_cast<void*>(controller),
                         static_cast<void*>(component)})
      if (object) T<v3_funknown>(object)->unref(object);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // To be checked before anything else, since the accessors below dereference these pointers
  // without a test.
  bool Valid() const { return component && processor && controller; }
  // The accessors return only the table. Each call still needs the matching object pointer as its
  // first argument: component with Comp(), processor with Proc(), controller with Ctrl().
  v3_component& Comp() const { return T<v3_component_cpp>(component)->comp; }
  v3_audio_processor& Proc() const { return T<v3_audio_processor_cpp>(processor)->proc; }
  v3_edit_controller& Ctrl() const { return T<v3_edit_controller_cpp>(controller)->ctrl; }
  // Reaches the effect instance behind the VST3 layer, so a test can look at the analysis and at
  // the effect's own parameter values, which the processor's audio output does not show.
  const AcfInstanceAccess& Access() const {
    void* access = nullptr;
    T<v3_funknown>(component)->query_interface(component, kVst3AcfInstanceIid, &access);
    return *static_cast<const AcfInstanceAccess*>(access);
  }

  // Follows the order VST3 sets: the processing setup while inactive, then activation, then the
  // start of processing. An ASSERT that fails returns from this method alone and leaves active
  // false, so the destructor does not deactivate.
  void Activate(int32_t maxFrames = 4096) {
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, maxFrames, kRate};
    ASSERT_EQ(Proc().setup_processing(processor, &setup), V3_OK);
    ASSERT_EQ(Comp().set_active(component, 1), V3_OK);
    ASSERT_EQ(Proc().set_processing(processor, 1), V3_OK);
    active = true;
  }

  // One block of process(); main holds one pointer per channel of the main bus.
  v3_result Process(float** main, int32_t mainChannels, float* side, SideChain mode, float** out,
                    int32_t outChannels, int32_t frames, v3_param_changes** changes = nullptr,
                    bool playing = true) {
    // The three ways of withholding the buffer differ in depth: kNullChannel gives an array with a
    // null entry, kNullBuffers gives no array, and kNoChannels gives a bus of 0 channels.
    float* sidePtr[1] = {mode == SideChain::kNullChannel ? nullptr : side};
    v3_audio_bus_buffers inputs[2] = {};
    inputs[0].num_channels = mainChannels;
    inputs[0].channel_buffers_32 = main;
    inputs[1].num_channels = mode == SideChain::kNoChannels ? 0 : 1;
    inputs[1].channel_buffers_32 = mode == SideChain::kNullBuffers ? nullptr : sidePtr;
    v3_audio_bus_buffers outputs[1] = {};
    outputs[0].num_channels = outChannels;
    outputs[0].channel_buffers_32 = out;
    v3_process_context context{};
    // The transport state is what the plug-in declares it needs from the context; the other
    // fields, apart from the sample rate, stay zero.
    context.state = playing ? V3_PROCESS_CTX_PLAYING : 0;
    context.sample_rate = kRate;
    v3_process_data data{};
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = frames;
    // With kNoBus the second entry is filled in but not counted, so the plug-in must go by the
    // count. kDeactivated passes the buffer like kBuffer does; the caller has to deactivate the
    // bus itself.
    data.num_input_buses = mode == SideChain::kNoBus ? 1 : 2;
    data.num_output_buses = 1;
    data.inputs = inputs;
    data.outputs = outputs;
    data.input_params = changes;
    data.ctx = &context;
    return Proc().process(processor, &data);
  }

  // Plays main (one channel per input) block by block; in place, the outputs are the inputs.
  std::vector<Channel> Play(const std::vector<Channel>& main, const Channel& side, SideChain mode,
                            int32_t blockSize, bool inPlace) {
    const size_t frames = main[0].size();
    // Works on a copy, because playing in place overwrites the inputs while the caller still needs
    // main for the comparison.
    std::vector<Channel> in = main;
    // Filled with a value that the test signals do not use, so a sample the plug-in leaves
    // unwritten shows as a difference.
    std::vector<Channel> out(main.size(), Channel(frames, -12345.0f));
    Channel sideCopy = side;
    // Matches the side-chain to the length of main, which callers may have shortened, and pads a
    // shorter one with silence.
    sideCopy.resize(frames, 0.0f);
    const int32_t width = static_cast<int32_t>(main.size());
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockSize)) {
      // The last block takes what is left: 12305 frames in blocks of 512 make 24 full blocks and
      // one of 17.
      const int32_t n =
          static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), frames - start));
      // Room for two channels, the widest main bus of the plug-in's classes, so main must not hold
      // more.
      float* inPtrs[2] = {};
      float* outPtrs[2] = {};
      for (int32_t c = 0; c < width; ++c) {
        inPtrs[c] = in[static_cast<size_t>(c)].data() + start;
        outPtrs[c] = inPlace ? inPtrs[c] : out[static_cast<size_t>(c)].data() + start;
      }
      EXPECT_EQ(Process(inPtrs, width, sideCopy.data() + start, mode, outPtrs, width, n), V3_OK);
    }
    return inPlace ? in : out;
  }

  // Reads the value back through the controller, so a change made by process() or by a loaded
  // state can be seen the way a host sees it.
  double Normalized(v3_param_id id) const {
    return Ctrl().get_parameter_normalised(controller, id);
  }

  // A small piece makes the stream accept only a few bytes per write. The bytes are returned even
  // when saving fails, after the failure is recorded.
  std::vector<uint8_t> Save(size_t piece = 4096) const {
    Stream out({}, piece);
    EXPECT_EQ(Comp().get_state(component, out.Get()), V3_OK);
    return out.bytes;
  }

  void* component = nullptr;
  void* processor = nullptr;
  void* controller = nullptr;
  bool active = false;
};

TEST(Vst3Entry, FactoryListsAMonoAndAStereoClass) {
  v3_plugin_factory_cpp& f = FactoryTable(Factory());
  v3_factory_info info{};
  ASSERT_EQ(f.v1.get_factory_info(Factory(), &info), V3_OK);
  EXPECT_STREQ(info.vendor, "Orvale");
  EXPECT_EQ(info.flags, 0x10);
  void* v3 = nullptr;
  // The newest factory interface is the same object as the oldest one, so the calls through f.v2
  // and f.v3 below may use Factory() as well.
  ASSERT_EQ(f.query_interface(Factory(), v3_plugin_factory_3_iid, &v3), V3_OK);
  EXPECT_EQ(v3, Factory());
  ASSERT_EQ(f.v1.num_classes(Factory()), 2);
  // The order matters: index 0 has to be the mono class and index 1 the stereo class.
  const struct {
    const uint8_t* id;
    const char* name;
    const char* sub;
  } expected[] = {{kMonoClass, "OV Duoscope (mono)", "Fx|Analyzer|Mono"},
                  {kStereoClass, "OV Duoscope (stereo)", "Fx|Analyzer|Stereo"}};
  for (int32_t i = 0; i < 2; ++i) {
    v3_class_info c1{};
    v3_class_info_2 c2{};
    v3_class_info_3 c3{};
    ASSERT_EQ(f.v1.get_class_info(Factory(), i, &c1), V3_OK);
    ASSERT_EQ(f.v2.get_class_info_2(Factory(), i, &c2), V3_OK);
    ASSERT_EQ(f.v3.get_class_info_utf16(Factory(), i, &c3), V3_OK);
    EXPECT_TRUE(v3_tuid_match(c1.class_id, expected[i].id)) << i;
    EXPECT_TRUE(v3_tuid_match(c2.class_id, expected[i].id)) << i;
    EXPECT_TRUE(v3_tuid_match(c3.class_id, expected[i].id)) << i;
    // All three generations of the class information must agree, since a host may read whichever
    // it knows.
    for (const char* category : {c1.category, c2.category, c3.category})
      EXPECT_STREQ(category, "Audio Module Class");
    EXPECT_STREQ(c1.name, expected[i].name);
    EXPECT_STREQ(c2.name, expected[i].name);
    EXPECT_EQ(Narrow(c3.name, 64), expected[i].name);
    EXPECT_STREQ(c2.sub_categories, expected[i].sub);
    EXPECT_STREQ(c3.sub_categories, expected[i].sub);
    EXPECT_STREQ(c2.vendor, "Orvale");
    EXPECT_EQ(Narrow(c3.vendor, 64), "Orvale");
    // The version's value is left open so that a release does not break the test; it only has to
    // be present and the same in both encodings.
    EXPECT_GT(std::strlen(c2.version), 0u);
    EXPECT_EQ(Narrow(c3.version, 64), c2.version);
  }
  v3_class_info none{};
  EXPECT_NE(f.v1.get_class_info(Factory(), 2, &none), V3_OK);
  // Starts out non-null, so the null expected below can only come from create_instance clearing
  // it.
  void* object = reinterpret_cast<void*>(1);
  constexpr v3_tuid kUnknownClass = V3_ID(1, 2, 3, 4);
  EXPECT_NE(f.v1.create_instance(Factory(), kUnknownClass, v3_component_iid, &object), V3_OK);
  EXPECT_EQ(object, nullptr);
}

TEST(Vst3Plugin, IsOneComponentWithMainBusesAMonoAuxSideChainAndNoLatency) {
  const v3_speaker_arrangement mono = V3_SPEAKER_M, stereo = V3_SPEAKER_L | V3_SPEAKER_R;
  for (const auto& [id, width] : {std::pair{kMonoClass, 1}, std::pair{kStereoClass, 2}}) {
    Plugin p(id);
    ASSERT_TRUE(p.Valid()) << width;
    v3_tuid controllerClass{};
    EXPECT_NE(p.Comp().get_controller_class_id(p.component, controllerClass), V3_OK)
        << "a component that is its own controller names no controller class";
    EXPECT_EQ(p.Comp().get_bus_count(p.component, V3_AUDIO, V3_INPUT), 2);
    EXPECT_EQ(p.Comp().get_bus_count(p.component, V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ(p.Comp().get_bus_count(p.component, V3_EVENT, V3_INPUT), 0);
    EXPECT_EQ(p.Comp().get_bus_count(p.component, V3_EVENT, V3_OUTPUT), 0);
    // Each bus is checked twice, by its channel count from the component and by its speaker
    // arrangement from the processor, as the two answers have to agree.
    const struct {
      int32_t direction, index, channels, type;
      const char* name;
    } buses[] = {{V3_INPUT, 0, width, V3_MAIN, "Input"},
                 {V3_INPUT, 1, 1, V3_AUX, "Side-chain"},
                 {V3_OUTPUT, 0, width, V3_MAIN, "Output"}};
    for (const auto& b : buses) {
      v3_bus_info info{};
      ASSERT_EQ(p.Comp().get_bus_info(p.component, V3_AUDIO, b.direction, b.index, &info), V3_OK);
      EXPECT_EQ(info.channel_count, b.channels) << b.name;
      EXPECT_EQ(info.bus_type, b.type) << b.name;
      EXPECT_EQ(Narrow(info.bus_name, 128), b.name);
      v3_speaker_arrangement arrangement = 0;
      ASSERT_EQ(p.Proc().get_bus_arrangement(p.processor, b.direction, b.index, &arrangement),
                V3_OK);
      EXPECT_EQ(arrangement, b.channels == 1 ? mono : stereo) << b.name;
    }
    v3_bus_info info{};
    // One past the last index in each direction: inputs are 0 and 1, the output is 0.
    EXPECT_NE(p.Comp().get_bus_info(p.component, V3_AUDIO, V3_INPUT, 2, &info), V3_OK);
    EXPECT_NE(p.Comp().get_bus_info(p.component, V3_AUDIO, V3_OUTPUT, 1, &info), V3_OK);

    // Only the plug-in's own arrangement is taken.
    const v3_speaker_arrangement own = width == 1 ? mono : stereo;
    const v3_speaker_arrangement other = width == 1 ? stereo : mono;
    // Each refused offer departs from the plug-in's own arrangement in one respect: the main
    // width, a stereo side-chain, no side-chain bus, or a second output.
    const struct {
      std::vector<v3_speaker_arrangement> in, out;
      bool taken;
    } offers[] = {{{own, mono}, {own}, true},
                  {{other, mono}, {other}, false},
                  {{own, stereo}, {own}, false},
                  {{own}, {own}, false},
                  {{own, mono}, {own, own}, false}};
    // Taken by value, because the call wants pointers to non-const arrays and offers is const.
    for (auto o : offers)
      EXPECT_EQ(
          p.Proc().set_bus_arrangements(p.processor, o.in.data(), static_cast<int32_t>(o.in.size()),
                                        o.out.data(), static_cast<int32_t>(o.out.size())) == V3_OK,
          o.taken)
          << width << " " << o.in.size() << " " << o.out.size();

    EXPECT_EQ(p.Proc().can_process_sample_size(p.processor, V3_SAMPLE_32), V3_OK);
    EXPECT_NE(p.Proc().can_process_sample_size(p.processor, V3_SAMPLE_64), V3_OK);
    EXPECT_EQ(p.Proc().get_latency_samples(p.processor), 0u);
    EXPECT_EQ(p.Proc().get_tail_samples(p.processor), 0u);
    void* requirements = nullptr;
    ASSERT_EQ(
        T<v3_funknown>(p.component)
            ->query_interface(p.component, v3_process_context_requirements_iid, &requirements),
        V3_OK);
    // Tests the one bit only, so the plug-in may ask for more of the context without failing here.
    EXPECT_TRUE(T<v3_process_context_requirements_cpp>(requirements)
                    ->req.get_process_context_requirements(requirements) &
                V3_PROCESS_CTX_NEED_TRANSPORT_STATE);
    // Gives back the reference that the query above added.
    T<v3_funknown>(requirements)->unref(requirements);
  }
}

TEST(Vst3Plugin, MainInputPassesBitForBit) {
  // The odd 17 frames make each block size above 1 end in a shorter block: 4096 leaves 17, 1000
  // leaves 305, 63 leaves 20 and 2 leaves 1.
  const size_t frames = 3 * 4096 + 17;
  const SideChain modes[] = {SideChain::kBuffer,      SideChain::kNoBus,
                             SideChain::kNullBuffers, SideChain::kNullChannel,
                             SideChain::kNoChannels,  SideChain::kDeactivated};
  for (const auto& [id, width] : {std::pair{kMonoClass, 1}, std::pair{kStereoClass, 2}}) {
    std::vector<Channel> main;
    // Each channel has its own seed, so swapped or duplicated channels would not pass as equal.
    for (int c = 0; c < width; ++c) main.push_back(Awkward(frames, 3 + static_cast<uint32_t>(c)));
    // Loud noise, so that any of it mixed into the main output would change the bits.
    const Channel side = Noise(frames, 99, 0.5f);
    for (int32_t block : {1, 2, 63, 512, 1000, 4095, 4096}) {
      for (SideChain mode : modes) {
        for (bool inPlace : {false, true}) {
          // A new instance for each combination, so that no buffer or setting of an earlier one
          // can hide or cause a difference.
          Plugin p(id);
          ASSERT_TRUE(p.Valid());
          // Blocks of 1 frame play the first 4096 frames only: the same paths, a tenth the time.
          std::vector<Channel> input = main;
          if (block == 1)
            for (Channel& c : input) c.resize(4096);
          // Announces exactly the block size that is played, so the full blocks use up the
          // promised maximum.
          p.Activate(block);
          if (mode == SideChain::kDeactivated) {
            // The bus is switched off after activation, while its buffer is still handed over in
            // each block.
            ASSERT_EQ(p.Comp().activate_bus(p.component, V3_AUDIO, V3_INPUT, 1, 0), V3_OK);
          }
          const auto out = p.Play(input, side, mode, block, inPlace);
          for (int c = 0; c < width; ++c)
            EXPECT_TRUE(SameBits(out[static_cast<size_t>(c)], input[static_cast<size_t>(c)]))
                << "width " << width << " block " << block << " mode " << static_cast<int>(mode)
                << (inPlace ? " in place" : "");
        }
      }
    }
  }
}

TEST(Vst3Plugin, HostsThatGiveNoBuffersGetNoCrash) {
  Plugin p(kStereoClass);
  ASSERT_TRUE(p.Valid());
  p.Activate(512);
  Channel a = Noise(512, 1, 0.5f), b = Noise(512, 2, 0.5f);
  const Channel a0 = a;
  // The second channel is null on both sides; the first must pass through unchanged all the same.
  float* ins[2] = {a.data(), nullptr};
  Channel out(512, 7.0f);
  float* outs[2] = {out.data(), nullptr};
  EXPECT_EQ(p.Process(ins, 2, b.data(), SideChain::kBuffer, outs, 2, 512), V3_OK);
  EXPECT_TRUE(SameBits(out, a0));
  // The buses claim 2 channels but bring no pointer arrays at all. The next calls have an output
  // bus without channels and a block of 0 frames.
  EXPECT_EQ(p.Process(nullptr, 2, nullptr, SideChain::kNullBuffers, nullptr, 2, 512), V3_OK);
  EXPECT_EQ(p.Process(ins, 2, nullptr, SideChain::kNoBus, outs, 0, 512), V3_OK);
  EXPECT_EQ(p.Process(ins, 2, b.data(), SideChain::kBuffer, outs, 2, 0), V3_OK);
  // A block longer than the host announced, without a side-chain: in pieces, the same bits.
  Channel longIn = Noise(3000, 5, 0.5f), longOut(3000);
  // Both channels share one buffer on each side. They carry the same samples, so writing the
  // output twice gives the same result.
  float* longIns[2] = {longIn.data(), longIn.data()};
  float* longOuts[2] = {longOut.data(), longOut.data()};
  // 3000 frames against the 512 announced by Activate above.
  EXPECT_EQ(p.Process(longIns, 2, nullptr, SideChain::kNoBus, longOuts, 2, 3000), V3_OK);
  EXPECT_TRUE(SameBits(longOut, longIn));
  // All zero but for the sample size and length: no buses, no changes and no context, which
  // process() has to accept.
  v3_process_data empty{};
  empty.symbolic_sample_size = V3_SAMPLE_32;
  empty.nframes = 256;
  EXPECT_EQ(p.Proc().process(p.processor, &empty), V3_OK);
  EXPECT_NE(p.Proc().process(p.processor, nullptr), V3_OK);
  // Only the sample size differs from the block accepted above, so the refusal must come from it.
  empty.symbolic_sample_size = V3_SAMPLE_64;
  EXPECT_NE(p.Proc().process(p.processor, &empty), V3_OK);
}

TEST(Vst3Plugin, SideChainBufferReachesTheAnalysis) {
  // A 1 kHz tone in the side-chain shows in the side-chain's spectrum; a host that gives no
  // side-chain buffer, or deactivates the bus, leaves it silent and the analysis runs on.
  const size_t frames = static_cast<size_t>(kRate);
  Channel tone(frames);
  for (size_t i = 0; i < frames; ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
  for (const auto& [id, width] : {std::pair{kMonoClass, 1}, std::pair{kStereoClass, 2}}) {
    std::vector<Channel> main(static_cast<size_t>(width), Noise(frames, 17, 0.3f));
    const SideChain modes[] = {SideChain::kBuffer, SideChain::kNoBus, SideChain::kDeactivated};
    double level[3] = {};
    for (int m = 0; m < 3; ++m) {
      // A new instance for each mode, as the spectrum of one run would otherwise still be there in
      // the next.
      Plugin p(id);
      ASSERT_TRUE(p.Valid());
      p.Activate(512);
      if (modes[m] == SideChain::kDeactivated)
        p.Comp().activate_bus(p.component, V3_AUDIO, V3_INPUT, 1, 0);
      // The tone is passed in every mode, so a silent side-chain means that the bus count or the
      // deactivation was respected and not merely that there was nothing to read.
      p.Play(main, tone, modes[m], 512, true);
      level[m] = SideChainLevelAt(p.Access(), 1000.0);
    }
    // The bounds lie 75 apart, so the test separates a tone that is present from one that is
    // absent without depending on the exact level.
    EXPECT_GT(level[0], -25.0) << width;
    EXPECT_LT(level[1], -100.0) << width;
    EXPECT_LT(level[2], -100.0) << width;
  }
}

TEST(Vst3Params, StateTheHostInterfacesParametersWithTheirStepsAndTexts) {
  Plugin p(kMonoClass);
  ASSERT_TRUE(p.Valid());
  // IDs and indices differ: there is no parameter 1, so index 1 is ID 2. The loop finds parameters
  // by index and uses the ID for every other call.
  const struct {
    v3_param_id id;
    const char* name;
    int32_t steps;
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
  v3_edit_controller& c = p.Ctrl();
  ASSERT_EQ(c.get_parameter_count(p.controller), static_cast<int32_t>(std::size(expected)));
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(expected)); ++i) {
    const auto& e = expected[i];
    v3_param_info info{};
    ASSERT_EQ(c.get_parameter_info(p.controller, i, &info), V3_OK);
    EXPECT_EQ(info.param_id, e.id);
    EXPECT_EQ(Narrow(info.title, 128), e.name);
    EXPECT_EQ(info.step_count, e.steps) << e.name;
    // The reported default is 0 for all, including SmallGUI, although a new plug-in has that one
    // at 1, as the end of this test checks.
    EXPECT_EQ(info.default_normalised_value, 0.0) << e.name;
    EXPECT_TRUE(info.flags & V3_PARAM_CAN_AUTOMATE) << e.name;
    EXPECT_EQ((info.flags & V3_PARAM_IS_BYPASS) != 0, e.id == kBypassId) << e.name;
    for (size_t v = 0; v < e.texts.size(); ++v) {
      // Step v of n lies at v / n: "mid" is value 2 of Channel's 3 steps, so 2/3.
      const double normalized = static_cast<double>(v) / e.steps;
      v3_str_128 text{};
      ASSERT_EQ(c.get_parameter_string_for_value(p.controller, e.id, normalized, text), V3_OK);
      EXPECT_EQ(Narrow(text, 128), e.texts[v]) << e.name << " value " << v;
      // Outside the range of 0 to 1, so a call that reports success without storing a value is
      // noticed.
      double back = -1.0;
      std::vector<int16_t> wide = Wide(e.texts[v]);
      EXPECT_EQ(c.get_parameter_value_for_string(p.controller, e.id, wide.data(), &back), V3_OK);
      EXPECT_DOUBLE_EQ(back, normalized) << e.name << " " << e.texts[v];
      EXPECT_EQ(c.normalised_parameter_to_plain(p.controller, e.id, normalized),
                static_cast<double>(v));
      EXPECT_DOUBLE_EQ(c.plain_parameter_to_normalised(p.controller, e.id, static_cast<double>(v)),
                       normalized);
    }
  }
  v3_param_info none{};
  EXPECT_NE(c.get_parameter_info(p.controller, static_cast<int32_t>(std::size(expected)), &none),
            V3_OK);
  double value = 0.0;
  // For a parameter with the values 0 to 3: an unknown word, a number just beyond the range, a
  // fraction and no text.
  for (const char* bad : {"centre", "4", "1.5", ""}) {
    std::vector<int16_t> wide = Wide(bad);
    EXPECT_NE(c.get_parameter_value_for_string(p.controller, 6, wide.data(), &value), V3_OK) << bad;
  }
  // The number of a step is accepted in place of its name: 2 is the third of four choices.
  std::vector<int16_t> two = Wide("2");
  EXPECT_EQ(c.get_parameter_value_for_string(p.controller, 6, two.data(), &value), V3_OK);
  EXPECT_DOUBLE_EQ(value, 2.0 / 3.0);
  // Snapped to the step nearest.
  EXPECT_EQ(c.normalised_parameter_to_plain(p.controller, 7, 0.45), 2.0);
  v3_str_128 text{};
  // ID 1 lies between valid IDs but belongs to no parameter, so it must be refused and not mapped
  // to a neighbour.
  EXPECT_NE(c.get_parameter_string_for_value(p.controller, 1, 0.0, text), V3_OK);
  // A new plug-in: the small editor selected, everything else at 0.
  for (v3_param_id id : {0u, 2u, 4u, 5u, 6u, 7u, 8u, 9u}) EXPECT_EQ(p.Normalized(id), 0.0) << id;
  EXPECT_EQ(p.Normalized(3), 1.0);
}

TEST(Vst3Params, ChangesInsideABlockReachTheEffectInTimeOrder) {
  Plugin p(kStereoClass);
  ASSERT_TRUE(p.Valid());
  // Through the controller, as a host's editor sets them.
  EXPECT_EQ(p.Ctrl().set_parameter_normalised(p.controller, 6, 1.0), V3_OK);
  EXPECT_EQ(p.Normalized(6), 1.0);
  EXPECT_NE(p.Ctrl().set_parameter_normalised(p.controller, 1234, 1.0), V3_OK);
  p.Activate(4096);
  // Through process(): several points per queue, the queues' points interleaved in time; out
  // of range clamped, unknown IDs ignored. The last point of each queue wins.
  Changes changes;
  changes.Add(6, 10, 1.0 / 3.0);
  // Earlier than the first point of the queue added before it, so playing one queue after the
  // other would break the time order.
  changes.Add(7, 5, 0.2);
  changes.Add(6, 3000, 2.0 / 3.0);
  // Clamped to 1.0, as the value -4.0 below is clamped to 0.0.
  changes.Add(7, 20, 9.0);
  changes.Add(9, 30, -4.0);
  changes.Add(kBypassId, 40, 1.0);
  changes.Add(kBypassId, 41, 0.0);
  changes.Add(1234, 50, 1.0);
  changes.Add(8, 5000, 1.0);  // beyond the block: at its end
  Channel in = Noise(4096, 4, 0.3f), out(4096);
  const Channel in0 = in;
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  ASSERT_EQ(p.Process(ins, 2, nullptr, SideChain::kNoBus, outs, 2, 4096, changes.Get()), V3_OK);
  // The settings change the analysis only; the audio has to stay the same to the bit, even across
  // the frame where the bypass is on.
  EXPECT_TRUE(SameBits(out, in0));
  EXPECT_DOUBLE_EQ(p.Normalized(6), 2.0 / 3.0);
  EXPECT_EQ(p.Normalized(7), 1.0);
  EXPECT_EQ(p.Normalized(9), 0.0);
  EXPECT_EQ(p.Normalized(kBypassId), 0.0);
  EXPECT_EQ(p.Normalized(8), 1.0);
  const AcfInstanceAccess& access = p.Access();
  double normalized = 0.0;
  // Asks the effect itself, by the ID as text, so the value is known to have arrived there and not
  // just in the controller.
  ASSERT_EQ(access.effect->getParameterNormalized(access.instance, "6", &normalized), ACF_OK);
  EXPECT_DOUBLE_EQ(normalized, 2.0 / 3.0);
  // A block of no frames carries changes too.
  Changes flush;
  flush.Add(kBypassId, 0, 1.0);
  // The length is 0, so the change must be applied even though there is no audio to process.
  ASSERT_EQ(p.Process(ins, 2, nullptr, SideChain::kNoBus, outs, 2, 0, flush.Get()), V3_OK);
  EXPECT_EQ(p.Normalized(kBypassId), 1.0);
}

TEST(Vst3Params, ABlockIsCutAtAChangesOffset) {
  // The bypass turns on halfway through one block, with a 1 kHz tone in the side-chain's first
  // half or in its second: the analysis sees the tone only where it plays before the change. A
  // change taken at the block's start would hide the first half's tone, one taken at its end
  // would show the second half's.
  const int32_t frames = static_cast<int32_t>(kRate), half = frames / 2;
  for (bool toneFirst : {true, false}) {
    Plugin p(kMonoClass);
    ASSERT_TRUE(p.Valid());
    p.Activate(frames);
    Channel side(static_cast<size_t>(frames), 0.0f);
    // The tone fills frames 0 to 22049 or 22050 to 44099; the other half of the side-chain stays
    // silent.
    for (int32_t i = toneFirst ? 0 : half; i < (toneFirst ? half : frames); ++i)
      side[static_cast<size_t>(i)] =
          0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
    Channel in = Noise(static_cast<size_t>(frames), 8, 0.3f), out(in.size());
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    Changes changes;
    changes.Add(kBypassId, half, 1.0);
    ASSERT_EQ(p.Process(ins, 1, side.data(), SideChain::kBuffer, outs, 1, frames, changes.Get()),
              V3_OK);
    const double level = SideChainLevelAt(p.Access(), 1000.0);
    if (toneFirst)
      EXPECT_GT(level, -25.0) << "the tone before the change was not analysed";
    else
      EXPECT_LT(level, -100.0) << "the tone after the change was analysed";
  }
}

TEST(Vst3State, SavesTheEffectsChunkAndRestoresItInSmallPieces) {
  for (const uint8_t* id : {kMonoClass, kStereoClass}) {
    Plugin p(id);
    ASSERT_TRUE(p.Valid());
    // The values are steps of their parameters: 2 of 3, 3 of 5, 1 of 1 and 2 of 2. They return as
    // the second group of the expected chunk, {2, 3, 1, 2}.
    for (const auto& [param, value] :
         {std::pair{6u, 2.0 / 3.0}, {7u, 3.0 / 5.0}, {8u, 1.0}, {9u, 1.0}})
      p.Ctrl().set_parameter_normalised(p.controller, param, value);
    const std::vector<uint8_t> expected = ExpectedChunk({0, 0, 1, 0, 0}, {2, 3, 1, 2});
    for (size_t piece : {1, 3, 7, 4096}) EXPECT_EQ(p.Save(piece), expected) << piece;
    // The same bytes as the host interface's chunk.
    std::vector<uint8_t> chunk;
    // The helper reports through fatal assertions, which end only the helper; the macro makes them
    // end this test too.
    ASSERT_NO_FATAL_FAILURE(ReadInterfaceChunk(p.Access(), &chunk));
    EXPECT_EQ(chunk, expected);

    for (size_t piece : {1, 2, 5, 4096}) {
      for (bool falseAtEnd : {false, true}) {
        // A new instance stands at its defaults, so the values checked below can only come from
        // the stream.
        Plugin q(id);
        ASSERT_TRUE(q.Valid());
        Stream in(expected, piece);
        in.falseAtEnd = falseAtEnd;
        ASSERT_EQ(q.Comp().set_state(q.component, in.Get()), V3_OK);
        // The first stream has been read to its end, so the controller gets its own. It is the
        // same object as the component, and being given the state a second time must change
        // nothing.
        Stream again(expected, piece);
        EXPECT_EQ(q.Ctrl().set_component_state(q.controller, again.Get()), V3_OK);
        EXPECT_DOUBLE_EQ(q.Normalized(6), 2.0 / 3.0);
        EXPECT_DOUBLE_EQ(q.Normalized(7), 3.0 / 5.0);
        EXPECT_EQ(q.Normalized(8), 1.0);
        EXPECT_EQ(q.Normalized(9), 1.0);
        EXPECT_EQ(q.Save(), expected) << piece;
      }
    }
  }
}

TEST(Vst3State, StreamsThatFailNeverBreakTheState) {
  const std::vector<uint8_t> good = ExpectedChunk({0, 0, 0, 0, 1}, {1, 1, 1, 1});
  // The state made at the start of each case: parameter 6 at 1.0 is step 3 and parameter 9 at 1.0
  // is step 2. It differs from good, so even a partly applied load would show.
  const std::vector<uint8_t> before = ExpectedChunk({0, 0, 1, 0, 0}, {3, 0, 0, 2});
  const struct {
    const char* name;
    std::function<void(Stream&)> setUp;
    std::vector<uint8_t> bytes;
    bool loads;
    std::vector<uint8_t> after;  // the state saved afterwards
  } cases[] = {
      {"error at once", [](Stream& s) { s.failAfter = 0; }, good, false, before},
      {"error after 13 bytes", [](Stream& s) { s.failAfter = 13; }, good, false, before},
      {"more bytes claimed than asked for", [](Stream& s) { s.overclaim = true; }, good, false,
       before},
      {"no end", [](Stream& s) { s.endless = true; }, {}, false, before},
      // Bytes that read badly restore as the effect documents it.
      {"empty: the settings at their defaults",
       [](Stream&) {},
       {},
       true,
       ExpectedChunk({0, 0, 1, 0, 0}, {0, 0, 0, 0})},
      {"seven bytes of 0xff", [](Stream&) {}, std::vector<uint8_t>(7, 0xff), true,
       ExpectedChunk({0, 0, 1, 0, 0}, {0, 0, 0, 0})},
      {"a good state", [](Stream&) {}, good, true, good},
  };
  for (const auto& c : cases) {
    Plugin p(kMonoClass);
    ASSERT_TRUE(p.Valid());
    p.Ctrl().set_parameter_normalised(p.controller, 6, 1.0);
    p.Ctrl().set_parameter_normalised(p.controller, 9, 1.0);
    // Makes sure of the starting point, so that a result equal to before means that the state was
    // kept.
    ASSERT_EQ(p.Save(), before);
    Stream in(c.bytes, 3);
    c.setUp(in);
    EXPECT_EQ(p.Comp().set_state(p.component, in.Get()) == V3_OK, c.loads) << c.name;
    // Checked after refused loads as well, where the return code alone would not show a damaged
    // state.
    EXPECT_EQ(p.Save(), c.after) << c.name;
  }
  Plugin p(kMonoClass);
  ASSERT_TRUE(p.Valid());
  EXPECT_NE(p.Comp().set_state(p.component, nullptr), V3_OK);
  // Saving must report an error when the stream fails, when it takes nothing and when it claims
  // more than it was given; each gets a new stream.
  for (const auto& setUp : std::vector<std::function<void(Stream&)>>{
           [](Stream& s) { s.fail = true; }, [](Stream& s) { s.takeNothing = true; },
           [](Stream& s) { s.overclaim = true; }}) {
    Stream out;
    setUp(out);
    EXPECT_NE(p.Comp().get_state(p.component, out.Get()), V3_OK);
  }
}

TEST(Vst3Plugin, ProcessMakesNoHeapCall) {
  if (!heap::CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  for (const auto& [id, width] : {std::pair{kMonoClass, 1}, std::pair{kStereoClass, 2}}) {
    Plugin p(id);
    ASSERT_TRUE(p.Valid());
    p.Activate(4096);
    Channel in = Noise(4096, 9, 0.4f), out(4096), side = Noise(4096, 10, 0.4f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    // Built before the counting starts, because its vectors use the heap themselves.
    Changes changes;
    changes.Add(kBypassId, 5, 0.0);
    changes.Add(6, 17, 1.0 / 3.0);
    changes.Add(6, 300, 0.0);
    // One block outside the count lets anything that is set up on first use happen before it.
    p.Process(ins, width, side.data(), SideChain::kBuffer, outs, width, 4096, changes.Get());
    heap::CountScope scope;
    // The list ranges from the longest announced block to a single frame. In the shorter blocks
    // some changes, such as the one at offset 300, lie beyond the end.
    for (int32_t n : {4096, 1, 512, 4095, 2048}) {
      p.Process(ins, width, side.data(), SideChain::kBuffer, outs, width, n, changes.Get());
      // Also without the side-chain and with the transport stopped, so that these paths are
      // counted too.
      p.Process(ins, width, nullptr, SideChain::kNoBus, outs, width, n, changes.Get(), false);
    }
    // Stopped before the check, since building the failure message may use the heap.
    scope.Stop();
    EXPECT_EQ(scope.Calls(), 0) << width << ": " << scope.Summary();
  }
}

using x11test::ChildOf;
using x11test::Click;
using x11test::DistinctColours;
using x11test::VirtualDisplay;
using x11test::WindowState;

// The host's frame of a view, with a run loop or without: it records the timers registered and
// the sizes asked for, and gives the view each size it asks for, as a host resizes its window.
class Frame {
 public:
  explicit Frame(bool withRunLoop) : runLoop(withRunLoop) {
    frameTable.unknown = {[](void* self, const v3_tuid iid, void** object) -> v3_result {
                            Frame* f = Self<Frame>(self);
                            *object = nullptr;
                            // The view discovers the run loop by this query. Refusing it is all
                            // that makes the host one without a run loop.
                            if (!f->runLoop || !v3_tuid_match(iid, v3_run_loop_iid))
                              return V3_NO_INTERFACE;
                            *object = &f->loopFace;
                            // Counts the reference handed out; the loop's unref takes it back, so
                            // 0 at the end means that the view let go.
                            ++f->loopRefs;
                            return V3_OK;
                          },
                          One, One};
    // Acts as a host does: notes the size, then passes it back through on_size, which is what
    // makes the view take it. The inner block releases the lock first, as a nested resize_view
    // would otherwise wait for it for ever.
    frameTable.frame.resize_view = [](void* self, v3_plugin_view** view,
                                      v3_view_rect* rect) -> v3_result {
      Frame* f = Self<Frame>(self);
      {
        std::lock_guard<std::mutex> guard(f->lock);
        f->resizes.emplace_back(rect->right - rect->left, rect->bottom - rect->top);
      }
      return T<v3_plugin_view_cpp>(view)->view.on_size(view, rect);
    };
    loopTable.unknown = {NoInterface, One,
                         [](void* self) -> uint32_t { return --Self<Frame>(self)->loopRefs; }};
    // File descriptors are refused, so the view has to manage with timers alone.
    loopTable.loop.register_event_handler = [](void*, v3_event_handler**, int) -> v3_result {
      return V3_NOT_IMPLEMENTED;
    };
    loopTable.loop.unregister_event_handler = [](void*, v3_event_handler**) -> v3_result {
      return V3_NOT_IMPLEMENTED;
    };
    loopTable.loop.register_timer = [](void* self, v3_timer_handler** handler,
                                       uint64_t ms) -> v3_result {
      Self<Frame>(self)->timers[handler] = ms;
      return V3_OK;
    };
    // Removing a handler that is not registered is an error, which shows a double removal.
    loopTable.loop.unregister_timer = [](void* self, v3_timer_handler** handler) -> v3_result {
      return Self<Frame>(self)->timers.erase(handler) == 1 ? V3_OK : V3_INVALID_ARG;
    };
  }
  v3_plugin_frame** Get() { return reinterpret_cast<v3_plugin_frame**>(&frameFace); }
  // Returns a copy taken under the lock, as resize_view may be called from another thread.
  std::vector<std::pair<int, int>> Resizes() {
    std::lock_guard<std::mutex> guard(lock);
    return resizes;
  }
  void RunTimers() {
    // Goes through a copy of the map, because a handler may unregister itself while it is called.
    // The intervals are not kept: each handler runs once per call.
    for (const auto& [handler, ms] : std::map<v3_timer_handler**, uint64_t>(timers))
      T<v3_timer_handler_cpp>(handler)->timer.on_timer(handler);
  }

  const bool runLoop;
  std::map<v3_timer_handler**, uint64_t> timers;
  int loopRefs = 0;

 private:
  struct {
    v3_funknown unknown;
    v3_plugin_frame frame;
  } frameTable{};
  struct {
    v3_funknown unknown;
    v3_run_loop loop;
  } loopTable{};
  // One frame shows the plug-in two interfaces, so it needs two faces, each with its own table and
  // both with the same owner.
  HostFace<Frame> frameFace{&frameTable, this};
  HostFace<Frame> loopFace{&loopTable, this};
  std::mutex lock;
  std::vector<std::pair<int, int>> resizes;
};

// Runs the host for about `ms` milliseconds: the audio, so that the curves move, and the run
// loop's timers (without one, the view's own thread steps the editor).
void RunHost(Frame& frame, Plugin& p, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  Channel audio = Noise(512, 77, 0.5f), out(512);
  float* ins[2] = {audio.data(), audio.data()};
  float* outs[2] = {out.data(), out.data()};
  while (std::chrono::steady_clock::now() < end) {
    // The same noise feeds the main channels and the side-chain, so both have a curve to draw.
    p.Process(ins, 2, audio.data(), SideChain::kBuffer, outs, 2, 512);
    // Does nothing without a run loop, as no timer is registered then.
    frame.RunTimers();
    // Paces the loop, giving about 20 blocks and timer rounds in 400 ms, and leaves time for a
    // view that runs on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The parameter says whether the host offers a run loop.
class Vst3View : public testing::TestWithParam<bool> {};

TEST_P(Vst3View, EmbedsInAnX11WindowAnimatesAndFollowsItsSizes) {
  const bool withRunLoop = GetParam();
  VirtualDisplay x;
  if (!x.Get()) GTEST_SKIP() << "no virtual X server (Xvfb)";
  ::Display* display = x.Get();
  Handler handler;  // outlives the plug-in, which holds it until its end
  Plugin p(kStereoClass);
  ASSERT_TRUE(p.Valid());
  ASSERT_EQ(p.Ctrl().set_component_handler(p.controller, handler.Get()), V3_OK);
  p.Activate(512);
  // Only the name "editor" gives a view; other names give null.
  EXPECT_EQ(p.Ctrl().create_view(p.controller, "no such view"), nullptr);
  v3_plugin_view** view = p.Ctrl().create_view(p.controller, "editor");
  ASSERT_NE(view, nullptr);
  v3_plugin_view& v = T<v3_plugin_view_cpp>(view)->view;
  EXPECT_EQ(v.is_platform_type_supported(view, "X11EmbedWindowID"), V3_OK);
  EXPECT_NE(v.is_platform_type_supported(view, "HWND"), V3_OK);
  EXPECT_EQ(v.can_resize(view), V3_OK);
  v3_view_rect rect{};
  ASSERT_EQ(v.get_size(view, &rect), V3_OK);
  EXPECT_EQ(std::pair(rect.right - rect.left, rect.bottom - rect.top), std::pair(464, 266));

  Frame frame(withRunLoop);
  // The frame comes before attached(), because the view can ask only the frame for a run loop when
  // it starts to animate.
  ASSERT_EQ(v.set_frame(view, frame.Get()), V3_OK);
  // Larger than the largest editor, 1040 by 592, so the parent clips none of the sizes tried
  // below.
  const Window parent =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 700, 0, 0, 0);
  XMapWindow(display, parent);
  // Waits until the server has handled the requests, so the window exists when the view is given
  // its ID.
  XSync(display, False);
  ASSERT_EQ(v.attached(view, reinterpret_cast<void*>(parent), "X11EmbedWindowID"), V3_OK);
  if (withRunLoop) {
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_GT(frame.timers.begin()->second, 0u);
  }
  WindowState child = ChildOf(display, parent);
  ASSERT_NE(child.window, 0u);
  EXPECT_EQ(std::pair(child.width, child.height), std::pair(464, 266));
  RunHost(frame, p, 400);
  // An undrawn window has few colours; the bound only asks for a real picture and does not tie the
  // test to its details.
  EXPECT_GT(DistinctColours(display, child), 50u) << "the editor is not drawn";

  // The medium size button of the small editor: on the run loop, the frame is asked to follow
  // and the host hears of the editor's size parameters.
  Click(display, child.window, 50, 220);
  RunHost(frame, p, 400);
  ASSERT_EQ(v.get_size(view, &rect), V3_OK);
  EXPECT_EQ(std::pair(rect.right - rect.left, rect.bottom - rect.top), std::pair(752, 428));
  // Fetched again, because the earlier state still has the size from before the click.
  child = ChildOf(display, parent);
  EXPECT_EQ(std::pair(child.width, child.height), std::pair(752, 428));
  if (withRunLoop) {
    ASSERT_FALSE(frame.Resizes().empty()) << "no resize_view after the size button";
    EXPECT_EQ(frame.Resizes().back(), std::pair(752, 428));
    // The size parameters exclude each other: choosing the medium one also has to switch the small
    // one off, and the host must hear of both.
    EXPECT_EQ(handler.edits[3], 0.0) << "SmallGUI";
    EXPECT_EQ(handler.edits[4], 1.0) << "MediumGUI";
    // Each edit that is begun has to be ended, or a host would go on treating the parameter as
    // held by the user.
    EXPECT_EQ(handler.begun.size(), handler.ended.size());
  }

  // Sizes the host offers: the largest editor size within them (the small one when none fits),
  // at the offer's corner.
  const struct {
    int offeredWidth, offeredHeight, width, height;
  } sizes[] = {{1040, 592, 1040, 592},  {464, 266, 464, 266},  {752, 428, 752, 428},
               {2000, 1000, 1040, 592}, {1039, 592, 752, 428}, {300, 200, 464, 266}};
  for (const auto& s : sizes) {
    // The rectangle holds edges, not sizes. The corner at 10, 20 is not the origin, so confusing
    // right with width would show.
    v3_view_rect offer{10, 20, 10 + s.offeredWidth, 20 + s.offeredHeight};
    ASSERT_EQ(v.check_size_constraint(view, &offer), V3_OK);
    EXPECT_EQ(offer.left, 10);
    EXPECT_EQ(offer.top, 20);
    EXPECT_EQ(std::pair(offer.right - offer.left, offer.bottom - offer.top),
              std::pair(s.width, s.height))
        << s.offeredWidth;
    // Given the offer as it stands, without the constraint applied, so the view has to choose the
    // fitting size by itself.
    v3_view_rect given{0, 0, s.offeredWidth, s.offeredHeight};
    ASSERT_EQ(v.on_size(view, &given), V3_OK);
    ASSERT_EQ(v.get_size(view, &rect), V3_OK);
    EXPECT_EQ(std::pair(rect.right - rect.left, rect.bottom - rect.top),
              std::pair(s.width, s.height))
        << s.offeredWidth;
    RunHost(frame, p, 100);
    child = ChildOf(display, parent);
    EXPECT_EQ(std::pair(child.width, child.height), std::pair(s.width, s.height));
    EXPECT_GT(DistinctColours(display, child), 50u);
  }

  // Detaching alone must clean up: the timer, the run loop reference and the window are checked
  // while the view object still exists. Only then are the view and the parent window released.
  ASSERT_EQ(v.removed(view), V3_OK);
  EXPECT_TRUE(frame.timers.empty()) << "a timer is left registered";
  EXPECT_EQ(frame.loopRefs, 0) << "the run loop is still held";
  EXPECT_EQ(ChildOf(display, parent).window, 0u) << "the editor's window is left";
  T<v3_funknown>(view)->unref(view);
  XDestroyWindow(display, parent);
}

// Runs the whole test twice, with the host's run loop and without; the last argument turns the
// flag into a readable test name.
INSTANTIATE_TEST_SUITE_P(Clocks, Vst3View, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& withRunLoop) {
                           return std::string(withRunLoop.param ? "HostRunLoop" : "OwnThread");
                         });

}  // namespace
