// The LV2 UI of the bundle: the effect's editor in an X11 window (EditorWindow) embedded in the
// host's ui:parent, or top-level without one. It reaches the plug-in's effect instance through
// instance-access, asks the host to resize through ui:resize when the editor changes size, and
// takes the largest of its sizes that fits when the host resizes it. Settings changed in the
// effect are written to their control ports from the idle calls.
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "host/EditorWindow.h"
#include "plugin/lv2/Lv2Instance.h"
#include "plugin/lv2/Lv2Uris.h"
#include "plugin/lv2/SettingPortWriter.h"

#define DUOSCOPE_LV2_UI_URI DUOSCOPE_LV2_URI "#ui"

namespace {

struct Ui {
  explicit Ui(const Lv2Instance* p) : plugin(p), settings(*p) {}

  const Lv2Instance* plugin;
  LV2UI_Resize resize{};  // the host's, or empty
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  SettingPortWriter settings;
  std::unique_ptr<EditorWindow> window;

  bool Open(uintptr_t parent) {
    window.reset();
    EditorWindow::Options options;
    options.parent = parent;
    options.title = "OV Duoscope";
    if (resize.ui_resize)
      options.onResize = [this](int w, int h) { resize.ui_resize(resize.handle, w, h); };
    window = std::make_unique<EditorWindow>(*plugin->effect, plugin->instance, options);
    if (window->Valid()) return true;
    window.reset();
    return false;
  }
};

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  void* access = nullptr;
  void* resize = nullptr;
  void* parent = nullptr;
  if (lv2_features_query(features, LV2_INSTANCE_ACCESS_URI, &access, true, LV2_UI__resize, &resize,
                         false, LV2_UI__parent, &parent, false, static_cast<const char*>(nullptr)))
    return nullptr;
  const auto* plugin = static_cast<const Lv2Instance*>(access);
  if (!plugin->effect || !plugin->instance) return nullptr;
  auto* ui = new (std::nothrow) Ui(plugin);
  if (!ui) return nullptr;
  ui->write = write;
  ui->controller = controller;
  if (resize) ui->resize = *static_cast<const LV2UI_Resize*>(resize);
  if (!ui->Open(reinterpret_cast<uintptr_t>(parent))) {
    delete ui;
    return nullptr;
  }
  if (widget) *widget = reinterpret_cast<LV2UI_Widget>(ui->window->NativeWindow());
  return ui;
}

void Cleanup(LV2UI_Handle handle) {
  delete static_cast<Ui*>(handle);
}

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
  if (format != 0 || size != sizeof(float) || !buffer) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof(float));
  static_cast<Ui*>(handle)->settings.PortEvent(port, value);
}

// Drives the editor's timer and the window's events, and tells the host of settings changed in
// the effect; non-zero once the window is closed.
int Idle(LV2UI_Handle handle) {
  Ui* ui = static_cast<Ui*>(handle);
  ui->settings.Poll(ui->write, ui->controller);
  if (ui->window && !ui->window->Step()) ui->window.reset();
  return ui->window ? 0 : 1;
}

// The host gave the UI another size: the editor takes the largest of its sizes within it, and
// the host hears the size taken when it is not the one offered.
int HostResized(LV2UI_Feature_Handle handle, int width, int height) {
  Ui* ui = static_cast<Ui*>(handle);
  if (!ui->window) return 1;
  int w = width, h = height;
  const bool told = ui->window->FitTo(&w, &h);  // onResize has asked the host already
  if (!told && (w != width || h != height) && ui->resize.ui_resize)
    ui->resize.ui_resize(ui->resize.handle, w, h);
  return 0;
}

// For hosts that cannot embed: a top-level window shown and hidden on request.
int Show(LV2UI_Handle handle) {
  Ui* ui = static_cast<Ui*>(handle);
  return ui->window || ui->Open(0) ? 0 : 1;
}

int Hide(LV2UI_Handle handle) {
  static_cast<Ui*>(handle)->window.reset();
  return 0;
}

const LV2UI_Idle_Interface kIdle = {Idle};
const LV2UI_Show_Interface kShow = {Show, Hide};
// As extension data the host calls it with the UI's own handle; the handle field is unused.
const LV2UI_Resize kResize = {nullptr, HostResized};

const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
  if (std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {DUOSCOPE_LV2_UI_URI, Instantiate, Cleanup, PortEvent,
                                      ExtensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
