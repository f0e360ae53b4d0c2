// A small LV2 host for the window tests: instantiates a plug-in with lilv, plays a tone through
// it (silence into its side-chain), and shows its X11 UI with suil embedded in a top-level window
// titled "LV2 test host", driving it through the idle interface. It resizes that window when the UI
// asks (printing "resize WxH"); when the window takes another size (the user, or a test, resized
// it), it offers the UI that size through the UI's resize interface (printing "offer WxH"). The
// UI's port writes set the host's port values (printing "port SYMBOL VALUE"). It exits 0 when the
// window is closed.
//   Lv2UiHost PLUGIN_URI        (the bundle is found on LV2_PATH)
//   Lv2UiHost PLUGIN_URI C,S,M,A
//     after a few idle calls, restores a state holding these four settings, runs a few more,
//     prints "settings ports C S M A" (the host's values of the settings' ports) and exits 0.
#include <X11/Xlib.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugin/lv2/Lv2Uris.h"
#include "tests/lv2/UridMap.h"

#if defined(DUOSCOPE_ASAN)
// Mesa keeps part of its driver state to the end, as in `duoscope view`; the checker's
// suppressions must live in the executable, so the test host repeats them.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n";
}
#endif

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 480;
constexpr const char* kX11Ui = LV2_UI__X11UI;
constexpr const char* kTitle = "LV2 test host";

struct HostWindow {
  Display* display = nullptr;
  Window window = 0;
  Atom deleteWindow = 0;
  int width = 0;  // as the UI last asked
  int height = 0;
};

int Resize(LV2UI_Feature_Handle handle, int width, int height) {
  auto* host = static_cast<HostWindow*>(handle);
  std::printf("resize %dx%d\n", width, height);
  std::fflush(stdout);
  host->width = width;
  host->height = height;
  XResizeWindow(host->display, host->window, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
  XFlush(host->display);
  return 0;
}

// The host's side of the plug-in's ports, which the UI writes.
struct Ports {
  const LilvPlugin* plugin = nullptr;
  std::vector<float>* controls = nullptr;
};

void WritePort(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol,
               const void* buffer) {
  auto* ports = static_cast<Ports*>(controller);
  if (protocol != 0 || size != sizeof(float) || port >= ports->controls->size()) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof(float));
  (*ports->controls)[port] = value;
  const LilvPort* p = lilv_plugin_get_port_by_index(ports->plugin, port);
  std::printf("port %s %g\n", lilv_node_as_string(lilv_port_get_symbol(ports->plugin, p)),
              static_cast<double>(value));
  std::fflush(stdout);
}

// A state of the default editor size and these settings, restored through the state interface.
struct SettingsState {
  std::vector<uint8_t> chunk;
  LV2_URID key = 0;
  LV2_URID type = 0;

  static const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) {
    const auto* self = static_cast<const SettingsState*>(handle);
    if (key != self->key) return nullptr;
    *size = self->chunk.size();
    *type = self->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return self->chunk.data();
  }
};

SettingsState MakeSettingsState(UridMap& urids, const double (&settings)[4]) {
  SettingsState state;
  const double five[5] = {0, 0, 1, 0, 0};
  const auto append = [&state](const void* bytes, size_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    state.chunk.insert(state.chunk.end(), b, b + n);
  };
  append(five, sizeof(five));
  const uint8_t header[12] = {'D', 'S', 'E', 'T', 1, 0, 0, 0, 4, 0, 0, 0};
  append(header, sizeof(header));
  append(settings, sizeof(settings));
  state.key = urids.Map(DUOSCOPE_LV2_STATE_CHUNK_URI);
  state.type = urids.Map(LV2_ATOM__Chunk);
  return state;
}

