// The LV2 bridge: one plug-in of the bundle per configuration the effect's component interface,
// linked into this binary, registers (mono and stereo), each call forwarded to that interface.
// Ports, in index order: the main inputs, the side-chain input, the outputs, "enabled", the atom
// "control" input, the "latency" output, then one control input per analysis setting.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "framework/plugin/AcfInterface.h"
#include "plugin/lv2/Lv2Instance.h"
#include "plugin/lv2/Lv2Uris.h"

namespace {

constexpr int kMaxMain = 2;       // main input or output channels of a plug-in, at most
constexpr int kMaxSideChain = 1;  // side-chain inputs, at most
constexpr int kMaxPlugins = 2;    // one per URI Lv2PluginUri names

struct Uris {
  LV2_URID atomBlank = 0;
  LV2_URID atomObject = 0;
  LV2_URID atomFloat = 0;
  LV2_URID atomDouble = 0;
  LV2_URID atomInt = 0;
  LV2_URID atomLong = 0;
  LV2_URID atomChunk = 0;
  LV2_URID timePosition = 0;
  LV2_URID timeSpeed = 0;
  LV2_URID stateChunk = 0;
};

struct Plugin {
  Lv2Instance access;  // first member: the LV2 handle points to it, for instance-access
  AcfComponentDescription component{};
  uint32_t chunkId = 0;
  float latencySamples = 0.0f;
  double sampleRate = 0.0;
  bool hasMap = false;
  Uris uris;

  const float* inputs[kMaxMain] = {};
  const float* sideChain = nullptr;
  float* outputs[kMaxMain] = {};
  const float* enabled = nullptr;
  const LV2_Atom_Sequence* control = nullptr;
  float* latency = nullptr;
  const float* settings[analysis::kNumSettings] = {};

  // The settings' host parameter IDs, and each port's value as the last run saw it: a port
  // sets its parameter only when it moves away from that value. After a state restore the
  // next run takes the ports' values as seen without setting anything, so that the restored
  // state wins over port values a host writes before or after it.
  char settingIds[analysis::kNumSettings][ACF_MAX_ID_LENGTH + 1] = {};
  float seenPorts[analysis::kNumSettings] = {};
  bool portsResync = false;

  bool bypassed = false;  // the value of "MasterBypassID" last given to the effect
  bool playing = true;    // the transport as the last time:Position told it
  // A stop whose frames the effect has not rendered yet: the next start renders one stopped
  // frame first, so that the effect sees every start as a change from stopped to playing.
  bool stopUnrendered = false;
};

static_assert(std::is_standard_layout_v<Plugin> && offsetof(Plugin, access) == 0,
              "the LV2 handle must be usable as a pointer to the Lv2Instance");

Plugin* FromHandle(LV2_Handle handle) {
  return reinterpret_cast<Plugin*>(handle);
}

void MapUris(LV2_URID_Map* map, Uris& uris) {
  const auto id = [map](const char* uri) { return map->map(map->handle, uri); };
  uris.atomBlank = id(LV2_ATOM__Blank);
  uris.atomObject = id(LV2_ATOM__Object);
  uris.atomFloat = id(LV2_ATOM__Float);
  uris.atomDouble = id(LV2_ATOM__Double);
  uris.atomInt = id(LV2_ATOM__Int);
  uris.atomLong = id(LV2_ATOM__Long);
  uris.atomChunk = id(LV2_ATOM__Chunk);
  uris.timePosition = id(LV2_TIME__Position);
  uris.timeSpeed = id(LV2_TIME__speed);
  uris.stateChunk = id(DUOSCOPE_LV2_STATE_CHUNK_URI);
}

// The bundle's plug-ins: one per configuration the module registers that Lv2PluginUri names and
// whose channels the ports above can carry, in the module's order.
struct Bundle {
  const AcfPluginDescription* description = nullptr;
  AcfComponentDescription components[kMaxPlugins] = {};
  LV2_Descriptor descriptors[kMaxPlugins] = {};
  uint32_t count = 0;
};

const Bundle& TheBundle();

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
  (void)bundlePath;
  const Bundle& bundle = TheBundle();
  const AcfComponentDescription* component = nullptr;
  for (uint32_t i = 0; i < bundle.count; ++i)
    if (std::strcmp(descriptor->URI, bundle.descriptors[i].URI) == 0)
      component = &bundle.components[i];
  if (!component || !(rate > 0.0)) return nullptr;

  const AcfEffectInterface* effect = nullptr;
  if (ACFGetClassFactory(component->pluginId, &effect) != ACF_OK) return nullptr;

