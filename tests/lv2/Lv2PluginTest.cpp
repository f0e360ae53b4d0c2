// The LV2 bundle driven through lilv as a host drives it: its Turtle states what the effect
// module registers, the instance's handle exposes the effect, audio passes untouched,
// time:Position events reach the effect as transport starts and stops, the "enabled" port
// bypasses, the settings' control ports set their parameters (and a restored state wins over
// them), the state extension saves and restores the effect's chunk, the UI's writer tells the
// host of settings changed in the effect, and run() makes no heap call.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "framework/plugin/AcfInterface.h"
#include "plugin/lv2/Lv2Instance.h"
#include "plugin/lv2/Lv2Uris.h"
#include "plugin/lv2/SettingPortWriter.h"
#include "tests/heap/HeapCalls.h"
#include "tests/host/HostHarness.h"
#include "tests/lv2/UridMap.h"

namespace {

constexpr double kRate = 44100.0;
// NaN is unequal to every value, itself included, so a position without a speed has to be
// recognised with std::isnan and not with a comparison.
const double kNoSpeed = std::numeric_limits<double>::quiet_NaN();

using Channel = std::vector<float>;

Channel Noise(int frames, uint32_t seed, float amplitude) {
  Channel c(static_cast<size_t>(frames));
  for (float& v : c) {
    // A linear congruential step: the unsigned arithmetic wraps modulo 2^32, which is well
    // defined. Read as a signed 32-bit number and divided by 2^31, the state lies between -1 and
    // 1, so a state of 1073741824 with amplitude 0.5 gives 0.25.
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
  }
  return c;
}

// A sine that turns into noise at `split`, so that an analysis restarted in between shows.
Channel SineThenNoise(int frames, int split, uint32_t seed) {
  // The whole length is filled with noise first and the sine then overwrites the first `split`
  // samples, so split must not exceed frames. At 44100 Hz, 0.11 radians per frame is a tone of
  // about 772 Hz.
  Channel c = Noise(frames, seed, 0.3f);
  for (int i = 0; i < split; ++i) c[static_cast<size_t>(i)] = 0.6f * std::sin(0.11f * i);
  return c;
}

// The bundle, loaded once per program.
struct Bundle {
  // Loading reports nothing back here. A bundle that did not load shows up later, when Plugin()
  // finds no plug-in for a URI and the tests check for null.
  Bundle() : world(lilv_world_new()) {
    LilvNode* uri = lilv_new_file_uri(world, nullptr, DUOSCOPE_LV2_BUNDLE);
    lilv_world_load_bundle(world, uri);
    lilv_node_free(uri);
  }
  ~Bundle() { lilv_world_free(world); }

  // The node is only the search key and is freed at once. The plug-in found belongs to the world,
  // so the caller must not free it and may use it only while the Bundle lives.
  const LilvPlugin* Plugin(const char* uri) const {
    LilvNode* node = lilv_new_uri(world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return plugin;
  }

  LilvWorld* world;
};

Bundle& TheBundle() {
  // Built on first use and kept until the program exits, so the plug-in pointers and nodes taken
  // from its world stay usable in all tests.
  static Bundle bundle;
  return bundle;
}

// The configuration the module registers for the bundle's plug-in of this URI, or nullptr.
const AcfComponentDescription* ComponentOf(const std::string& uri) {
  // The name is tested before the comparison because Lv2PluginUri may give null for a channel
  // count, and a std::string must not be compared with a null pointer. The result points into the
  // module's own list, which lives as long as the module.
  for (const AcfComponentDescription& c : host::TestModule().Components())
    if (const char* name = Lv2PluginUri(c.numInputs); name && uri == name) return &c;
  return nullptr;
}

// The URIs of the bundle's plug-ins: one per configuration the module registers.
std::vector<const char*> PluginUris() {
  std::vector<const char*> uris;
  for (const AcfComponentDescription& c : host::TestModule().Components())
    uris.push_back(Lv2PluginUri(c.numInputs));
  return uris;
}

// One transport event: at an absolute frame, a time:Position with this speed (kNoSpeed: a
// position without one), as a float or as a double.
struct Position {
  // Counted from the start of the stream; Forge turns it into an offset within the block.
  int frame;
  double speed;
  bool asDouble = false;
};

// One plug-in instance and its port buffers.
class Lv2Host {
 public:
  // Finds the plug-in, instantiates it, looks up its ports by symbol, connects the control ports
  // to members and activates it. The audio ports are left to Run, since their buffers change with
  // each block. A constructor cannot use gtest's ASSERT macros, so a failure is recorded with
  // EXPECT and leaves instance null: callers must check Ok() before anything else.
  Lv2Host(const char* uri, bool withMap) : plugin(TheBundle().Plugin(uri)) {
    EXPECT_NE(plugin, nullptr) << uri;
    if (!plugin) return;
    features[0] = {LV2_URID__map, &urids.map};
    features[1] = {LV2_URID__unmap, &urids.unmap};
    const LV2_Feature* list[] = {&features[0], &features[1], nullptr};
    const LV2_Feature* none[] = {nullptr};
    instance = lilv_plugin_instantiate(plugin, kRate, withMap ? list : none);
    EXPECT_NE(instance, nullptr) << uri;
    if (!instance) return;
    const AcfComponentDescription* component = ComponentOf(uri);
    EXPECT_NE(component, nullptr) << uri;
    // With no matching configuration the count is 0, so the loops over the main channels do
    // nothing.
    numMain = component ? component->numInputs : 0;
    // The port symbols depend on the channel count: a mono plug-in has "in" and "out", a stereo
    // one has "in_l", "in_r", "out_l" and "out_r". For mono the second entry is not used, as the
    // loop stops at numMain.
    const char* mainIn[2] = {numMain == 1 ? "in" : "in_l", "in_r"};
    const char* mainOut[2] = {numMain == 1 ? "out" : "out_l", "out_r"};
    for (int c = 0; c < numMain; ++c) {
      inPorts[c] = Index(mainIn[c]);
      outPorts[c] = Index(mainOut[c]);
    }
    sideChainPort = Index("sidechain");
    enabledPort = Index("enabled");
    controlPort = Index("control");
    latencyPort = Index("latency");
    for (size_t k = 0; k < analysis::kSettings.size(); ++k) {
      // The port is connected to the member for the instance's whole life, so a test moves a port
      // just by writing settings[k]. This relies on the object never changing its address, which
      // the deleted copy operations ensure.
      settingPorts[k] = Index(analysis::kSettings[k].symbol);
      lilv_instance_connect_port(instance, settingPorts[k], &settings[k]);
    }
    lv2_atom_forge_init(&forge, &urids.map);
    lilv_instance_connect_port(instance, enabledPort, &enabled);
    lilv_instance_connect_port(instance, latencyPort, &latency);
    // Without urid:map the port stays at null, since the types of events could not be told apart.
    // With it, the buffer is all zeros until the first ForgeEvents, which reads as an atom of size
    // 0 and type 0.
    lilv_instance_connect_port(instance, controlPort, withMap ? atoms.data() : nullptr);
    lilv_instance_activate(instance);
  }
  // Undoes the constructor in reverse: deactivate pairs with activate and has to come before the
  // instance is freed. If instantiation failed there is nothing to undo.
  ~Lv2Host() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  Lv2Host(const Lv2Host&) = delete;
  Lv2Host& operator=(const Lv2Host&) = delete;

  bool Ok() const { return instance != nullptr; }
  // The LV2 handle is itself the Lv2Instance, which gives the tests the effect interface and its
  // instance behind the bridge. Needs Ok().
  const Lv2Instance& Access() const {
    return *static_cast<const Lv2Instance*>(lilv_instance_get_handle(instance));
  }

