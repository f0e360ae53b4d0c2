/*
 * Loads an effect module as a shared library and wraps its C entry points and function table for
 * C++ callers. Load resolves the exported functions, starts the module and copies its component
 * list; an AcfEffect then fetches the plug-in's table, creates one instance and forwards calls to
 * it. Without an instance, its methods return an error code or a neutral value and do not reach
 * for the instance. An effect must be destroyed before its module, whose destructor shuts the
 * module down and closes the library behind the table.
 */
#include "host/AcfHost.h"

#include <dlfcn.h>

#include <cmath>

// The module object takes the handle as soon as the library is open, so each later failure
// destroys it and closes the library on return. The result is then null, with the reason in error
// if the caller passed one.
std::unique_ptr<AcfModule> AcfModule::Load(const std::string& modulePath, std::string* error) {
  auto fail = [error](const std::string& why) -> std::unique_ptr<AcfModule> {
    if (error) *error = why;
    return nullptr;
  };
  // RTLD_NOW makes unresolved functions fail here and not at a later call. RTLD_LOCAL keeps the
  // module's symbols out of the lookups of other libraries, so modules exporting the same ACF
  // names do not mix.
  void* handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail(why ? why : "cannot load " + modulePath);
  }
  std::unique_ptr<AcfModule> module(new AcfModule());
  module->handle = handle;
  module->path = modulePath;

  auto startup = reinterpret_cast<AcfStartupProc>(dlsym(handle, "ACFStartup"));
  module->shutdown = reinterpret_cast<AcfShutdownProc>(dlsym(handle, "ACFShutdown"));
  auto registerPlugin = reinterpret_cast<AcfRegisterPluginProc>(dlsym(handle, "ACFRegisterPlugin"));
  auto registerComponent =
      reinterpret_cast<AcfRegisterComponentProc>(dlsym(handle, "ACFRegisterComponent"));
  module->getClassFactory =
      reinterpret_cast<AcfGetClassFactoryProc>(dlsym(handle, "ACFGetClassFactory"));
  module->canUnloadNow = reinterpret_cast<AcfCanUnloadNowProc>(dlsym(handle, "ACFCanUnloadNow"));
  module->getSdkVersion = reinterpret_cast<AcfGetSDKVersionProc>(dlsym(handle, "ACFGetSDKVersion"));
  if (!startup || !module->shutdown || !registerPlugin || !registerComponent ||
      !module->getClassFactory || !module->canUnloadNow || !module->getSdkVersion) {
    // The destructor calls shutdown whenever it is set; clearing it keeps ACFShutdown from running
    // on a module that has not been started.
    module->shutdown = nullptr;
    return fail(modulePath + ": not an effect module (entry points missing)");
  }
  if (startup() != ACF_OK) {
    // A failed start-up gets no shutdown call either. Failures after this point leave the pointer
    // set, so the started module is shut down before it is closed.
    module->shutdown = nullptr;
    return fail(modulePath + ": start-up failed");
  }
  if (registerPlugin(&module->plugin) != ACF_OK || !module->plugin)
    return fail(modulePath + ": no plug-in description");
  for (int32_t i = 0; i < module->plugin->numComponents; ++i) {
    const AcfComponentDescription* component = nullptr;
    // A component that fails to register is skipped, so a position in the list can differ from the
    // module's own index.
    if (registerComponent(i, &component) == ACF_OK && component)
      module->components.push_back(*component);
  }
  return module;
}

AcfModule::~AcfModule() {
  // Shutdown is code inside the library, so it has to run before dlclose.
  if (shutdown) shutdown();
  if (handle) dlclose(handle);
}

const AcfEffectInterface* AcfModule::Factory(uint32_t pluginId) const {
  const AcfEffectInterface* table = nullptr;
  if (getClassFactory(pluginId, &table) != ACF_OK) return nullptr;
  return table;
}

// The first match in registration order wins. The pointer leads into the module's own list, so it
// must not outlive the module.
const AcfComponentDescription* AcfModule::ComponentForInputs(int numInputs) const {
  for (const auto& component : components)
    if (component.numInputs == numInputs) return &component;
  return nullptr;
}

bool AcfModule::CanUnloadNow() const {
  return canUnloadNow() == ACF_OK;
}

uint64_t AcfModule::SdkVersion() const {
  uint64_t version = 0;
  getSdkVersion(&version);
  return version;
}

// The loop runs to the end, so if several components share the id, the last one's description is
// kept.
AcfEffect::AcfEffect(const AcfModule& module, uint32_t pluginId) : table(module.Factory(pluginId)) {
  for (const auto& c : module.Components())
    if (c.pluginId == pluginId) component = c;
  if (table && table->create) instance = table->create();
}

