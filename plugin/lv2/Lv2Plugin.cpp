// The LV2 bridge: the mono and the stereo plug-in of the bundle, each call forwarded to the
// effect's component interface linked into this binary. Ports, in index order: the main inputs,
// the side-chain input, the outputs, "enabled", the atom "control" input, the "latency" output.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include "framework/plugin/AcfInterface.h"
#include "plugin/lv2/Lv2Instance.h"
#include "plugin/lv2/Lv2Uris.h"

namespace {

struct Configuration {
  const char* uri;
  uint32_t pluginId;
  int numMain;  // main input channels, also the output channels
};

constexpr Configuration kConfigurations[] = {
    {DUOSCOPE_LV2_MONO_URI, ACF_FOURCC('E', 'F', 'N', '1'), 1},
    {DUOSCOPE_LV2_STEREO_URI, ACF_FOURCC('E', 'F', 'N', '2'), 2},
};
constexpr int kMaxMain = 2;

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
  int numMain = 1;
  uint32_t chunkId = 0;
  double sampleRate = 0.0;
  bool hasMap = false;
  Uris uris;

  const float* inputs[kMaxMain] = {};
  const float* sideChain = nullptr;
  float* outputs[kMaxMain] = {};
  const float* enabled = nullptr;
  const LV2_Atom_Sequence* control = nullptr;
  float* latency = nullptr;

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

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
  (void)bundlePath;
  const Configuration* config = nullptr;
  for (const Configuration& c : kConfigurations)
    if (std::strcmp(descriptor->URI, c.uri) == 0) config = &c;
  if (!config || !(rate > 0.0)) return nullptr;

  if (ACFStartup() != ACF_OK) return nullptr;
  const AcfPluginDescription* description = nullptr;
  const AcfEffectInterface* effect = nullptr;
  if (ACFRegisterPlugin(&description) != ACF_OK ||
      ACFGetClassFactory(config->pluginId, &effect) != ACF_OK)
    return nullptr;

  auto* plugin = new (std::nothrow) Plugin();
  if (!plugin) return nullptr;
  plugin->access.effect = effect;
  plugin->access.instance = effect->create();
  if (!plugin->access.instance) {
    delete plugin;
    return nullptr;
  }
  plugin->numMain = config->numMain;
  plugin->chunkId = description->productId;
  plugin->sampleRate = rate;
  effect->setSampleRate(plugin->access.instance, rate);

  if (auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map))) {
    MapUris(map, plugin->uris);
    plugin->hasMap = true;
  }
  return &plugin->access;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  Plugin* p = FromHandle(handle);
  const auto n = static_cast<uint32_t>(p->numMain);
  if (port < n) {
    p->inputs[port] = static_cast<const float*>(data);
  } else if (port == n) {
    p->sideChain = static_cast<const float*>(data);
  } else if (port < 2 * n + 1) {
    p->outputs[port - n - 1] = static_cast<float*>(data);
  } else if (port == 2 * n + 1) {
    p->enabled = static_cast<const float*>(data);
  } else if (port == 2 * n + 2) {
    p->control = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == 2 * n + 3) {
    p->latency = static_cast<float*>(data);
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
  for (int c = 0; c < p->numMain; ++c) {
    inputs[c] = p->inputs[c] ? p->inputs[c] + begin : nullptr;
    outputs[c] = p->outputs[c] ? p->outputs[c] + begin : nullptr;
  }
  AcfRenderContext context{};
  context.inputs = inputs;
  context.outputs = outputs;
  context.sideChain = p->sideChain ? p->sideChain + begin : nullptr;
  context.numInputs = p->numMain;
  context.numOutputs = p->numMain;
  context.numFrames = static_cast<int32_t>(end - begin);
  context.transportPlaying = p->playing ? 1 : 0;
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

void Run(LV2_Handle handle, uint32_t numFrames) {
  Plugin* p = FromHandle(handle);
  if (p->latency) *p->latency = 0.0f;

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
  return rc == ACF_OK ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

const LV2_State_Interface kStateInterface = {Save, Restore};

const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
  return nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {DUOSCOPE_LV2_MONO_URI, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup,
     ExtensionData},
    {DUOSCOPE_LV2_STEREO_URI, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup,
     ExtensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