  // Writes into buffer a sequence of the positions whose frame is in [begin, begin + n).
  void Forge(std::vector<uint64_t>& buffer, const std::vector<Position>& positions, int begin,
             int n) {
    // The buffers are vectors of uint64_t because atoms need 64-bit alignment. 512 elements give
    // the forge 4096 bytes, and Forge does not check whether the events fitted.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.data()),
                              buffer.size() * sizeof(buffer[0]));
    LV2_Atom_Forge_Frame sequence;
    // Unit 0 means that the event times are counted in audio frames.
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const Position& p : positions) {
      // The range is half open, so each position lands in exactly one block: with blocks of 512,
      // frame 512 is left out of the first block and becomes frame 0 of the second.
      if (p.frame < begin || p.frame >= begin + n) continue;
      // Event times are relative to the run. A position at frame 2660, in the block that begins at
      // 2560, is sent with time 100. The positions must be listed in ascending order, since they
      // are written as they come.
      lv2_atom_forge_frame_time(&forge, p.frame - begin);
      LV2_Atom_Forge_Frame object;
      lv2_atom_forge_object(&forge, &object, 0, urids.Map(LV2_TIME__Position));
      lv2_atom_forge_key(&forge, urids.Map(LV2_TIME__frame));
      lv2_atom_forge_long(&forge, p.frame);
      // For kNoSpeed the key is left out altogether, so the plug-in receives a position that holds
      // just a frame number.
      if (!std::isnan(p.speed)) {
        lv2_atom_forge_key(&forge, urids.Map(LV2_TIME__speed));
        if (p.asDouble)
          lv2_atom_forge_double(&forge, p.speed);
        else
          lv2_atom_forge_float(&forge, static_cast<float>(p.speed));
      }
      // Closes the object before the next event begins; otherwise that event would be counted as
      // part of this object. The sequence is popped last for the same reason.
      lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
  }

  // The control port's sequence for the next run: the positions in [begin, begin + n).
  void ForgeEvents(const std::vector<Position>& positions, int begin, int n) {
    Forge(atoms, positions, begin, n);
    // Connects the port again each time, because an earlier UseSequence may have pointed it at
    // another buffer.
    UseSequence(atoms);
  }
  void UseSequence(std::vector<uint64_t>& buffer) {
    // The port keeps this pointer, so the buffer must outlive the runs that read it and must not
    // be resized in between.
    lilv_instance_connect_port(instance, controlPort, buffer.data());
  }

  // Runs n frames; a null side-chain leaves that port unconnected.
  void Run(const float* const* in, float* const* out, const float* sideChain, int n) {
    // The audio pointers move on with every block, so these ports are connected anew before each
    // run. The const_cast is needed because LV2 connects input and output ports through the same
    // non-const pointer.
    for (int c = 0; c < numMain; ++c) {
      lilv_instance_connect_port(instance, inPorts[c], const_cast<float*>(in[c]));
      lilv_instance_connect_port(instance, outPorts[c], out[c]);
    }
    lilv_instance_connect_port(instance, sideChainPort, const_cast<float*>(sideChain));
    lilv_instance_run(instance, static_cast<uint32_t>(n));
  }

  const LilvPlugin* plugin;
  LilvInstance* instance = nullptr;
  UridMap urids;
  int numMain = 1;
  // The value of the "enabled" port: 1 lets the effect work, 0 bypasses it.
  float enabled = 1.0f;
  // Starts at a value the plug-in is not expected to write, so a latency port that run() leaves
  // alone fails the checks for 0.
  float latency = -1.0f;
  std::array<float, analysis::kNumSettings> settings{};  // the settings' port values
  std::array<uint32_t, analysis::kNumSettings> settingPorts{};

 private:
  // A missing port is recorded as a failure and gives 0. That is also a valid index, so the result
  // alone does not tell whether the symbol was found.
  uint32_t Index(const char* symbol) {
    LilvNode* node = lilv_new_string(TheBundle().world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
    lilv_node_free(node);
    EXPECT_NE(port, nullptr) << symbol;
    return port ? lilv_port_get_index(plugin, port) : 0;
  }

  // Members and not locals of the constructor, so that the feature structs and the map they point
  // to last as long as the instance that was given them.
  LV2_Feature features[2] = {};
  LV2_Atom_Forge forge{};
  std::vector<uint64_t> atoms = std::vector<uint64_t>(512);
  uint32_t inPorts[2] = {};
  uint32_t outPorts[2] = {};
  uint32_t sideChainPort = 0, enabledPort = 0, controlPort = 0, latencyPort = 0;
};

// Everything the effect's display holds: each curve's name and points.
struct Display {
  std::vector<std::string> names;
  std::vector<std::vector<double>> points;
  // Compares names and every coordinate for exact equality, without tolerance. Two displays are
  // equal only when both effects computed the very same numbers, and a NaN in either makes them
  // differ.
  bool operator==(const Display&) const = default;
};

// Reads all curves through the effect's display extension. Each curve takes two calls: the first,
// with null arrays and room for 0 points, only yields the number of points; the second fills
// arrays of that size. Nothing may render in between, or the count could be out of date.
Display ReadDisplay(const AcfEffectInterface* fx, AcfInstance* instance) {
  Display d;
  const auto* display =
      static_cast<const AcfDisplayExtension*>(fx->getExtension(ACF_EXTENSION_DISPLAY));
  EXPECT_NE(display, nullptr);
  if (!display) return d;
  int32_t w = 0, h = 0, curves = 0;
  EXPECT_EQ(display->getDisplaySize(instance, &w, &h, &curves), ACF_OK);
  for (int32_t i = 0; i < curves; ++i) {
    AcfCurveInfo info{};
    EXPECT_EQ(display->getDisplayCurve(instance, i, &info, nullptr, nullptr, 0), ACF_OK);
    std::vector<double> xs(static_cast<size_t>(info.numPoints));
    std::vector<double> ys(xs.size());
    display->getDisplayCurve(instance, i, &info, xs.data(), ys.data(), info.numPoints);
    d.names.emplace_back(info.name);
    // One vector holds a curve as all x values followed by all y values, so a curve of 100 points
    // gives 200 numbers.
    xs.insert(xs.end(), ys.begin(), ys.end());
    d.points.push_back(std::move(xs));
  }
  return d;
}

// Two displays without points would compare equal and prove nothing, so the transport test asks
// this of its baseline first.
bool HasPoints(const Display& d) {
  for (const auto& p : d.points)
    if (!p.empty()) return true;
  return false;
}

// The test signal of the transport and bypass cases.
struct Stream {
  static constexpr int kBlock = 512;
  static constexpr int kBlocks = 64;
  // 64 blocks of 512 are 32768 frames. The signal changes from sine to noise halfway, at frame
  // 16384, which is the first frame of block 32.
  static constexpr int kFrames = kBlock * kBlocks;

