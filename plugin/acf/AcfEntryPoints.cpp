// The module's exported entry points and the effect table behind ACFGetClassFactory: each
// call is translated into the effect's host wrapper, nothing more.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "framework/gui/IGraphics.h"
#include "framework/plugin/AcfInterface.h"
#include "framework/plugin/EffectFactory.h"

// The handle a host holds for one effect. It owns the effect: Destroy deletes both. CreateInstance
// makes a handle only around an effect that is already set up, so the calls below test the handle
// for null but not the pointer inside it.
struct AcfInstance {
  IPlugAAX* effect;
};

namespace {

// Counted up at the end of a successful CreateInstance and down at the end of Destroy;
// ACFCanUnloadNow reads it. Atomic, so that instances made and destroyed on different threads do
// not lose a count.
std::atomic<int> liveInstances{0};

// Runs one call of the interface: no exception crosses into the host, whatever its type; the
// call then reports failure.
template <typename Result, typename Call>
Result Guarded(Result failure, Call call) noexcept {
  // An exception that left a noexcept function would end the whole process, the host included. The
  // caller picks the failure value: calls that return a code give ACF_ERR_INTERNAL, those that
  // return a count or a period give 0, and CreateInstance gives null.
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

// All that the host is told about the module. Entry i of components and entry i of tables carry
// the same plug-in id. The host receives pointers into these vectors, so neither may change once
// Description() has built them.
struct ModuleDescription {
  AcfPluginDescription plugin{};
  std::vector<AcfComponentDescription> components;
  std::vector<AcfEffectInterface> tables;
};

template <uint32_t kIndex>
AcfInstance* CreateFor() noexcept;

// Null is ignored and leaves the count alone. The count falls last: ACFCanUnloadNow must not
// report zero while the effect's destructor is still running code of this module.
void Destroy(AcfInstance* instance) noexcept {
  if (!instance) return;
  delete instance->effect;
  delete instance;
  liveInstances.fetch_sub(1);
}

int32_t SetSampleRate(AcfInstance* instance, double sampleRate) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // Negated so that NaN is refused as well: NaN > 0.0 is false, while a test for sampleRate <=
    // 0.0 would let it through.
    if (!(sampleRate > 0.0)) return ACF_ERR_INVALID_ARG;
    instance->effect->SetHostSampleRate(sampleRate);
    return ACF_OK;
  });
}

// Does without Guarded because a failed render has more to do than return a code: the catch block
// hands the context to PassThrough before it reports the error. Negative channel counts become 0
// there, and a block of 0 frames is valid. PassThrough runs inside a noexcept function, so it must
// not throw.
int32_t Render(AcfInstance* instance, const AcfRenderContext* context) noexcept {
  if (!instance) return ACF_ERR_NO_INSTANCE;
  if (!context || context->numFrames < 0) return ACF_ERR_INVALID_ARG;
  try {
    instance->effect->RenderAudio(*context);
    return ACF_OK;
  } catch (...) {
    // The effect may be what failed: the host's own channel counts decide.
    IPlugAAX::PassThrough(*context, std::max(context->numInputs, 0),
                          std::max(context->numOutputs, 0), context->numFrames);
    return ACF_ERR_INTERNAL;
  }
}

// A result of 0 can mean no parameters, a null instance or an exception; the caller cannot tell
// them apart.
int32_t GetParameterCount(AcfInstance* instance) noexcept {
  return Guarded<int32_t>(
      0, [&]() -> int32_t { return instance ? instance->effect->NHostParams() : 0; });
}

// Parameters are addressed by position here and by id in the calls below, so a refusal is
// ACF_ERR_INVALID_ARG here and ACF_ERR_UNKNOWN_ID there.
int32_t GetParameterInfo(AcfInstance* instance, int32_t index, AcfParameterInfo* info) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->GetHostParamInfo(index, info) ? ACF_OK : ACF_ERR_INVALID_ARG;
  });
}

int32_t SetParameterNormalized(AcfInstance* instance, const char* id, double value) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->SetHostParamNormalized(id, value) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