int Fail(const char* message) {
  std::fprintf(stderr, "Lv2UiHost: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return Fail("usage: Lv2UiHost PLUGIN_URI [C,S,M,A]");
  double settings[4] = {};
  const bool restore = argc == 3;
  if (restore && std::sscanf(argv[2], "%lf,%lf,%lf,%lf", &settings[0], &settings[1], &settings[2],
                             &settings[3]) != 4)
    return Fail("the settings are four numbers: C,S,M,A");
  HostWindow host;
  host.display = XOpenDisplay(nullptr);
  if (!host.display) return Fail("no X display");

  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode* pluginUri = lilv_new_uri(world, argv[1]);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
  if (!plugin) return Fail("no such plug-in on LV2_PATH");

  UridMap urids;
  const LV2_Feature mapFeature = {LV2_URID__map, &urids.map};
  const LV2_Feature* pluginFeatures[] = {&mapFeature, nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, pluginFeatures);
  if (!instance) return Fail("cannot instantiate the plug-in");

  // A tone on the main inputs and no side-chain (the editor's look without a reference, as the
  // tests' reference pictures show it), defaults on the controls, an empty sequence on atom
  // inputs.
  LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
  LilvNode* sideChain = lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain");
  const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
  std::vector<std::vector<float>> audio(numPorts, std::vector<float>(kBlock));
  std::vector<float> controls(numPorts, 0.0f);
  std::vector<float> defaults(numPorts, 0.0f);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  struct {
    LV2_Atom_Sequence sequence;
    uint8_t room[64];
  } events{};
  std::vector<uint32_t> audioInputs;
  for (uint32_t i = 0; i < numPorts; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    if (lilv_port_has_property(plugin, port, sideChain)) {
      // Nothing plays into the side-chain: silence, as hosts give an input left unconnected.
      lilv_instance_connect_port(instance, i, audio[i].data());
    } else if (lilv_port_is_a(plugin, port, audioClass)) {
      lilv_instance_connect_port(instance, i, audio[i].data());
      if (lilv_port_is_a(plugin, port, inputClass)) audioInputs.push_back(i);
    } else if (lilv_port_is_a(plugin, port, controlClass)) {
      controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      lilv_instance_connect_port(instance, i, &controls[i]);
    } else if (lilv_port_is_a(plugin, port, atomClass)) {
      events.sequence.atom.type = urids.Map(LV2_ATOM__Sequence);
      events.sequence.atom.size = sizeof(LV2_Atom_Sequence_Body);
      lilv_instance_connect_port(instance, i, &events);
    }
  }
  lilv_instance_activate(instance);

  // The UI of the X11 kind.
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  LilvNode* x11Class = lilv_new_uri(world, kX11Ui);
  const LilvUI* ui = nullptr;
  LILV_FOREACH(uis, i, uis) {
    if (lilv_ui_is_a(lilv_uis_get(uis, i), x11Class)) ui = lilv_uis_get(uis, i);
  }
  if (!ui) return Fail("the plug-in has no X11 UI");

  host.window =
      XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(host.display, host.window, kTitle);
  host.deleteWindow = XInternAtom(host.display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(host.display, host.window, &host.deleteWindow, 1);
  XSelectInput(host.display, host.window, StructureNotifyMask);
  XSync(host.display, False);  // the parent exists before the UI creates its window in it

  LV2UI_Resize resize = {&host, Resize};
  const LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(host.window)};
  const LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
  const LV2_Feature accessFeature = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance)};
  const LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
  const LV2_Feature* uiFeatures[] = {&mapFeature,    &parentFeature, &resizeFeature,
                                     &accessFeature, &idleFeature,   nullptr};
  Ports ports{plugin, &controls};
  SuilHost* suil = suil_host_new(WritePort, nullptr, nullptr, nullptr);
  char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  SuilInstance* uiInstance =
      suil_instance_new(suil, &ports, kX11Ui, argv[1], lilv_node_as_uri(lilv_ui_get_uri(ui)),
                        kX11Ui, bundle, binary, uiFeatures);
  if (!uiInstance) return Fail("cannot instantiate the UI");
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(
      suil_instance_extension_data(uiInstance, LV2_UI__idleInterface));
  if (!idle) return Fail("the UI has no idle interface");
  const auto* uiResize =
      static_cast<const LV2UI_Resize*>(suil_instance_extension_data(uiInstance, LV2_UI__resize));
  XMapRaised(host.display, host.window);
  XFlush(host.display);

  SettingsState state = MakeSettingsState(urids, settings);
  const auto* stateInterface = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  if (restore && !stateInterface) return Fail("the plug-in has no state interface");
  bool open = true;
  uint64_t frame = 0;
  for (int cycle = 0; open; ++cycle) {
    if (restore && cycle == 20 &&
        stateInterface->restore(lilv_instance_get_handle(instance), SettingsState::Retrieve, &state,
                                0, nullptr) != LV2_STATE_SUCCESS)
      return Fail("the state does not restore");
    if (restore && cycle == 60) break;
    for (uint32_t i : audioInputs)
      for (uint32_t k = 0; k < kBlock; ++k)
        audio[i][k] = static_cast<float>(
            0.3 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame + k) / kRate));
    frame += kBlock;
    lilv_instance_run(instance, kBlock);
    if (idle->idle(suil_instance_get_handle(uiInstance)) != 0) open = false;
    while (XPending(host.display) > 0) {
      XEvent event;
      XNextEvent(host.display, &event);
      if (event.type == ClientMessage &&
          static_cast<Atom>(event.xclient.data.l[0]) == host.deleteWindow)
        open = false;
      if (event.type == ConfigureNotify && uiResize &&
          (event.xconfigure.width != host.width || event.xconfigure.height != host.height)) {
        std::printf("offer %dx%d\n", event.xconfigure.width, event.xconfigure.height);
        std::fflush(stdout);
        host.width = event.xconfigure.width;
        host.height = event.xconfigure.height;
        uiResize->ui_resize(suil_instance_get_handle(uiInstance), host.width, host.height);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(10000));
  }

  if (restore) {
    std::printf("settings ports");
    for (const char* symbol : {"channel", "smooth", "match", "average"}) {
      LilvNode* node = lilv_new_string(world, symbol);
      const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
      lilv_node_free(node);
      if (!port) return Fail("no settings port");
      std::printf(" %g", static_cast<double>(controls[lilv_port_get_index(plugin, port)]));
    }
    std::printf("\n");
  }
  suil_instance_free(uiInstance);
  suil_host_free(suil);
  lilv_free(bundle);
  lilv_free(binary);
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);
  lilv_uis_free(uis);
  for (LilvNode* node :
       {pluginUri, audioClass, inputClass, controlClass, atomClass, sideChain, x11Class})
    lilv_node_free(node);
  lilv_world_free(world);
  XDestroyWindow(host.display, host.window);
  XCloseDisplay(host.display);
  return 0;
}