  explicit Stream(int numMain) {
    // Each channel has its own seed, 11 and 12 for stereo, so the noise halves differ and mixed-up
    // channels would show.
    for (int c = 0; c < numMain; ++c)
      main.push_back(SineThenNoise(kFrames, kFrames / 2, 11u + static_cast<uint32_t>(c)));
    sideChain = Noise(kFrames, 7u, 0.2f);
  }
  std::vector<Channel> main;
  Channel sideChain;
};

// Plays the stream through the LV2 instance, with the positions on its control port and the
// "enabled" port at 0 in the blocks listed; the output must equal the input throughout.
Display PlayLv2(const char* uri, const std::vector<Position>& positions,
                const std::vector<int>& bypassedBlocks = {}) {
  // The urid:map feature is needed here, because the positions travel as atoms.
  Lv2Host host(uri, true);
  if (!host.Ok()) return {};
  Stream stream(host.numMain);
  std::vector<Channel> out(stream.main.size(), Channel(Stream::kFrames, 0.0f));
  for (int b = 0; b < Stream::kBlocks; ++b) {
    const int begin = b * Stream::kBlock;
    const float* in[2] = {};
    float* outs[2] = {};
    for (size_t c = 0; c < stream.main.size(); ++c) {
      in[c] = stream.main[c].data() + begin;
      outs[c] = out[c].data() + begin;
    }
    // The port is set afresh for every block, so a bypass lasts exactly for the blocks listed.
    host.enabled = 1.0f;
    for (int bypassed : bypassedBlocks)
      if (bypassed == b) host.enabled = 0.0f;
    host.ForgeEvents(positions, begin, Stream::kBlock);
    host.Run(in, outs, stream.sideChain.data() + begin, Stream::kBlock);
    EXPECT_EQ(host.latency, 0.0f);
  }
  // Compares samples exactly: an effect that only analyses must not change even the last bit of
  // the audio, bypassed or not.
  for (size_t c = 0; c < stream.main.size(); ++c) EXPECT_EQ(out[c], stream.main[c]) << c;
  return ReadDisplay(host.Access().effect, host.Access().instance);
}

// A change of the transport state the effect must see, at an absolute frame.
struct Change {
  int frame;
  bool playing;
};

// Plays the same stream into a second instance made directly through the component interface
// of the LV2 instance's effect: playing until the first change, the block cut at each change,
// and the bypass parameter set at the listed blocks.
Display PlayReference(const char* uri, const std::vector<Change>& changes,
                      const std::vector<int>& bypassedBlocks = {}) {
  // This host is never run. It supplies the effect interface and the channel count, and it has to
  // live until the end of the function because fx comes from it.
  Lv2Host host(uri, true);
  if (!host.Ok()) return {};
  const AcfEffectInterface* fx = host.Access().effect;
  // A separate instance, so that nothing the bridge did to its own one can influence the
  // reference. It is owned here and destroyed at the end.
  AcfInstance* instance = fx->create();
  fx->setSampleRate(instance, kRate);
  Stream stream(host.numMain);
  std::vector<Channel> out(stream.main.size(), Channel(Stream::kFrames, 0.0f));
  bool playing = true;
  bool bypassed = false;
  size_t next = 0;
  for (int b = 0; b < Stream::kBlocks; ++b) {
    bool bypass = false;
    for (int listed : bypassedBlocks)
      if (listed == b) bypass = true;
    // The parameter is set only when the bypass state differs from the previous block, and before
    // that block renders. For the blocks 10, 11, 12 and 40 this makes four calls: on at 10, off at
    // 13, on at 40, off at 41.
    if (bypass != bypassed)
      fx->setParameterNormalized(instance, ACF_MASTER_BYPASS_ID, bypass ? 1.0 : 0.0);
    bypassed = bypass;
    int begin = b * Stream::kBlock;
    const int end = begin + Stream::kBlock;
    // Renders the block in slices that end at each change, so the transport state is constant
    // within a slice. With changes at frames 4658 and 4908, block 9 (4608 to 5120) becomes slices
    // of 50, 250 and 212 frames. The changes must be sorted by frame, since `next` only moves
    // forward.
    while (begin < end) {
      const int stop =
          next < changes.size() && changes[next].frame < end ? changes[next].frame : end;
      // A change at the block's first frame gives an empty slice: nothing is rendered and only the
      // state switches. A change exactly at `end` is not taken here but by the next block, in this
      // way.
      if (stop > begin) {
        const float* in[2] = {};
        float* outs[2] = {};
        for (size_t c = 0; c < stream.main.size(); ++c) {
          in[c] = stream.main[c].data() + begin;
          outs[c] = out[c].data() + begin;
        }
        const AcfRenderContext context =
            AcfMakeRenderContext(in, host.numMain, stream.sideChain.data() + begin, outs,
                                 host.numMain, stop - begin, playing ? 1 : 0);
        fx->render(instance, &context);
      }
      begin = stop;
      // stop lies before end only when a change caused it, so just then the change is consumed and
      // its state applies to the next slice.
      if (stop < end) playing = changes[next++].playing;
    }
  }
  // The display belongs to the instance and must be copied out before the instance is destroyed.
  Display display = ReadDisplay(fx, instance);
  fx->destroy(instance);
  return display;
}

// A node of the bundle's world, freed with this object.
class Node {
 public:
  explicit Node(const char* uri) : node(lilv_new_uri(TheBundle().world, uri)) {}
  ~Node() { lilv_node_free(node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Lets a Node be passed straight to lilv functions. Ownership stays here, so a pointer obtained
  // this way must not be freed or kept longer than the Node.
  operator const LilvNode*() const { return node; }

 private:
  LilvNode* node;
};

// The integer value of a property of the plug-in, or -1 when the Turtle states none.
int IntOf(const LilvPlugin* plugin, const char* property) {
  LilvNode* value =
      lilv_world_get(TheBundle().world, lilv_plugin_get_uri(plugin), Node(property), nullptr);
  // A missing property and one that is not an integer both give -1. The expected values are
  // doubled version numbers of 0 or more, so -1 cannot match one by accident.
  const int result = lilv_node_is_int(value) ? lilv_node_as_int(value) : -1;
  lilv_node_free(value);
  return result;
}

TEST(Lv2Turtle, StatesOnePluginPerRegisteredConfiguration) {
  const LilvPlugins* plugins = lilv_world_get_all_plugins(TheBundle().world);
  const auto& components = host::TestModule().Components();
  ASSERT_FALSE(components.empty());
  // The equal count together with the lookups below works in both directions: no registered
  // configuration lacks its plug-in, and the bundle has no plug-in beyond them.
  EXPECT_EQ(lilv_plugins_size(plugins), components.size());
  for (const AcfComponentDescription& c : components) {
    const char* uri = Lv2PluginUri(c.numInputs);
    ASSERT_NE(uri, nullptr) << c.numInputs << " main channels";
    EXPECT_NE(TheBundle().Plugin(uri), nullptr) << uri;
  }
}

// Ports in index order: the main inputs, the side-chain inputs, the outputs, then the controls
// the bridge connects by index, the settings last in the table's order.
TEST(Lv2Turtle, PortsCarryTheChannelsOfEachConfiguration) {
  const Node audio(LV2_CORE__AudioPort), input(LV2_CORE__InputPort), output(LV2_CORE__OutputPort),
      sideChain(LV2_CORE_PREFIX "isSideChain");
  for (const AcfComponentDescription& c : host::TestModule().Components()) {
    const char* uri = Lv2PluginUri(c.numInputs);
    SCOPED_TRACE(uri);
    const LilvPlugin* plugin = TheBundle().Plugin(uri);
    ASSERT_NE(plugin, nullptr);
    // Builds the full port list as text. A configuration with 2 main inputs, 1 side-chain input
    // and 2 outputs expects "main input" twice, "side-chain", "output" twice, the three control
    // symbols and then the setting symbols. Comparing whole lists checks the number, kind and
    // order of the ports at once.
    std::vector<std::string> expected(static_cast<size_t>(c.numInputs), "main input");
    expected.insert(expected.end(), static_cast<size_t>(c.numSideChainInputs), "side-chain");
    expected.insert(expected.end(), static_cast<size_t>(c.numOutputs), "output");
    expected.insert(expected.end(), {"enabled", "control", "latency"});
    for (const analysis::SettingInfo& setting : analysis::kSettings)
      expected.emplace_back(setting.symbol);
    std::vector<std::string> ports;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      // Audio ports are described by their role and all others by their symbol, so renaming an
      // audio port does not matter to this test, while renaming a control port does.
      if (!lilv_port_is_a(plugin, port, audio))
        ports.push_back(lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
      else if (lilv_port_is_a(plugin, port, output))
        ports.push_back("output");
      else if (lilv_port_is_a(plugin, port, input))
        ports.push_back(lilv_port_has_property(plugin, port, sideChain) ? "side-chain"
                                                                        : "main input");
      else
        ports.push_back("audio of no direction");
    }
    EXPECT_EQ(ports, expected);
  }
}

// The host parameter ID of a setting: its parameter index + 1.
std::string SettingId(const analysis::SettingInfo& setting) {
  // Other tests write these IDs out: "6" is the first setting and "8" the third, so a changed
  // paramIdx affects those literals too.
  return std::to_string(setting.paramIdx + 1);
}

// Each setting's port is an integer enumeration of its values, named and labelled as the
// settings table and the module's parameter say.
TEST(Lv2Turtle, SettingPortsStateTheSettingsTableAndTheModulesParameters) {
  const Node control(LV2_CORE__ControlPort), input(LV2_CORE__InputPort), integer(LV2_CORE__integer),
      enumeration(LV2_CORE__enumeration);
  for (const char* uri : PluginUris()) {
    SCOPED_TRACE(uri);
    Lv2Host host(uri, true);
    ASSERT_TRUE(host.Ok());
    const LilvPlugin* plugin = host.plugin;
    const AcfEffectInterface* fx = host.Access().effect;
    AcfInstance* instance = host.Access().instance;
    for (size_t k = 0; k < analysis::kSettings.size(); ++k) {
      const analysis::SettingInfo& setting = analysis::kSettings[k];
      SCOPED_TRACE(setting.symbol);
      // The setting ports follow directly after the latency port, in the table's order: setting k
      // is at the latency index + 1 + k. The same index is compared below with the one the bridge
      // computes from firstSettingPort.
      const LilvPort* port = lilv_plugin_get_port_by_index(
          plugin, lilv_plugin_get_latency_port_index(plugin) + 1 + static_cast<uint32_t>(k));
      ASSERT_NE(port, nullptr);
      EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), setting.symbol);
      EXPECT_EQ(lilv_port_get_index(plugin, port), host.Access().firstSettingPort + k);
      LilvNode* name = lilv_port_get_name(plugin, port);
      EXPECT_STREQ(lilv_node_as_string(name), setting.name);
      lilv_node_free(name);
      EXPECT_TRUE(lilv_port_is_a(plugin, port, control));
      EXPECT_TRUE(lilv_port_is_a(plugin, port, input));
      EXPECT_TRUE(lilv_port_has_property(plugin, port, integer));
      EXPECT_TRUE(lilv_port_has_property(plugin, port, enumeration));
      LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
      lilv_port_get_range(plugin, port, &def, &min, &max);
      ASSERT_TRUE(def && min && max);
      EXPECT_EQ(lilv_node_as_float(def), 0.0f);
      EXPECT_EQ(lilv_node_as_float(min), 0.0f);
      EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(setting.numValues - 1));
      lilv_node_free(def);
      lilv_node_free(min);
      lilv_node_free(max);

      // An empty string marks a value that has no label yet. As the number of scale points equals
      // numValues, and each point must be in range and hit an empty entry, every value ends up
      // with exactly one label.
      std::vector<std::string> labels(static_cast<size_t>(setting.numValues));
      LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
      ASSERT_NE(points, nullptr);
      EXPECT_EQ(lilv_scale_points_size(points), labels.size());
      LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
        const int v = static_cast<int>(value);
        // The cast cuts off fractions, so converting back exposes a scale point that is not whole:
        // 1.5 becomes 1, and 1 is not equal to 1.5.
        ASSERT_EQ(static_cast<float>(v), value);
        ASSERT_TRUE(v >= 0 && v < setting.numValues) << v;
        EXPECT_TRUE(labels[static_cast<size_t>(v)].empty()) << "value " << v << " twice";
        labels[static_cast<size_t>(v)] = lilv_node_as_string(lilv_scale_point_get_label(point));
      }
      lilv_scale_points_free(points);