// Same arguments and result codes as SetParameterNormalized; the two differ only in the effect's
// method they reach.
int32_t QueueParameterNormalized(AcfInstance* instance, const char* id, double value) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->QueueHostParamNormalized(id, value) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

int32_t GetParameterNormalized(AcfInstance* instance, const char* id, double* value) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->GetHostParamNormalized(id, value) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

// The effect itself judges the chunk id here, and its refusal is reported as an unknown id.
// GetChunk and SetChunk compare the id before they call the effect.
int32_t GetChunkSize(AcfInstance* instance, uint32_t chunkId, uint32_t* size) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    if (!size) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetChunkSize(chunkId, size) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

int32_t GetChunk(AcfInstance* instance, uint32_t chunkId, void* data, uint32_t size) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // With the id settled first, a false from the effect's GetChunk can be reported as a buffer
    // that is too small. A wrong id together with null data therefore gives ACF_ERR_UNKNOWN_ID,
    // not ACF_ERR_INVALID_ARG.
    if (chunkId != static_cast<uint32_t>(instance->effect->GetUniqueID()))
      return ACF_ERR_UNKNOWN_ID;
    if (!data) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetChunk(chunkId, data, size, nullptr) ? ACF_OK
                                                                    : ACF_ERR_BUFFER_TOO_SMALL;
  });
}

int32_t SetChunk(AcfInstance* instance, uint32_t chunkId, const void* data,
                 uint32_t size) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    if (chunkId != static_cast<uint32_t>(instance->effect->GetUniqueID()))
      return ACF_ERR_UNKNOWN_ID;
    // The id has matched by now, so a false is taken as a refusal of the data.
    return instance->effect->SetChunk(chunkId, data, size) ? ACF_OK : ACF_ERR_INVALID_ARG;
  });
}

// Unlike GetChunk and SetChunk, this does not test the id: whatever the effect answers for it
// comes out as equal or not equal, with ACF_OK. On an error code *isEqual keeps its old value.
int32_t CompareChunk(AcfInstance* instance, uint32_t chunkId, const void* data, uint32_t size,
                     int32_t* isEqual) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    if (!isEqual) return ACF_ERR_INVALID_ARG;
    *isEqual = instance->effect->CompareChunk(chunkId, data, size) ? 1 : 0;
    return ACF_OK;
  });
}

int32_t GetStateChangeCount(AcfInstance* instance) noexcept {
  return Guarded<int32_t>(
      0, [&]() -> int32_t { return instance ? instance->effect->GetStateChangeCount() : 0; });
}

int32_t SetViewContainer(AcfInstance* instance, const AcfViewContainer* container) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    instance->effect->SetViewContainer(container);
    return ACF_OK;
  });
}

int32_t GetViewSize(AcfInstance* instance, int32_t* width, int32_t* height) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // The effect writes to locals, so a caller that wants just one of the two sizes may pass null
    // for the other, and an exception leaves both outputs untouched.
    int w = 0, h = 0;
    instance->effect->GetViewSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
    return ACF_OK;
  });
}

int32_t GetDisplaySize(AcfInstance* instance, int32_t* width, int32_t* height,
                       int32_t* numCurves) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    int w = 0, h = 0, n = 0;
    // The outputs are written only after the effect has agreed; on a refusal they keep what the
    // caller had in them.
    if (!instance->effect->GetDisplaySize(&w, &h, &n)) return ACF_ERR_UNKNOWN_ID;
    if (width) *width = w;
    if (height) *height = h;
    if (numCurves) *numCurves = n;
    return ACF_OK;
  });
}

int32_t GetDisplayCurve(AcfInstance* instance, int32_t curve, AcfCurveInfo* info, double* xs,
                        double* ys, int32_t capacity) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // The arrays may be null only when capacity is 0, which lets a caller ask for the curve's info
    // alone. Capacity 0 with null xs passes; capacity 1 with null ys is refused. info is needed in
    // both cases.
    if (!info || capacity < 0 || (capacity > 0 && (!xs || !ys))) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetDisplayCurve(curve, info, xs, ys, capacity) ? ACF_OK
                                                                            : ACF_ERR_INVALID_ARG;
  });
}