AcfEffect::~AcfEffect() {
  if (instance) table->destroy(instance);
}

int32_t AcfEffect::SetSampleRate(double sampleRate) {
  return instance ? table->setSampleRate(instance, sampleRate) : ACF_ERR_NO_INSTANCE;
}

int32_t AcfEffect::Render(const AcfRenderContext& context) {
  return instance ? table->render(instance, &context) : ACF_ERR_NO_INSTANCE;
}

int32_t AcfEffect::Render(const float* const* inputs, int numInputs, const float* sideChain,
                          float* const* outputs, int numOutputs, int numFrames, bool playing) {
  const AcfRenderContext context = AcfMakeRenderContext(inputs, numInputs, sideChain, outputs,
                                                        numOutputs, numFrames, playing ? 1 : 0);
  return Render(context);
}

// A parameter whose query fails is left out, so an entry's position is not necessarily the index
// the module uses.
std::vector<AcfParameterInfo> AcfEffect::Parameters() const {
  std::vector<AcfParameterInfo> result;
  if (!instance) return result;
  const int32_t count = table->getParameterCount(instance);
  for (int32_t i = 0; i < count; ++i) {
    AcfParameterInfo info{};
    if (table->getParameterInfo(instance, i, &info) == ACF_OK) result.push_back(info);
  }
  return result;
}

int32_t AcfEffect::SetParameter(const std::string& id, double normalized) {
  return instance ? table->setParameterNormalized(instance, id.c_str(), normalized)
                  : ACF_ERR_NO_INSTANCE;
}

// NaN stands for a missing instance or a failed call; the second assignment replaces anything a
// failing call may have written. NaN compares unequal even to itself, so callers need std::isnan.
double AcfEffect::GetParameter(const std::string& id) const {
  double value = std::nan("");
  if (instance && table->getParameterNormalized(instance, id.c_str(), &value) != ACF_OK)
    value = std::nan("");
  return value;
}

// Asks for the size first, then has the module fill a buffer of that size. An empty vector can
// mean failure or a chunk of size 0; only result tells them apart.
std::vector<uint8_t> AcfEffect::GetChunk(uint32_t chunkId, int32_t* result) const {
  std::vector<uint8_t> bytes;
  int32_t rc = ACF_ERR_NO_INSTANCE;
  uint32_t size = 0;
  if (instance && (rc = table->getChunkSize(instance, chunkId, &size)) == ACF_OK) {
    bytes.resize(size);
    rc = table->getChunk(instance, chunkId, bytes.data(), size);
    if (rc != ACF_OK) bytes.clear();
  }
  if (result) *result = rc;
  return bytes;
}