      // The module's parameter: the same name, values and texts.
      const std::string id = SettingId(setting);
      bool found = false;
      for (int32_t i = 0; i < fx->getParameterCount(instance); ++i) {
        AcfParameterInfo info{};
        ASSERT_EQ(fx->getParameterInfo(instance, i, &info), ACF_OK);
        if (id != info.id) continue;
        found = true;
        EXPECT_STREQ(info.name, setting.name);
        EXPECT_EQ(info.defaultValue, 0.0);
        EXPECT_EQ(info.minValue, 0.0);
        EXPECT_EQ(info.maxValue, setting.numValues - 1.0);
        EXPECT_TRUE(info.automatable);
      }
      EXPECT_TRUE(found) << "no host parameter " << id;
      // The parameter info above uses the plain range from 0 to numValues - 1, but texts are asked
      // for by normalised value. With 4 values, value 2 is asked for as 2/3. Port label, parameter
      // text and table text must all agree.
      for (int v = 0; v < setting.numValues; ++v) {
        char text[64] = {};
        ASSERT_EQ(fx->getParameterText(instance, id.c_str(),
                                       static_cast<double>(v) / (setting.numValues - 1), text,
                                       sizeof(text)),
                  ACF_OK);
        EXPECT_EQ(labels[static_cast<size_t>(v)], text) << "value " << v;
        EXPECT_STREQ(text, setting.texts[static_cast<size_t>(v)]);
      }
    }
  }
}

TEST(Lv2Turtle, StatesTheModulesLatencyNamesAndVersion) {
  const AcfPluginDescription& module = host::TestModule().Plugin();
  // The LV2 version encodes major.minor.patch as minor = 2 * (100 * major + minor) and
  // micro = 2 * patch.
  const int major = static_cast<int>(module.version >> 16);
  // The version packs the patch into the low 8 bits, the minor number into the next 8 and the
  // major number above them. 0x010203 is 1.2.3, for which the Turtle must state minorVersion 2 *
  // (100 * 1 + 2) = 204 and microVersion 2 * 3 = 6.
  const int minor = static_cast<int>((module.version >> 8) & 0xff);
  const int patch = static_cast<int>(module.version & 0xff);
  for (const char* uri : PluginUris()) {
    SCOPED_TRACE(uri);
    const LilvPlugin* plugin = TheBundle().Plugin(uri);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(lilv_plugin_has_latency(plugin));
    const LilvPort* latency =
        lilv_plugin_get_port_by_index(plugin, lilv_plugin_get_latency_port_index(plugin));
    LilvNode *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, latency, nullptr, &min, &max);
    ASSERT_TRUE(min && max);
    EXPECT_EQ(lilv_node_as_int(min), module.latency);
    EXPECT_EQ(lilv_node_as_int(max), module.latency);
    lilv_node_free(min);
    lilv_node_free(max);

    LilvNode* name = lilv_plugin_get_name(plugin);
    ASSERT_NE(name, nullptr);
    // rfind with position 0 finds a match only at the very start, so this is a prefix test: a
    // plug-in's name may add something after the effect's name.
    EXPECT_EQ(std::string(lilv_node_as_string(name)).rfind(module.effectName, 0), 0u)
        << lilv_node_as_string(name);
    lilv_node_free(name);
    LilvNode* maker = lilv_plugin_get_author_name(plugin);
    ASSERT_NE(maker, nullptr);
    EXPECT_STREQ(lilv_node_as_string(maker), module.manufacturerName);
    lilv_node_free(maker);

    EXPECT_EQ(IntOf(plugin, LV2_CORE__minorVersion), 2 * (100 * major + minor));
    EXPECT_EQ(IntOf(plugin, LV2_CORE__microVersion), 2 * patch);
  }
}

// The transport reaches the effect through time:Position events; no MIDI, no instrument.
TEST(Lv2Turtle, StatesTheModulesTransportMidiAndKind) {
  const AcfPluginDescription& module = host::TestModule().Plugin();
  const Node position(LV2_TIME__Position), midi(LV2_MIDI__MidiEvent), input(LV2_CORE__InputPort),
      instrument(LV2_CORE__InstrumentPlugin), type(LILV_NS_RDF "type");
  for (const char* uri : PluginUris()) {
    SCOPED_TRACE(uri);
    const LilvPlugin* plugin = TheBundle().Plugin(uri);
    ASSERT_NE(plugin, nullptr);
    // Collected over all input ports, because it does not matter here which port takes the events,
    // only whether one does. The flags are compared both ways, so an event type stated without the
    // module wanting it fails as well.
    bool transport = false, midiIn = false;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      if (!lilv_port_is_a(plugin, port, input)) continue;
      transport = transport || lilv_port_supports_event(plugin, port, position);
      midiIn = midiIn || lilv_port_supports_event(plugin, port, midi);
    }
    EXPECT_EQ(transport, module.needsTransport != 0);
    EXPECT_EQ(midiIn, module.wantsMidi != 0);
    EXPECT_EQ(lilv_world_ask(TheBundle().world, lilv_plugin_get_uri(plugin), type, instrument),
              module.isInstrument != 0);
  }
}