  auto* plugin = new (std::nothrow) Plugin();
  if (!plugin) return nullptr;
  plugin->access.effect = effect;
  plugin->access.instance = effect->create();
  if (!plugin->access.instance) {
    delete plugin;
    return nullptr;
  }
  plugin->component = *component;
  plugin->chunkId = bundle.description->productId;
  plugin->latencySamples = static_cast<float>(bundle.description->latency);
  plugin->sampleRate = rate;
  effect->setSampleRate(plugin->access.instance, rate);
  plugin->access.firstSettingPort = static_cast<uint32_t>(
      component->numInputs + component->numSideChainInputs + component->numOutputs + 3);
  for (int k = 0; k < analysis::kNumSettings; ++k) {
    std::snprintf(plugin->settingIds[k], sizeof(plugin->settingIds[k]), "%d",
                  analysis::kSettings[static_cast<size_t>(k)].paramIdx + 1);
    // Not a value a port holds: the first run sets every connected setting.
    plugin->seenPorts[k] = std::numeric_limits<float>::quiet_NaN();
  }

  if (auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map))) {
    MapUris(map, plugin->uris);
    plugin->hasMap = true;
  }
  return &plugin->access;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  Plugin* p = FromHandle(handle);
  const auto in = static_cast<uint32_t>(p->component.numInputs);
  const auto sideChain = in + static_cast<uint32_t>(p->component.numSideChainInputs);
  const auto out = sideChain + static_cast<uint32_t>(p->component.numOutputs);
  if (port < in) {
    p->inputs[port] = static_cast<const float*>(data);
  } else if (port < sideChain) {
    p->sideChain = static_cast<const float*>(data);
  } else if (port < out) {
    p->outputs[port - sideChain] = static_cast<float*>(data);
  } else if (port == out) {
    p->enabled = static_cast<const float*>(data);
  } else if (port == out + 1) {
    p->control = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == out + 2) {
    p->latency = static_cast<float*>(data);
  } else if (port >= out + 3 && port < out + 3 + analysis::kNumSettings) {
    p->settings[port - out - 3] = static_cast<const float*>(data);
  }
}

void Activate(LV2_Handle handle) {
  Plugin* p = FromHandle(handle);
  // A fresh start of the stream: the analysis starts anew, the transport is unknown again.
  p->access.effect->setSampleRate(p->access.instance, p->sampleRate);
  p->playing = true;
  p->stopUnrendered = false;
}

void Deactivate(LV2_Handle handle) {
  (void)handle;
}

// Renders frames [begin, end) of the connected buffers with the current transport state.
void RenderFrames(Plugin* p, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  const float* inputs[kMaxMain] = {};
  float* outputs[kMaxMain] = {};
  for (int c = 0; c < p->component.numInputs; ++c)
    inputs[c] = p->inputs[c] ? p->inputs[c] + begin : nullptr;
  for (int c = 0; c < p->component.numOutputs; ++c)
    outputs[c] = p->outputs[c] ? p->outputs[c] + begin : nullptr;
  const AcfRenderContext context = AcfMakeRenderContext(
      inputs, p->component.numInputs, p->sideChain ? p->sideChain + begin : nullptr, outputs,
      p->component.numOutputs, static_cast<int32_t>(end - begin), p->playing ? 1 : 0);
  p->access.effect->render(p->access.instance, &context);
  if (!p->playing) p->stopUnrendered = false;
}

// The transport state a time:Position object tells, or -1 when it has no speed.
int PlayingOf(const Plugin* p, const LV2_Atom_Object* object) {
  const LV2_Atom* speed = nullptr;
  lv2_atom_object_get(object, p->uris.timeSpeed, &speed, 0);
  if (!speed) return -1;
  const void* body = LV2_ATOM_BODY_CONST(speed);
  double value = 0.0;
  if (speed->type == p->uris.atomFloat && speed->size >= sizeof(float))
    value = *static_cast<const float*>(body);
  else if (speed->type == p->uris.atomDouble && speed->size >= sizeof(double))
    value = *static_cast<const double*>(body);
  else if (speed->type == p->uris.atomInt && speed->size >= sizeof(int32_t))
    value = *static_cast<const int32_t*>(body);
  else if (speed->type == p->uris.atomLong && speed->size >= sizeof(int64_t))
    value = static_cast<double>(*static_cast<const int64_t*>(body));
  else
    return -1;
  return value != 0.0 ? 1 : 0;
}

// Hands the effect the settings whose ports moved since the last run; the effect takes them on
// at its next render that holds its mutex, so the audio thread neither waits nor allocates.
void ApplySettingPorts(Plugin* p) {
  for (int k = 0; k < analysis::kNumSettings; ++k) {
    if (!p->settings[k]) continue;
    const float value = *p->settings[k];
    if (p->portsResync || value == p->seenPorts[k]) {
      p->seenPorts[k] = value;
      continue;
    }
    p->seenPorts[k] = value;
    if (!std::isfinite(value)) continue;
    const int last = analysis::kSettings[static_cast<size_t>(k)].numValues - 1;
    const long v = std::clamp(std::lround(value), 0L, static_cast<long>(last));
    p->access.effect->queueParameterNormalized(p->access.instance, p->settingIds[k],
                                               static_cast<double>(v) / last);
  }
  p->portsResync = false;
}