int32_t GetDisplayPointValues(AcfInstance* instance, int32_t curve, double* hz, double* dB,
                              int32_t capacity) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // The same rule for the arrays as in GetDisplayCurve: null is accepted only with a capacity of
    // 0.
    if (capacity < 0 || (capacity > 0 && (!hz || !dB))) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetDisplayPointValues(curve, hz, dB, capacity) ? ACF_OK
                                                                            : ACF_ERR_INVALID_ARG;
  });
}

int32_t GetDisplaySettings(AcfInstance* instance, AcfDisplaySettings* settings) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    if (!settings) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetDisplaySettings(settings) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

int32_t SetDisplayCursor(AcfInstance* instance, double hz) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->SetDisplayCursor(hz) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

int32_t GetDisplayReadout(AcfInstance* instance, AcfDisplayReadout* readout) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    if (!readout) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetDisplayReadout(readout) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

int32_t GetEditorPicture(AcfInstance* instance, uint32_t* pixels, int32_t capacity, int32_t* width,
                         int32_t* height) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // A null buffer is accepted with capacity 0; the effect then decides whether it can answer
    // with the size alone.
    if (capacity < 0 || (capacity > 0 && !pixels)) return ACF_ERR_INVALID_ARG;
    int w = 0, h = 0;
    if (!instance->effect->GetEditorPicture(pixels, capacity, &w, &h)) return ACF_ERR_UNKNOWN_ID;
    if (width) *width = w;
    if (height) *height = h;
    return ACF_OK;
  });
}

int32_t UpdateEditorPicture(AcfInstance* instance, uint32_t* pixels, int32_t capacity,
                            int32_t* width, int32_t* height, AcfRect* rects, int32_t maxRects,
                            int32_t* numRects) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // Width and height are read as well as written here, so they are required, while
    // GetEditorPicture lets them be null. There must also be room for at least one rectangle.
    if (capacity < 0 || (capacity > 0 && !pixels) || !width || !height || !rects || maxRects < 1 ||
        !numRects)
      return ACF_ERR_INVALID_ARG;
    // The caller's size goes in and the effect's comes out. All three values are written back
    // whatever code the effect returns, so a caller sees the size and the count along with an
    // error; only an exception leaves them as they were.
    int w = *width, h = *height, n = 0;
    const int32_t result =
        instance->effect->UpdateEditorPicture(pixels, capacity, &w, &h, rects, maxRects, &n);
    *width = w;
    *height = h;
    *numRects = n;
    return result;
  });
}

int32_t EditorMouse(AcfInstance* instance, int32_t event, int32_t x, int32_t y,
                    int32_t modifiers) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->EditorMouse(event, x, y, modifiers) ? ACF_OK : ACF_ERR_INVALID_ARG;
  });
}

int32_t EditorTimer(AcfInstance* instance) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->EditorTimer() ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

// 0 stands for a null instance, an effect without a GUI, or a failure. ClapEditor takes a period
// only when it is above 0 and otherwise keeps its own.
int32_t GetEditorTimerPeriod(AcfInstance* instance) noexcept {
  return Guarded<int32_t>(0, [&]() -> int32_t {
    if (!instance || !instance->effect->GetGUI()) return 0;
    return instance->effect->GetGUI()->TimerPeriodMs();
  });
}

int32_t FitEditorSize(AcfInstance* instance, int32_t width, int32_t height) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    return instance->effect->FitEditorSize(width, height) ? ACF_OK : ACF_ERR_UNKNOWN_ID;
  });
}

int32_t SetEditorSize(AcfInstance* instance, int32_t index) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // The effect's own code goes to the host unchanged, while FitEditorSize turns a true or false
    // into one.
    return instance->effect->SetEditorSize(index);
  });
}

int32_t GetParameterText(AcfInstance* instance, const char* id, double value, char* text,
                         int32_t capacity) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!instance) return ACF_ERR_NO_INSTANCE;
    // A capacity of 0 would not even hold the terminating zero of the text.
    if (!id || !text || capacity < 1) return ACF_ERR_INVALID_ARG;
    return instance->effect->GetHostParamText(id, value, text, capacity) ? ACF_OK
                                                                         : ACF_ERR_UNKNOWN_ID;
  });
}