TEST(Lv2Plugin, HandleHoldsTheEffectOfItsConfiguration) {
  for (const AcfComponentDescription& c : host::TestModule().Components()) {
    // Made without urid:map on purpose: the instance must hold a working effect without that
    // feature too.
    Lv2Host host(Lv2PluginUri(c.numInputs), false);
    ASSERT_TRUE(host.Ok());
    ASSERT_NE(host.Access().effect, nullptr);
    EXPECT_EQ(host.Access().effect->pluginId, c.pluginId);
    EXPECT_NE(host.Access().instance, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(host.Access().effect->getChunkSize(host.Access().instance, host::ChunkId(), &size),
              ACF_OK);
    // Five doubles (40 bytes), a header of 12 bytes and four doubles for the settings (32 bytes)
    // make 84. SavedSettings depends on the same layout.
    EXPECT_EQ(size, 84u);
  }
}

struct PassCase {
  const char* name;
  int block;
  bool withMap;
  bool sideChain;  // false: the port is left unconnected
  bool inPlace;    // the outputs are the input buffers
  bool enabled;
};

TEST(Lv2Plugin, MainInputPassesUntouched) {
  // The block sizes also cover uneven ends. 6000 frames in blocks of 7 are 857 full blocks and one
  // of a single frame; in blocks of 256 they end with one of 112 frames; 1500 divides them evenly.
  const PassCase cases[] = {
      {"one frame at a time", 1, false, true, false, true},
      {"odd blocks without urid:map", 7, false, false, false, true},
      {"blocks longer than the effect's slice", 1500, true, true, false, true},
      {"side-chain not connected", 256, true, false, false, true},
      {"in place", 300, true, true, true, true},
      {"in place, bypassed", 300, true, true, true, false},
      {"bypassed", 64, false, true, false, false},
  };
  constexpr int kFrames = 6000;
  for (const char* uri : PluginUris()) {
    for (const PassCase& c : cases) {
      SCOPED_TRACE(std::string(uri) + ": " + c.name);
      Lv2Host host(uri, c.withMap);
      ASSERT_TRUE(host.Ok());
      host.enabled = c.enabled ? 1.0f : 0.0f;
      std::vector<Channel> in, out;
      for (int ch = 0; ch < host.numMain; ++ch) {
        in.push_back(SineThenNoise(kFrames, kFrames / 3, 3u + static_cast<uint32_t>(ch)));
        // In place, the output buffer starts as a copy of the input. Otherwise it holds 99, far
        // outside the signal's range of about -0.6 to 0.6, so a sample that is never written is
        // noticed.
        out.push_back(c.inPlace ? in.back() : Channel(kFrames, 99.0f));
      }
      const Channel sideChain = Noise(kFrames, 5u, 0.4f);
      for (int begin = 0; begin < kFrames; begin += c.block) {
        const int n = std::min(c.block, kFrames - begin);
        const float* ins[2] = {};
        float* outs[2] = {};
        for (int ch = 0; ch < host.numMain; ++ch) {
          outs[ch] = out[static_cast<size_t>(ch)].data() + begin;
          // In place, input and output are the same pointer into `out`. The vector `in` is left
          // untouched and serves as the expected result after the loop.
          ins[ch] = c.inPlace ? outs[ch] : in[static_cast<size_t>(ch)].data() + begin;
        }
        // A sequence without events, so a host with the map feature still gets a well-formed
        // buffer on its control port.
        if (c.withMap) host.ForgeEvents({}, begin, n);
        host.Run(ins, outs, c.sideChain ? sideChain.data() + begin : nullptr, n);
        ASSERT_EQ(host.latency, 0.0f);
      }
      for (int ch = 0; ch < host.numMain; ++ch)
        EXPECT_EQ(out[static_cast<size_t>(ch)], in[static_cast<size_t>(ch)]) << "channel " << ch;
    }
  }
}

struct TransportCase {
  const char* name;
  std::vector<Position> positions;  // sent on the control port
  std::vector<Change> changes;      // what the effect must see
};

TEST(Lv2Plugin, TransportPositionsReachTheEffectAtTheirFrames) {
  constexpr int kBlock = Stream::kBlock;
  // A speed of 0 means stopped and any other speed means playing, even 0.5 or -1, so going from
  // one such speed to another must not count as a start. When a stop and a start share a frame,
  // the effect would never see the stop; the expectation is therefore that one frame is rendered
  // as stopped: both events at frame 6184 give a stop at 6184 and a start at 6185.
  const TransportCase cases[] = {
      {"no position: playing throughout", {}, {}},
      {"stopped from the start, started inside a block",
       {{0, 0.0}, {5 * kBlock + 100, 1.0}},
       {{0, false}, {5 * kBlock + 100, true}}},
      {"stop and start inside one block",
       {{9 * kBlock + 50, 0.0}, {9 * kBlock + 300, 1.0}},
       {{9 * kBlock + 50, false}, {9 * kBlock + 300, true}}},
      {"stopped over blocks, started at a block's first frame",
       {{3 * kBlock + 7, 0.0}, {20 * kBlock, 1.0}},
       {{3 * kBlock + 7, false}, {20 * kBlock, true}}},
      {"stop and start at one frame: one stopped frame first",
       {{12 * kBlock + 40, 0.0}, {12 * kBlock + 40, 1.0}},
       {{12 * kBlock + 40, false}, {12 * kBlock + 41, true}}},
      {"speed as a double",
       {{0, 0.0, true}, {kBlock + 1, 2.0, true}},
       {{0, false}, {kBlock + 1, true}}},
      {"speed changes while playing are no start",
       {{kBlock, 1.0}, {4 * kBlock + 3, 0.5}, {8 * kBlock, -1.0}, {10 * kBlock, 1.0}},
       {}},
      {"a position without speed changes nothing",
       {{0, 0.0}, {6 * kBlock, kNoSpeed}, {7 * kBlock + 9, 1.0}},
       {{0, false}, {7 * kBlock + 9, true}}},
      {"repeated stops, one start",
       {{kBlock, 0.0}, {2 * kBlock, 0.0}, {2 * kBlock + 5, 0.0}, {30 * kBlock + 1, 1.0}},
       {{kBlock, false}, {30 * kBlock + 1, true}}},
  };
  for (const char* uri : PluginUris()) {
    // The display of a run without any transport change. It must have points and must differ from
    // the runs with changes, as otherwise the comparisons below could not fail.
    const Display unchanged = PlayReference(uri, {});
    ASSERT_TRUE(HasPoints(unchanged));
    for (const TransportCase& c : cases) {
      SCOPED_TRACE(std::string(uri) + ": " + c.name);
      const Display expected = PlayReference(uri, c.changes);
      EXPECT_TRUE(PlayLv2(uri, c.positions) == expected);
      // A start restarts the analysis, and that shows: the comparison above can tell.
      if (!c.changes.empty()) {
        EXPECT_FALSE(expected == unchanged);
      }
    }
  }
}

TEST(Lv2Plugin, EnabledPortBypassesTheEffect) {
  // No bypass, a bypass from the very start, one in the middle that ends and comes back for a
  // single block, and one in the last block only. The last case shows that a bypass takes effect
  // within its own block.
  const std::vector<int> cases[] = {{}, {0, 1, 2, 3}, {10, 11, 12, 40}, {63}};
  for (const char* uri : PluginUris()) {
    const Display never = PlayReference(uri, {});
    for (const std::vector<int>& bypassed : cases) {
      SCOPED_TRACE(std::string(uri) + ": " + std::to_string(bypassed.size()) + " blocks");
      const Display expected = PlayReference(uri, {}, bypassed);
      EXPECT_TRUE(PlayLv2(uri, {}, bypassed) == expected);
      // With blocks bypassed the display must differ from that of a run without bypass. If it did
      // not, the equality above would also hold for a port that is ignored.
      if (!bypassed.empty()) {
        EXPECT_FALSE(expected == never);
      }
    }
  }
}

std::vector<uint8_t> Chunk(std::initializer_list<double> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(double));
  // The doubles are copied byte for byte in the machine's own order.
  std::memcpy(bytes.data(), std::data(values), bytes.size());
  return bytes;
}