void Run(LV2_Handle handle, uint32_t numFrames) {
  Plugin* p = FromHandle(handle);
  if (p->latency) *p->latency = p->latencySamples;
  ApplySettingPorts(p);

  const bool bypass = p->enabled != nullptr && !(*p->enabled > 0.0f);
  if (bypass != p->bypassed) {
    p->access.effect->setParameterNormalized(p->access.instance, ACF_MASTER_BYPASS_ID,
                                             bypass ? 1.0 : 0.0);
    p->bypassed = bypass;
  }

  // The block is cut where the transport starts or stops, so that the effect sees each
  // change at its frame.
  uint32_t done = 0;
  if (p->hasMap && p->control) {
    LV2_ATOM_SEQUENCE_FOREACH(p->control, event) {
      const LV2_Atom& atom = event->body;
      if (atom.type != p->uris.atomObject && atom.type != p->uris.atomBlank) continue;
      const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&atom);
      if (object->body.otype != p->uris.timePosition) continue;
      const int playing = PlayingOf(p, object);
      if (playing < 0 || (playing == 1) == p->playing) continue;
      const auto frame = static_cast<uint32_t>(
          std::clamp<int64_t>(event->time.frames, done, static_cast<int64_t>(numFrames)));
      RenderFrames(p, done, frame);
      done = frame;
      if (playing == 1 && p->stopUnrendered && done < numFrames) {
        RenderFrames(p, done, done + 1);
        ++done;
      }
      p->playing = playing == 1;
      if (!p->playing) p->stopUnrendered = true;
    }
  }
  RenderFrames(p, done, numFrames);
}

void Cleanup(LV2_Handle handle) {
  Plugin* p = FromHandle(handle);
  p->access.effect->destroy(p->access.instance);
  delete p;
}

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t flags, const LV2_Feature* const* features) {
  (void)flags, (void)features;
  Plugin* p = FromHandle(handle);
  if (!p->hasMap) return LV2_STATE_ERR_NO_FEATURE;
  const AcfEffectInterface* fx = p->access.effect;
  uint32_t size = 0;
  if (fx->getChunkSize(p->access.instance, p->chunkId, &size) != ACF_OK)
    return LV2_STATE_ERR_UNKNOWN;
  std::vector<uint8_t> chunk(size);
  if (size > 0 && fx->getChunk(p->access.instance, p->chunkId, chunk.data(), size) != ACF_OK)
    return LV2_STATE_ERR_UNKNOWN;
  // The chunk is plain little-endian data: the same bytes restore on any machine.
  return store(state, p->uris.stateChunk, chunk.data(), chunk.size(), p->uris.atomChunk,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t flags,
                         const LV2_Feature* const* features) {
  (void)flags, (void)features;
  Plugin* p = FromHandle(handle);
  if (!p->hasMap) return LV2_STATE_ERR_NO_FEATURE;
  size_t size = 0;
  uint32_t type = 0;
  uint32_t valueFlags = 0;
  const void* value = retrieve(state, p->uris.stateChunk, &size, &type, &valueFlags);
  if (!value) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != p->uris.atomChunk || size > UINT32_MAX) return LV2_STATE_ERR_BAD_TYPE;
  const int32_t rc = p->access.effect->setChunk(p->access.instance, p->chunkId, value,
                                                static_cast<uint32_t>(size));
  if (rc != ACF_OK) return LV2_STATE_ERR_UNKNOWN;
  p->portsResync = true;
  return LV2_STATE_SUCCESS;
}

const LV2_State_Interface kStateInterface = {Save, Restore};

const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  return nullptr;
}

// Whether the plug-in's ports can carry the configuration's channels.
bool Fits(const AcfComponentDescription& c) {
  return c.numInputs >= 1 && c.numInputs <= kMaxMain && c.numOutputs >= 0 &&
         c.numOutputs <= kMaxMain && c.numSideChainInputs >= 0 &&
         c.numSideChainInputs <= kMaxSideChain;
}

const Bundle& TheBundle() {
  static const Bundle bundle = [] {
    Bundle b;
    if (ACFStartup() != ACF_OK || ACFRegisterPlugin(&b.description) != ACF_OK) return Bundle{};
    for (int32_t i = 0; i < b.description->numComponents && b.count < kMaxPlugins; ++i) {
      const AcfComponentDescription* component = nullptr;
      if (ACFRegisterComponent(i, &component) != ACF_OK || !Fits(*component)) continue;
      const char* uri = Lv2PluginUri(component->numInputs);
      bool taken = false;
      for (uint32_t j = 0; uri && j < b.count; ++j)
        taken = taken || std::strcmp(b.descriptors[j].URI, uri) == 0;
      if (!uri || taken) continue;
      b.components[b.count] = *component;
      b.descriptors[b.count] = {uri, Instantiate, ConnectPort, Activate,
                                Run, Deactivate,  Cleanup,     ExtensionData};
      ++b.count;
    }
    return b;
  }();
  return bundle;
}

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  const Bundle& bundle = TheBundle();
  return index < bundle.count ? &bundle.descriptors[index] : nullptr;
}