constexpr AcfDisplayExtension kDisplayExtension = {GetDisplaySize,        GetDisplayCurve,
                                                   GetDisplayPointValues, GetDisplaySettings,
                                                   SetDisplayCursor,      GetDisplayReadout};
// Filled by position, so the order must be that of the fields in AcfEditorExtension. The compiler
// does not catch every slip: EditorTimer and GetEditorTimerPeriod have the same signature and
// could be swapped unnoticed.
constexpr AcfEditorExtension kEditorExtension = {
    GetEditorPicture, EditorMouse,         EditorTimer,  GetEditorTimerPeriod,
    FitEditorSize,    UpdateEditorPicture, SetEditorSize};

const void* GetExtension(const char* name) noexcept {
  // No instance is passed, so a table returned here does not promise that a given effect has a
  // display or an editor; the calls in the table report that themselves. New functions belong at
  // the end of a table, because older names are answered with the same one.
  if (!name) return nullptr;
  // Each earlier table is the beginning of its successor.
  if (std::strcmp(name, ACF_EXTENSION_DISPLAY) == 0 ||
      std::strcmp(name, ACF_EXTENSION_DISPLAY_2) == 0 ||
      std::strcmp(name, ACF_EXTENSION_DISPLAY_1) == 0)
    return &kDisplayExtension;
  if (std::strcmp(name, ACF_EXTENSION_EDITOR) == 0 ||
      std::strcmp(name, ACF_EXTENSION_EDITOR_3) == 0)
    return &kEditorExtension;
  return nullptr;
}

// An effect that cannot be made is none: null, with nothing left allocated.
AcfInstance* CreateInstance(int configIdx) noexcept {
  IPlugAAX* effect = CreateEffect();
  if (!effect) return nullptr;
  // A refused channel configuration, an exception and a failed allocation all end as null here.
  // The nothrow form of new makes the last of these a null pointer as well.
  AcfInstance* instance = Guarded<AcfInstance*>(nullptr, [&]() -> AcfInstance* {
    if (!effect->SelectChannelConfig(configIdx)) return nullptr;
    effect->DeclareHostParameters();
    return new (std::nothrow) AcfInstance{effect};
  });
  // Until a handle exists the effect still belongs to this function, so it is deleted here. The
  // count has not been raised yet, so a failed attempt does not keep the module loaded.
  if (!instance) {
    delete effect;
    return nullptr;
  }
  liveInstances.fetch_add(1);
  return instance;
}

// The create entry of a table takes no arguments, so the channel configuration is fixed in the
// function itself: CreateFor<2>() calls CreateInstance(2).
template <uint32_t kIndex>
AcfInstance* CreateFor() noexcept {
  return CreateInstance(static_cast<int>(kIndex));
}

using CreateProc = AcfInstance* (*)() noexcept;
// Its length limits how many components the module can offer. A fifth channel configuration stays
// unpublished until CreateFor<4> is added here.
constexpr CreateProc kCreators[] = {CreateFor<0>, CreateFor<1>, CreateFor<2>, CreateFor<3>};