// A whole state: the five values, then the settings' extension ("DSET", version 1, four values).
std::vector<uint8_t> State(std::initializer_list<double> values,
                           std::initializer_list<double> settings) {
  std::vector<uint8_t> bytes = Chunk(values);
  // Four letters as a tag, then the version 1 and the count 4 as little-endian 32-bit numbers. The
  // count must agree with the number of settings a caller passes, which is not checked here.
  const uint8_t header[12] = {'D', 'S', 'E', 'T', 1, 0, 0, 0, 4, 0, 0, 0};
  bytes.insert(bytes.end(), header, header + 12);
  const std::vector<uint8_t> tail = Chunk(settings);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

std::vector<uint8_t> SavedChunk(const Lv2Instance& access) {
  // The size is asked for first, so the buffer always fits the state the instance has at that
  // moment.
  uint32_t size = 0;
  EXPECT_EQ(access.effect->getChunkSize(access.instance, host::ChunkId(), &size), ACF_OK);
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(access.effect->getChunk(access.instance, host::ChunkId(), bytes.data(), size), ACF_OK);
  return bytes;
}

// The host's value of the input control port of this symbol, or nullptr.
float* PortOf(Lv2Host& host, const char* symbol) {
  // Gives a pointer into the host object, so writing through it moves the port. The latency and
  // control ports are not found here: neither is an input control value that a state should keep.
  if (std::strcmp(symbol, "enabled") == 0) return &host.enabled;
  for (size_t k = 0; k < analysis::kSettings.size(); ++k)
    if (std::strcmp(symbol, analysis::kSettings[k].symbol) == 0) return &host.settings[k];
  return nullptr;
}

// The callback through which lilv reads port values while it makes a state. The pointer it returns
// leads to a member of the host object and so stays valid after the return. Null means there is no
// value for this symbol.
const void* PortValue(const char* symbol, void* userData, uint32_t* size, uint32_t* type) {
  auto* host = static_cast<Lv2Host*>(userData);
  float* port = PortOf(*host, symbol);
  if (!port) return nullptr;
  *size = sizeof(float);
  *type = host->urids.Map(LV2_ATOM__Float);
  return port;
}

void SetPortValue(const char* symbol, void* userData, const void* value, uint32_t size,
                  uint32_t type) {
  auto* host = static_cast<Lv2Host*>(userData);
  float* port = PortOf(*host, symbol);
  // Unknown symbols and values of another type or size are ignored, so the port keeps what it had.
  // The value comes as untyped bytes and is therefore copied with memcpy.
  if (port && size == sizeof(float) && type == host->urids.Map(LV2_ATOM__Float))
    std::memcpy(port, value, sizeof(float));
}

TEST(Lv2Plugin, StateSavesAndRestoresTheEffectChunk) {
  // Both states differ from the one a fresh instance has, in the five values and, for the first,
  // in the settings too. A restore that does nothing could therefore not pass.
  const std::vector<uint8_t> chunks[] = {State({0, 1, 0, 1, 0}, {1, 4, 1, 2}),
                                         State({0.25, 0.5, 0, 0, 0}, {0, 0, 0, 0})};
  LilvWorld* world = TheBundle().world;
  for (const char* uri : PluginUris()) {
    for (const std::vector<uint8_t>& chunk : chunks) {
      SCOPED_TRACE(uri);
      Lv2Host saved(uri, true);
      ASSERT_TRUE(saved.Ok());
      ASSERT_EQ(saved.Access().effect->setChunk(saved.Access().instance, host::ChunkId(),
                                                chunk.data(), static_cast<uint32_t>(chunk.size())),
                ACF_OK);
      const std::vector<uint8_t> bytes = SavedChunk(saved.Access());
      // Checks the effect's own round trip before lilv is involved, so a failure further down
      // points to the state extension and not to the chunk itself.
      ASSERT_EQ(bytes, chunk);

      // The host's features are the ones the instance was made with.
      const LV2_Feature map{LV2_URID__map, &saved.urids.map};
      const LV2_Feature* features[] = {&map, nullptr};
      LilvState* state = lilv_state_new_from_instance(
          saved.plugin, saved.instance, &saved.urids.map, nullptr, nullptr, nullptr, nullptr,
          PortValue, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
      ASSERT_NE(state, nullptr);

      // Restored directly, and through the state's text, into fresh instances.
      Lv2Host direct(uri, true);
      ASSERT_TRUE(direct.Ok());
      // Pins the state of a fresh instance, so the equality after the restore can only come from
      // the restore.
      ASSERT_EQ(SavedChunk(direct.Access()), State({0, 0, 1, 0, 0}, {0, 0, 0, 0}));
      lilv_state_restore(state, direct.instance, SetPortValue, &direct, 0, nullptr);
      EXPECT_EQ(SavedChunk(direct.Access()), chunk);

      // Goes through the state's text form, as when a host writes a preset to disk. URIDs are just
      // numbers of one map, so the text holds URIs instead, which is why unmap is needed here and
      // a map again for parsing.
      char* text = lilv_state_to_string(world, &saved.urids.map, &saved.urids.unmap, state,
                                        "urn:duoscope:test-state", nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_NE(std::string(text).find(DUOSCOPE_LV2_STATE_CHUNK_URI), std::string::npos) << text;
      Lv2Host fromText(uri, true);
      ASSERT_TRUE(fromText.Ok());
      LilvState* parsed = lilv_state_new_from_string(world, &fromText.urids.map, text);
      ASSERT_NE(parsed, nullptr);
      // Set to 0 beforehand, so the 1 expected after the restore must have come from the port
      // value in the state; `saved` had its port at 1.
      fromText.enabled = 0.0f;
      lilv_state_restore(parsed, fromText.instance, SetPortValue, &fromText, 0, nullptr);
      EXPECT_EQ(SavedChunk(fromText.Access()), chunk);
      EXPECT_EQ(fromText.enabled, 1.0f);
      // The caller owns both states and the text: states are released with lilv_state_free, the
      // string with lilv_free.
      lilv_state_free(parsed);
      lilv_free(text);
      lilv_state_free(state);
    }
  }
}

using Settings = std::array<double, analysis::kNumSettings>;

// The settings' values in the extension of the instance's saved state (after the five values,
// "DSET", version 1, count 4); NaN throughout when it has none.
Settings SavedSettings(const Lv2Instance& access) {
  Settings values;
  // NaN is not equal even to itself, so a state without the extension fails any comparison with
  // expected settings and cannot pass for zeros.
  values.fill(std::numeric_limits<double>::quiet_NaN());
  const std::vector<uint8_t> bytes = SavedChunk(access);
  const uint8_t header[12] = {'D', 'S', 'E', 'T', 1, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(bytes.size(), 40u + 12u + 32u);
  // EXPECT only records a wrong size, so this return is what keeps the copy below within the
  // buffer. The header is at byte 40, after the five doubles, and the settings begin at 40 + 12 =
  // 52.
  if (bytes.size() != 84u || std::memcmp(bytes.data() + 40, header, 12) != 0) return values;
  std::memcpy(values.data(), bytes.data() + 52, 32);
  return values;
}

// The effect's normalised value of each setting's host parameter, in its own range.
Settings ParameterValues(const Lv2Instance& access) {
  Settings values{};
  for (size_t k = 0; k < values.size(); ++k) {
    // Starts at -1, outside the normalised range, so a call that writes nothing gives a negative
    // result.
    double v = -1.0;
    EXPECT_EQ(access.effect->getParameterNormalized(access.instance,
                                                    SettingId(analysis::kSettings[k]).c_str(), &v),
              ACF_OK);
    // Scales from 0..1 to the setting's own range: with 4 values, 2/3 becomes 2/3 * 3 = 2. The
    // result can then be compared directly with the settings read from the chunk.
    values[k] = v * (analysis::kSettings[k].numValues - 1);
  }
  return values;
}

// A block of silence through the instance.
void RunQuiet(Lv2Host& host, int frames = 256) {
  // Port values take effect in run(), so tests call this after moving a port to let the effect see
  // it. Both inputs may share one buffer because they are only read, while each output has its
  // own.
  const Channel silence(static_cast<size_t>(frames), 0.0f);
  Channel out0(silence.size()), out1(silence.size());
  const float* in[2] = {silence.data(), silence.data()};
  float* out[2] = {out0.data(), out1.data()};
  host.Run(in, out, silence.data(), frames);
}

struct PortCase {
  const char* name;
  std::array<float, analysis::kNumSettings> ports;
  Settings expected;  // the settings the effect then has
};

TEST(Lv2Plugin, SettingPortsSetTheirParameters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In the third case 9 is clamped to 3 and -3 to 0, while 0.6 and 1.4 are both rounded to 1. In
  // the last case the three NaN ports leave their settings at 0, and the one valid port is still
  // applied.
  const PortCase cases[] = {
      {"each setting's last value", {3, 5, 1, 2}, {3, 5, 1, 2}},
      {"values within the ranges", {1, 2, 0, 1}, {1, 2, 0, 1}},
      {"rounded and clamped to the ranges", {9, -3, 0.6f, 1.4f}, {3, 0, 1, 1}},
      {"not a number changes nothing", {nan, 4, nan, nan}, {0, 4, 0, 0}},
  };
  for (const char* uri : PluginUris()) {
    for (const PortCase& c : cases) {
      SCOPED_TRACE(std::string(uri) + ": " + c.name);
      Lv2Host host(uri, true);
      ASSERT_TRUE(host.Ok());
      // A first run with all ports at 0 establishes the starting point, so the values set after it
      // count as a movement of the ports.
      RunQuiet(host);
      EXPECT_EQ(SavedSettings(host.Access()), (Settings{0, 0, 0, 0}));
      host.settings = c.ports;
      RunQuiet(host);
      // Checked in the saved state and as host parameters, since the two are read in different
      // ways and must not disagree.
      EXPECT_EQ(SavedSettings(host.Access()), c.expected);
      EXPECT_EQ(ParameterValues(host.Access()), c.expected);
    }
  }
}

// A port sets its parameter when it moves, not on every run: a change made elsewhere (a host
// thread, the editor) stays until the port moves again.
TEST(Lv2Plugin, SettingPortsApplyOnlyWhenTheyMove) {
  for (const char* uri : PluginUris()) {
    SCOPED_TRACE(uri);
    Lv2Host host(uri, true);
    ASSERT_TRUE(host.Ok());
    host.settings = {2, 3, 1, 1};
    RunQuiet(host);
    const AcfEffectInterface* fx = host.Access().effect;
    // Changes the first setting to 3 (1.0 of the range 0 to 3) and, on the next line, the third to
    // 0, while their ports stay at 2 and 1. Three further runs must not bring the port values
    // back.
    ASSERT_EQ(fx->setParameterNormalized(host.Access().instance, "6", 1.0), ACF_OK);
    ASSERT_EQ(fx->setParameterNormalized(host.Access().instance, "8", 0.0), ACF_OK);
    for (int i = 0; i < 3; ++i) RunQuiet(host);
    EXPECT_EQ(SavedSettings(host.Access()), (Settings{3, 3, 0, 1}));
    // Only the first port moves, from 2 to 1, so only the first setting follows. The third stays
    // at 0 although its port still holds 1.
    host.settings[0] = 1;
    RunQuiet(host);
    EXPECT_EQ(SavedSettings(host.Access()), (Settings{1, 3, 0, 1}));
  }
}

// A restored state wins over the port values a host writes with it, before or after it; a port
// that then moves sets its parameter again.
TEST(Lv2Plugin, RestoredStateWinsOverPortValues) {
  const std::vector<uint8_t> chunk = State({0, 0, 1, 0, 0}, {3, 5, 1, 2});
  const Settings stateSettings = {3, 5, 1, 2};
  // Three ways a host may combine the two: lilv writes the state's port values {1, 1, 0, 1} after
  // restoring; the ports just stay at {2, 2, 0, 0}; or they move to {0, 4, 1, 0} before the
  // restore with no run in between. In the last case the next run finds moved ports and still has
  // to keep the restored settings.
  enum class Order { kRestoreWritesStalePorts, kStateThenOldPorts, kPortsThenState };
  for (const char* uri : PluginUris()) {
    for (Order order :
         {Order::kRestoreWritesStalePorts, Order::kStateThenOldPorts, Order::kPortsThenState}) {
      SCOPED_TRACE(std::string(uri) + ", order " + std::to_string(static_cast<int>(order)));
      // The state to restore: the chunk, and port values that differ from it.
      Lv2Host saved(uri, true);
      ASSERT_TRUE(saved.Ok());
      ASSERT_EQ(saved.Access().effect->setChunk(saved.Access().instance, host::ChunkId(),
                                                chunk.data(), static_cast<uint32_t>(chunk.size())),
                ACF_OK);
      // Written after setChunk and never followed by a run, so the effect keeps 3, 5, 1, 2 while
      // the state records these other values for the ports.
      saved.settings = {1, 1, 0, 1};
      const LV2_Feature map{LV2_URID__map, &saved.urids.map};
      const LV2_Feature* features[] = {&map, nullptr};
      LilvState* state = lilv_state_new_from_instance(
          saved.plugin, saved.instance, &saved.urids.map, nullptr, nullptr, nullptr, nullptr,
          PortValue, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
      ASSERT_NE(state, nullptr);

      Lv2Host target(uri, true);
      ASSERT_TRUE(target.Ok());
      // Gives the target settings that came from its own ports, so the restore has to replace
      // values the ports have already applied.
      target.settings = {2, 2, 0, 0};
      RunQuiet(target);
      ASSERT_EQ(SavedSettings(target.Access()), (Settings{2, 2, 0, 0}));
      switch (order) {
        case Order::kRestoreWritesStalePorts:
          // lilv writes the state's port values after restoring the state.
          lilv_state_restore(state, target.instance, SetPortValue, &target, 0, nullptr);
          // Makes sure that lilv did write the stale values; otherwise this case would be the same
          // as the next one.
          ASSERT_EQ(target.settings, (std::array<float, 4>{1, 1, 0, 1}));
          break;
        case Order::kStateThenOldPorts:
          lilv_state_restore(state, target.instance, nullptr, nullptr, 0, nullptr);
          break;
        case Order::kPortsThenState:
          target.settings = {0, 4, 1, 0};
          lilv_state_restore(state, target.instance, nullptr, nullptr, 0, nullptr);
          break;
      }
      // Several runs, because a port value held back in the first run could still be applied in a
      // later one.
      for (int i = 0; i < 4; ++i) RunQuiet(target);
      EXPECT_EQ(SavedSettings(target.Access()), stateSettings);
      EXPECT_EQ(ParameterValues(target.Access()), stateSettings);

      // Picks a value that differs from the port's present one, so that the port really moves. The
      // restored setting is 2, and neither 0 nor 1 equals it, so the effect of the move is
      // visible.
      const float moved = target.settings[3] == 0.0f ? 1.0f : 0.0f;
      target.settings[3] = moved;
      RunQuiet(target);
      EXPECT_EQ(SavedSettings(target.Access()), (Settings{3, 5, 1, moved}));
      lilv_state_free(state);
    }
  }
}

// What the UI's writer wrote, and the host's port values following it.
struct PortWrites {
  Lv2Host* host;
  std::vector<std::pair<uint32_t, float>> writes;

  static void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                    const void* buffer) {
    auto* self = static_cast<PortWrites*>(controller);
    // A failed ASSERT leaves only this callback, not the test that caused the call; the write is
    // then missing from the list.
    ASSERT_EQ(size, sizeof(float));
    // Format 0 is LV2's plain float protocol for control ports.
    ASSERT_EQ(format, 0u);
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof(float));
    self->writes.emplace_back(port, value);
    // Behaves like a host that takes over what the UI writes: the next run then sees the port at
    // the value the effect already has.
    for (size_t k = 0; k < self->host->settingPorts.size(); ++k)
      if (self->host->settingPorts[k] == port) self->host->settings[k] = value;
  }
};

TEST(Lv2Ui, SettingPortWriterTellsTheHostOfSettingsChangedInTheEffect) {
  using Writes = std::vector<std::pair<uint32_t, float>>;
  for (const char* uri : PluginUris()) {
    SCOPED_TRACE(uri);
    Lv2Host host(uri, true);
    ASSERT_TRUE(host.Ok());
    RunQuiet(host);
    const Lv2Instance& access = host.Access();
    const uint32_t first = host.settingPorts[0];
    SettingPortWriter writer(access);
    PortWrites out{&host, {}};
    // Nothing has changed since the writer was made, so the first poll must be silent and not
    // announce the current values.
    EXPECT_EQ(writer.Poll(PortWrites::Write, &out), 0);

    // A change in the effect (the editor's buttons change the host copy as this does) reaches
    // the port once; the next run keeps it.
    ASSERT_EQ(access.effect->setParameterNormalized(access.instance, "6", 2.0 / 3.0), ACF_OK);
    EXPECT_EQ(writer.Poll(PortWrites::Write, &out), 1);
    // 2/3 of the range 0 to 3 is sent as the port value 2, in the port's own range and not
    // normalised.
    EXPECT_EQ(out.writes, (Writes{{first, 2.0f}}));
    EXPECT_EQ(writer.Poll(PortWrites::Write, &out), 0);
    RunQuiet(host);
    EXPECT_EQ(SavedSettings(access), (Settings{2, 0, 0, 0}));

    // The host moves a port: the effect follows, and the writer does not echo it.
    host.settings[1] = 4.0f;
    // Tells the writer what the port now holds. With the effect following in the next run, port
    // and effect agree and there is nothing left to write.
    writer.PortEvent(host.settingPorts[1], 4.0f);
    RunQuiet(host);
    EXPECT_EQ(writer.Poll(PortWrites::Write, &out), 0);

    // A restored state: every setting it changed is written, and the runs after keep it.
    out.writes.clear();
    // The settings are {2, 4, 0, 0} at this point and the state brings {1, 2, 1, 0}. Three of them
    // differ, so three writes are expected in port order, and none for the fourth.
    const std::vector<uint8_t> chunk = State({0, 0, 1, 0, 0}, {1, 2, 1, 0});
    ASSERT_EQ(access.effect->setChunk(access.instance, host::ChunkId(), chunk.data(),
                                      static_cast<uint32_t>(chunk.size())),
              ACF_OK);
    EXPECT_EQ(writer.Poll(PortWrites::Write, &out), 3);
    EXPECT_EQ(out.writes, (Writes{{first, 1.0f}, {first + 1, 2.0f}, {first + 2, 1.0f}}));
    RunQuiet(host);
    EXPECT_EQ(SavedSettings(access), (Settings{1, 2, 1, 0}));
  }
}

struct Store {
  // Counts the calls of both callbacks together; the test expects 0, so it need not know which one
  // was called.
  int calls = 0;
  static LV2_State_Status Call(LV2_State_Handle handle, uint32_t, const void*, size_t, uint32_t,
                               uint32_t) {
    ++static_cast<Store*>(handle)->calls;
    return LV2_STATE_SUCCESS;
  }
  static const void* Retrieve(LV2_State_Handle handle, uint32_t, size_t*, uint32_t*, uint32_t*) {
    ++static_cast<Store*>(handle)->calls;
    return nullptr;
  }
};

TEST(Lv2Plugin, WithoutUridMapNoStateIsSavedOrRestored) {
  for (const char* uri : PluginUris()) {
    Lv2Host host(uri, false);
    ASSERT_TRUE(host.Ok());
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(host.instance, LV2_STATE__interface));
    // The extension is offered even without urid:map. It is the calls to it that must report the
    // absent feature, and they must do so before they touch the host's callbacks.
    ASSERT_NE(state, nullptr);
    LV2_Handle handle = lilv_instance_get_handle(host.instance);
    Store store;
    EXPECT_EQ(state->save(handle, Store::Call, &store, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ(state->restore(handle, Store::Retrieve, &store, 0, nullptr),
              LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ(store.calls, 0);
  }
}

TEST(Lv2Plugin, RunMakesNoHeapCall) {
  // Without interposed allocator functions the count would stay 0 and the test would pass without
  // having checked anything.
  if (!heap::CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  constexpr int kBlock = 256;
  constexpr int kBlocks = 120;
  for (const char* uri : PluginUris()) {
    SCOPED_TRACE(uri);
    Lv2Host host(uri, true);
    ASSERT_TRUE(host.Ok());
    const int frames = kBlock * kBlocks;
    std::vector<Channel> in, out;
    for (int c = 0; c < host.numMain; ++c) {
      in.push_back(SineThenNoise(frames, frames / 2, 21u + static_cast<uint32_t>(c)));
      out.emplace_back(frames, 0.0f);
    }
    const Channel sideChain = Noise(frames, 8u, 0.2f);
    // Stops and starts, the side-chain connected and not, bypassed and not.
    std::vector<Position> positions;
    // One position in every fifth block, alternately a stop and a start, at offsets that wander
    // through the block. Block 0 has a stop at frame 0; block 5 has a start at 5 * 256 + 185 =
    // frame 1465.
    for (int b = 0; b < kBlocks; b += 5)
      positions.push_back({b * kBlock + (b * 37) % kBlock, (b / 5) % 2 ? 1.0 : 0.0});
    // Every block gets its own sequence, forged before counting begins, so the loop only has to
    // switch the port to another buffer.
    std::vector<std::vector<uint64_t>> sequences(kBlocks, std::vector<uint64_t>(512));
    for (int b = 0; b < kBlocks; ++b)
      host.Forge(sequences[static_cast<size_t>(b)], positions, b * kBlock, kBlock);
    long calls = 0;
    {
      // Counts from here on, on this thread only. Everything that allocates, such as signals,
      // positions and sequences, has to be prepared above this line.
      heap::CountScope scope;
      for (int b = 0; b < kBlocks; ++b) {
        const int begin = b * kBlock;
        const float* ins[2] = {};
        float* outs[2] = {};
        for (int c = 0; c < host.numMain; ++c) {
          ins[c] = in[static_cast<size_t>(c)].data() + begin;
          outs[c] = out[static_cast<size_t>(c)].data() + begin;
        }
        // Seven blocks of every 21 are bypassed, the first time blocks 14 to 20. The periods of
        // the bypass, the side-chain and the transport events differ, so they meet in many
        // combinations.
        host.enabled = (b / 7) % 3 == 2 ? 0.0f : 1.0f;
        // A setting's port moves every block, bypassed or not.
        const size_t k = static_cast<size_t>(b) % analysis::kSettings.size();
        // b / 4 counts the rounds through the four settings: blocks 4 to 7 write 1 to each in
        // turn, and the remainder keeps the value within the setting's range.
        host.settings[k] = static_cast<float>((b / 4) % analysis::kSettings[k].numValues);
        host.UseSequence(sequences[static_cast<size_t>(b)]);
        // The side-chain is left unconnected for 11 blocks out of every 22, first in blocks 11 to
        // 21.
        host.Run(ins, outs, (b / 11) % 2 ? nullptr : sideChain.data() + begin, kBlock);
      }
      // Counting ends before the result is read, and the comparison follows outside the scope,
      // because gtest may allocate when it builds messages.
      scope.Stop();
      calls = scope.Calls();
    }
    EXPECT_EQ(calls, 0);
    // Confirms that the runs really processed the audio; the output buffers held zeros before.
    for (int c = 0; c < host.numMain; ++c)
      EXPECT_EQ(out[static_cast<size_t>(c)], in[static_cast<size_t>(c)]);
  }
}

}  // namespace