int32_t AcfEffect::SetChunk(uint32_t chunkId, const std::vector<uint8_t>& bytes) {
  if (!instance) return ACF_ERR_NO_INSTANCE;
  return table->setChunk(instance, chunkId, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Three answers: 1 for equal, 0 for different and -1 when no comparison took place, so the result
// must not be used as a plain bool.
int AcfEffect::CompareChunk(uint32_t chunkId, const std::vector<uint8_t>& bytes) const {
  int32_t equal = 0;
  if (!instance || table->compareChunk(instance, chunkId, bytes.data(),
                                       static_cast<uint32_t>(bytes.size()), &equal) != ACF_OK)
    return -1;
  return equal ? 1 : 0;
}

int AcfEffect::StateChangeCount() const {
  return instance ? table->getStateChangeCount(instance) : 0;
}

int32_t AcfEffect::SetViewContainer(const AcfViewContainer* container) {
  return instance ? table->setViewContainer(instance, container) : ACF_ERR_NO_INSTANCE;
}

// Both sizes are 0 without an instance, and either pointer may be null.
void AcfEffect::ViewSize(int* width, int* height) const {
  int32_t w = 0, h = 0;
  if (instance) table->getViewSize(instance, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

// This and EditorExtension return null without an instance, which is why the methods below test
// only the extension before they use the instance.
const AcfDisplayExtension* AcfEffect::DisplayExtension() const {
  if (!instance || !table->getExtension) return nullptr;
  return static_cast<const AcfDisplayExtension*>(table->getExtension(ACF_EXTENSION_DISPLAY));
}

const AcfEditorExtension* AcfEffect::EditorExtension() const {
  if (!instance || !table->getExtension) return nullptr;
  return static_cast<const AcfEditorExtension*>(table->getExtension(ACF_EXTENSION_EDITOR));
}

// Use the display only after true: a failure partway leaves the new size and the curves read so
// far in it.
bool AcfEffect::GetDisplay(Display* display) const {
  const AcfDisplayExtension* ext = DisplayExtension();
  if (!ext || !display) return false;
  int32_t w = 0, h = 0, n = 0;
  if (ext->getDisplaySize(instance, &w, &h, &n) != ACF_OK) return false;
  display->width = w;
  display->height = h;
  display->curves.clear();
  for (int32_t c = 0; c < n; ++c) {
    AcfCurveInfo info{};
    // With null buffers and capacity 0 this call only fetches the curve's info, whose numPoints
    // sizes the four arrays for the calls that fill them.
    if (ext->getDisplayCurve(instance, c, &info, nullptr, nullptr, 0) != ACF_OK) return false;
    Curve curve;
    const auto count = static_cast<size_t>(info.numPoints);
    curve.xs.resize(count);
    curve.ys.resize(count);
    curve.hz.resize(count);
    curve.dB.resize(count);
    const auto capacity = static_cast<int32_t>(count);
    if (ext->getDisplayCurve(instance, c, &info, curve.xs.data(), curve.ys.data(), capacity) !=
            ACF_OK ||
        ext->getDisplayPointValues(instance, c, curve.hz.data(), curve.dB.data(), capacity) !=
            ACF_OK)
      return false;
    curve.info = info;
    curve.name = info.name;
    display->curves.push_back(std::move(curve));
  }
  return true;
}

bool AcfEffect::SetDisplayCursor(double hz) const {
  const AcfDisplayExtension* ext = DisplayExtension();
  // A null entry in the extension table counts as unsupported and gives false, just like a failed
  // call; the readout and settings methods below do the same.
  return ext && ext->setDisplayCursor && ext->setDisplayCursor(instance, hz) == ACF_OK;
}

bool AcfEffect::GetDisplayReadout(AcfDisplayReadout* readout) const {
  const AcfDisplayExtension* ext = DisplayExtension();
  return ext && readout && ext->getDisplayReadout &&
         ext->getDisplayReadout(instance, readout) == ACF_OK;
}

bool AcfEffect::GetDisplaySettings(AcfDisplaySettings* settings) const {
  const AcfDisplayExtension* ext = DisplayExtension();
  return ext && settings && ext->getDisplaySettings &&
         ext->getDisplaySettings(instance, settings) == ACF_OK;
}

// The first call, without a buffer, yields the size; the second fills the pixels and reports the
// size again.
bool AcfEffect::GetEditorPicture(Picture* picture) const {
  const AcfEditorExtension* ext = EditorExtension();
  if (!ext || !picture) return false;
  int32_t w = 0, h = 0;
  if (ext->getEditorPicture(instance, nullptr, 0, &w, &h) != ACF_OK || w <= 0 || h <= 0)
    return false;
  // Widened before multiplying, so that a large picture cannot overflow int.
  picture->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
  if (ext->getEditorPicture(instance, picture->pixels.data(),
                            static_cast<int32_t>(picture->pixels.size()), &w, &h) != ACF_OK)
    return false;
  picture->width = w;
  picture->height = h;
  // Catches a size that changed between the calls: 400 x 300 allocates 120000 pixels, so a second
  // answer of 500 x 300 gives false.
  return static_cast<size_t>(w) * static_cast<size_t>(h) == picture->pixels.size();
}

// ACF_ERR_UNKNOWN_ID covers both a missing instance and a module without the editor extension; the
// other editor calls returning a code do the same.
int32_t AcfEffect::EditorMouse(int event, int x, int y, int modifiers) {
  const AcfEditorExtension* ext = EditorExtension();
  return ext ? ext->editorMouse(instance, event, x, y, modifiers) : ACF_ERR_UNKNOWN_ID;
}

int32_t AcfEffect::EditorTimer() {
  const AcfEditorExtension* ext = EditorExtension();
  return ext ? ext->editorTimer(instance) : ACF_ERR_UNKNOWN_ID;
}

int32_t AcfEffect::FitEditorSize(int width, int height) {
  const AcfEditorExtension* ext = EditorExtension();
  return ext ? ext->fitEditorSize(instance, width, height) : ACF_ERR_UNKNOWN_ID;
}

int32_t AcfEffect::SetEditorSize(int index) {
  const AcfEditorExtension* ext = EditorExtension();
  return ext ? ext->setEditorSize(instance, index) : ACF_ERR_UNKNOWN_ID;
}

int AcfEffect::EditorTimerPeriod() const {
  const AcfEditorExtension* ext = EditorExtension();
  return ext ? ext->getEditorTimerPeriod(instance) : 0;
}

// The text has to fit 64 bytes with its terminator; an empty string is returned on failure.
std::string AcfEffect::ParameterText(const std::string& id, double normalized) const {
  char text[64] = {};
  if (!instance ||
      table->getParameterText(instance, id.c_str(), normalized, text, sizeof(text)) != ACF_OK)
    return {};
  return text;
}