// Built by the first call and kept until the module goes; C++ makes that first call thread-safe.
// If building throws, nothing is kept and the next call tries again, which is why callers go
// through Guarded.
const ModuleDescription& Description() {
  static const ModuleDescription description = [] {
    ModuleDescription d;
    const IPlugConfig& config = GetEffectConfig();
    const AAXDescription& aax = GetEffectAAXDescription();
    d.plugin.effectName = config.effectName;
    d.plugin.productName = config.productName;
    d.plugin.manufacturerName = config.mfrName;
    d.plugin.effectIdentifier = aax.effectIdentifier;
    d.plugin.channelString = config.channelIOStr;
    d.plugin.manufacturerId = static_cast<uint32_t>(config.mfrID);
    d.plugin.productId = static_cast<uint32_t>(config.uniqueID);
    d.plugin.version = static_cast<uint32_t>(config.vendorVersion);
    d.plugin.latency = config.latency;
    d.plugin.needsTransport = aax.needsTransport ? 1 : 0;
    d.plugin.wantsMidi = config.plugDoesMidi ? 1 : 0;
    d.plugin.isInstrument = config.plugIsInst ? 1 : 0;

    const std::vector<ChannelIO> ios = IPlugBase::ParseChannelIO(config.channelIOStr);
    // A component needs a channel configuration, a plug-in id and a creator, so the shortest list
    // decides: 5 configurations, 3 ids and 4 creators give 3 components.
    const size_t count = std::min({ios.size(), aax.pluginIds.size(), std::size(kCreators)});
    for (size_t i = 0; i < count; ++i) {
      d.components.push_back({aax.pluginIds[i], ios[i].nIn, ios[i].nOut, ios[i].nSideChain});
      AcfEffectInterface table{};
      table.pluginId = aax.pluginIds[i];
      // Position ties everything together: id i, channel configuration i and CreateFor<i> must
      // mean the same component, so the ids have to stand in the order of channelIOStr.
      table.create = kCreators[i];
      table.destroy = Destroy;
      table.setSampleRate = SetSampleRate;
      table.render = Render;
      table.getParameterCount = GetParameterCount;
      table.getParameterInfo = GetParameterInfo;
      table.setParameterNormalized = SetParameterNormalized;
      table.getParameterNormalized = GetParameterNormalized;
      table.queueParameterNormalized = QueueParameterNormalized;
      table.getChunkSize = GetChunkSize;
      table.getChunk = GetChunk;
      table.setChunk = SetChunk;
      table.compareChunk = CompareChunk;
      table.getStateChangeCount = GetStateChangeCount;
      table.setViewContainer = SetViewContainer;
      table.getViewSize = GetViewSize;
      table.getParameterText = GetParameterText;
      table.getExtension = GetExtension;
      d.tables.push_back(table);
    }
    d.plugin.numComponents = static_cast<int32_t>(d.components.size());
    return d;
  }();
  return description;
}

}  // namespace

extern "C" {

// Builds the description early, so that a failure shows up here as ACF_ERR_INTERNAL. The calls
// below would otherwise build it on first use.
int32_t ACFStartup(void) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [] {
    (void)Description();
    return ACF_OK;
  });
}

int32_t ACFShutdown(void) noexcept {
  return ACF_OK;
}

int32_t ACFGetSDKVersion(uint64_t* version) noexcept {
  if (!version) return ACF_ERR_INVALID_ARG;
  *version = ACF_SDK_VERSION;
  return ACF_OK;
}

// The pointer leads into the module's static description: the host must not free it, and it holds
// only while the module is loaded.
int32_t ACFRegisterPlugin(const AcfPluginDescription** description) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!description) return ACF_ERR_INVALID_ARG;
    *description = &Description().plugin;
    return ACF_OK;
  });
}

int32_t ACFRegisterComponent(int32_t index, const AcfComponentDescription** component) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!component) return ACF_ERR_INVALID_ARG;
    const auto& components = Description().components;
    // The sign is tested before the index is cast to size_t, where -1 would become a huge number.
    if (index < 0 || index >= static_cast<int32_t>(components.size())) return ACF_ERR_INVALID_ARG;
    *component = &components[static_cast<size_t>(index)];
    return ACF_OK;
  });
}

int32_t ACFGetClassFactory(uint32_t pluginId, const AcfEffectInterface** effect) noexcept {
  return Guarded<int32_t>(ACF_ERR_INTERNAL, [&]() -> int32_t {
    if (!effect) return ACF_ERR_INVALID_ARG;
    *effect = nullptr;
    // Cleared beforehand, the output is null when no table matches, so a host does not go on with
    // an old pointer. If two tables shared an id, the first would win.
    for (const auto& table : Description().tables) {
      if (table.pluginId == pluginId) {
        *effect = &table;
        return ACF_OK;
      }
    }
    return ACF_ERR_UNKNOWN_ID;
  });
}

int32_t ACFCanUnloadNow(void) noexcept {
  // The 1 says that instances are still alive; it is an answer, not a failure of the call.
  return liveInstances.load() == 0 ? ACF_OK : 1;
}

}  // extern "C"
