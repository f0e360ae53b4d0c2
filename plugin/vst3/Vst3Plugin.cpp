/*
 * Presents one effect instance to the host as a single counted object that is component, audio
 * processor and edit controller at once. Every face leads through its function table to the same
 * plug-in, so processing, editing and state all act on the same parameters. Process queues the
 * host's parameter changes in the effect between the pieces of audio it has rendered. Changes made
 * inside the effect are found by comparison with lastValues and told to the component handler
 * while a view ticks. A view holds a reference, and dropping the last one destroys the instance.
 */
#include "plugin/vst3/Vst3Plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "plugin/common/ParameterValues.h"
#include "plugin/vst3/Utf16.h"
#include "plugin/vst3/Vst3Streams.h"
#include "plugin/vst3/Vst3View.h"

namespace vst3_bridge {

namespace {

constexpr v3_speaker_arrangement kMono = V3_SPEAKER_M;
constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;
// The order of the input buses in the host's arrays; the output side has only the main bus.
constexpr int32_t kMainBus = 0;
constexpr int32_t kSideChainBus = 1;

// The VST3 ID of a host parameter ID: the bypass's own, or the effect's decimal ID.
bool Vst3IdOf(const char* acfId, v3_param_id* id) {
  if (std::strcmp(acfId, ACF_MASTER_BYPASS_ID) == 0) {
    *id = Vst3Plugin::kBypassParamId;
    return true;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(acfId, &end, 10);
  // Refuses an ID with no digits or with text after them, such as "12a". "-1" wraps to a huge
  // unsigned value and fails the range test. A number equal to the bypass's own ID is refused so
  // that no two parameters share one.
  if (end == acfId || *end != '\0' || value == Vst3Plugin::kBypassParamId || value > INT32_MAX)
    return false;
  *id = static_cast<v3_param_id>(value);
  return true;
}

// The host calls by position, so each table must hold the interface's functions in inheritance
// order: funknown, then the base if there is one, then the interface itself.
struct ComponentTable {
  v3_funknown unknown;
  v3_plugin_base base;
  v3_component component;
};
struct ProcessorTable {
  v3_funknown unknown;
  v3_audio_processor processor;
};
struct ControllerTable {
  v3_funknown unknown;
  v3_plugin_base base;
  v3_edit_controller controller;
};
struct RequirementsTable {
  v3_funknown unknown;
  v3_process_context_requirements requirements;
};
// From here on the tables describe objects the host implements; TableOf reads their function
// pointers through these layouts.
struct QueueTable {
  v3_funknown unknown;
  v3_param_value_queue queue;
};
struct ChangesTable {
  v3_funknown unknown;
  v3_param_changes changes;
};
struct HandlerTable {
  v3_funknown unknown;
  v3_component_handler handler;
};

}  // namespace

// The interface tables: plain functions that find their plug-in and forward to it.
struct Tables {
  // Works for whichever face the host calls through, as the constructor gives each the same owner.
  static Vst3Plugin* P(void* self) { return OwnerOf<Vst3Plugin>(self); }

  static v3_result QueryInterface(void* self, const v3_tuid iid, void** object) {
    return P(self)->QueryInterface(iid, object);
  }
  static uint32_t Ref(void* self) { return P(self)->Ref(); }
  static uint32_t Unref(void* self) { return P(self)->Unref(); }

  // The component and the controller share one initialisation: nothing to do twice.
  static v3_result Initialize(void* self, v3_funknown** context) {
    (void)self, (void)context;
    return V3_OK;
  }
  static v3_result Terminate(void* self) {
    Vst3Plugin* p = P(self);
    // Reached through both the component and the controller. Release clears the pointer, so a
    // second call, or the destructor later, finds nothing to release.
    Release(p->handler);
    return V3_OK;
  }

  // The component.
  static v3_result GetControllerClassId(void* self, v3_tuid classId) {
    (void)self;
    std::memset(classId, 0, sizeof(v3_tuid));
    return V3_NOT_IMPLEMENTED;  // the component is its own controller
  }
  static v3_result SetIoMode(void* self, int32_t mode) {
    (void)self, (void)mode;
    return V3_OK;
  }
  // Also the range check of the other bus functions. There are no event buses, so a media type
  // other than audio has none, and an unknown direction gives 0.
  static int32_t BusCount(void* self, int32_t mediaType, int32_t direction) {
    const Vst3Plugin* p = P(self);
    if (mediaType != V3_AUDIO) return 0;
    if (direction == V3_INPUT) return p->component.numSideChainInputs > 0 ? 2 : 1;
    return direction == V3_OUTPUT ? 1 : 0;
  }
  static v3_result BusInfo(void* self, int32_t mediaType, int32_t direction, int32_t index,
                           v3_bus_info* info) {
    const Vst3Plugin* p = P(self);
    if (!info || index < 0 || index >= BusCount(self, mediaType, direction)) return V3_INVALID_ARG;
    *info = v3_bus_info{};
    info->media_type = V3_AUDIO;
    info->direction = direction;
    if (index == kMainBus) {
      const bool input = direction == V3_INPUT;
      info->channel_count = input ? p->component.numInputs : p->component.numOutputs;
      ToUtf16(input ? "Input" : "Output", info->bus_name, std::size(info->bus_name));
      info->bus_type = V3_MAIN;
      info->flags = V3_DEFAULT_ACTIVE;
    } else {
      // Must agree with the mono arrangement reported for this bus and with RenderFrames, which
      // reads its first channel only.
      info->channel_count = 1;
      ToUtf16("Side-chain", info->bus_name, std::size(info->bus_name));
      info->bus_type = V3_AUX;
      info->flags = V3_DEFAULT_ACTIVE;
    }
    return V3_OK;
  }
  static v3_result RoutingInfo(void* self, v3_routing_info* input, v3_routing_info* output) {
    (void)self, (void)input, (void)output;
    return V3_NOT_IMPLEMENTED;
  }
  static v3_result ActivateBus(void* self, int32_t mediaType, int32_t direction, int32_t index,
                               v3_bool state) {
    Vst3Plugin* p = P(self);
    if (index < 0 || index >= BusCount(self, mediaType, direction)) return V3_INVALID_ARG;
    // Only the side-chain's state matters to rendering. It is atomic because RenderFrames reads it
    // while the host may switch the bus from another thread. Main buses accept the call without
    // effect.
    if (direction == V3_INPUT && index == kSideChainBus) p->sideChainActive.store(state != 0);
    return V3_OK;
  }
  static v3_result SetActive(void* self, v3_bool state) {
    Vst3Plugin* p = P(self);
    // Deactivation needs no work: whatever has to be reset is reset at the next activation.
    if (state) {
      // A fresh start of the stream: the transport is unknown again.
      p->renderer.Start();
    }
    return V3_OK;
  }
  static v3_result SetState(void* self, v3_bstream** stream) { return P(self)->SetState(stream); }
  static v3_result GetState(void* self, v3_bstream** stream) { return P(self)->GetState(stream); }

  // The audio processor.
  static v3_speaker_arrangement MainArrangement(const Vst3Plugin* p, int32_t channels) {
    (void)p;
    // Other channel counts have no arrangement here and give 0.
    return channels == 1 ? kMono : channels == 2 ? kStereo : 0;
  }
  static v3_result SetBusArrangements(void* self, v3_speaker_arrangement* inputs, int32_t numInputs,
                                      v3_speaker_arrangement* outputs, int32_t numOutputs) {
    // The layout is fixed, so nothing is stored: the call only says whether the host's proposal is
    // the plug-in's own. A stereo plug-in with side-chain takes inputs of stereo then mono, and
    // refuses the same without the mono bus. The host can then ask GetBusArrangement for what is
    // supported.
    const Vst3Plugin* p = P(self);
    const int32_t ownInputs = BusCount(self, V3_AUDIO, V3_INPUT);
    if (!inputs || !outputs || numInputs != ownInputs || numOutputs != 1) return V3_FALSE;
    if (inputs[kMainBus] != MainArrangement(p, p->component.numInputs) ||
        outputs[kMainBus] != MainArrangement(p, p->component.numOutputs))
      return V3_FALSE;
    if (ownInputs > 1 && inputs[kSideChainBus] != kMono) return V3_FALSE;
    return V3_OK;
  }
  static v3_result GetBusArrangement(void* self, int32_t direction, int32_t index,
                                     v3_speaker_arrangement* arrangement) {
    const Vst3Plugin* p = P(self);
    if (!arrangement || index < 0 || index >= BusCount(self, V3_AUDIO, direction))
      return V3_INVALID_ARG;
    // Only an input can get here with this index, as the single output bus fails the range check
    // above.
    if (index == kSideChainBus)
      *arrangement = kMono;
    else
      *arrangement = MainArrangement(
          p, direction == V3_INPUT ? p->component.numInputs : p->component.numOutputs);
    return V3_OK;
  }
  static v3_result CanProcessSampleSize(void* self, int32_t size) {
    (void)self;
    // SetupProcessing and Process refuse other sample sizes too; the three must change together.
    return size == V3_SAMPLE_32 ? V3_OK : V3_FALSE;
  }
  static uint32_t LatencySamples(void* self) { return P(self)->latency; }
  static v3_result SetupProcessing(void* self, v3_process_setup* setup) {
    Vst3Plugin* p = P(self);
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates; the
    // isfinite test is left to catch infinity.
    if (!setup || setup->symbolic_sample_size != V3_SAMPLE_32 || !(setup->sample_rate > 0.0) ||
        !std::isfinite(setup->sample_rate))
      return V3_INVALID_ARG;
    p->renderer.Reserve(setup->max_block_size);
    // The analysis starts anew at this rate.
    return p->effect.setSampleRate(p->instance, setup->sample_rate) == ACF_OK ? V3_OK
                                                                              : V3_INTERNAL_ERR;
  }
  static v3_result SetProcessing(void* self, v3_bool state) {
    (void)self, (void)state;
    return V3_OK;
  }
  static v3_result Process(void* self, v3_process_data* data) { return P(self)->Process(data); }
  static uint32_t TailSamples(void* self) {
    (void)self;
    return 0;
  }

  // The edit controller.
  static v3_result SetComponentState(void* self, v3_bstream** stream) {
    // The component's state is already the effect's own.
    (void)self, (void)stream;
    return V3_OK;
  }
  static v3_result SetControllerState(void* self, v3_bstream** stream) {
    (void)self, (void)stream;
    return V3_OK;
  }
  static v3_result GetControllerState(void* self, v3_bstream** stream) {
    (void)self, (void)stream;
    return V3_OK;
  }
  // Counts the parameters kept by the constructor, which can be fewer than the effect reports.
  static int32_t ParamCount(void* self) { return static_cast<int32_t>(P(self)->params.size()); }
  static v3_result ParamInfo(void* self, int32_t index, v3_param_info* info) {
    const Vst3Plugin* p = P(self);
    if (!info || index < 0 || static_cast<size_t>(index) >= p->params.size()) return V3_INVALID_ARG;
    // The index is a position in params, not the effect's own parameter index; everything else
    // goes by ID.
    const Vst3Plugin::Param& param = p->params[static_cast<size_t>(index)];
    *info = v3_param_info{};
    info->param_id = param.id;
    ToUtf16(param.info.name, info->title, std::size(info->title));
    ToUtf16(param.info.name, info->short_title, std::size(info->short_title));
    ToUtf16("", info->units, std::size(info->units));
    // VST3 counts steps, not values: a range of 0 to 3 has 3 steps for its four values, and 0
    // means continuous.
    info->step_count =
        param.stepped ? static_cast<int32_t>(param.info.maxValue - param.info.minValue) : 0;
    info->default_normalised_value = p->ToNormalized(param, param.info.defaultValue);
    info->unit_id = 0;
    if (param.info.automatable) info->flags |= V3_PARAM_CAN_AUTOMATE;
    // The bypass is marked as such and never as a list. A parameter with a single step is an
    // on/off switch, so only those with more values are lists.
    if (param.id == Vst3Plugin::kBypassParamId)
      info->flags |= V3_PARAM_IS_BYPASS;
    else if (param.stepped && info->step_count > 1)
      info->flags |= V3_PARAM_IS_LIST;
    return V3_OK;
  }
  static v3_result StringForValue(void* self, v3_param_id id, double normalized,
                                  v3_str_128 output) {
    const Vst3Plugin* p = P(self);
    const Vst3Plugin::Param* param = p->FindParam(id);
    // NaN has to be refused here, since std::clamp would let it through to the effect.
    if (!param || !output || std::isnan(normalized)) return V3_INVALID_ARG;
    char text[128] = {};
    if (p->effect.getParameterText(p->instance, param->info.id, std::clamp(normalized, 0.0, 1.0),
                                   text, sizeof(text)) != ACF_OK)
      return V3_INVALID_ARG;
    ToUtf16(text, output, 128);
    return V3_OK;
  }
  static v3_result ValueForString(void* self, v3_param_id id, int16_t* input, double* output) {
    const Vst3Plugin* p = P(self);
    const Vst3Plugin::Param* param = p->FindParam(id);
    if (!param || !input || !output) return V3_INVALID_ARG;
    // Reading stops at the NUL, or after 1024 units if there is none. Text that cannot be parsed
    // gives V3_FALSE and leaves output as it was.
    const std::string text = FromUtf16(input, 1024);
    return p->TextToNormalized(*param, text.c_str(), output) ? V3_OK : V3_FALSE;
  }
  static double NormalizedToPlain(void* self, v3_param_id id, double normalized) {
    const Vst3Plugin* p = P(self);
    const Vst3Plugin::Param* param = p->FindParam(id);
    // An unknown ID hands the number back unchanged, as this call has no way to report an error.
    // PlainToNormalized does the same.
    return param ? p->ToPlain(*param, std::clamp(normalized, 0.0, 1.0)) : normalized;
  }
  static double PlainToNormalized(void* self, v3_param_id id, double plain) {
    const Vst3Plugin* p = P(self);
    const Vst3Plugin::Param* param = p->FindParam(id);
    return param ? p->ToNormalized(*param, plain) : plain;
  }
  static double GetNormalized(void* self, v3_param_id id) {
    const Vst3Plugin* p = P(self);
    const Vst3Plugin::Param* param = p->FindParam(id);
    // An unknown ID reads as 0.
    double value = 0.0;
    if (param) p->effect.getParameterNormalized(p->instance, param->info.id, &value);
    return value;
  }
  static v3_result SetNormalized(void* self, v3_param_id id, double normalized) {
    Vst3Plugin* p = P(self);
    const Vst3Plugin::Param* param = p->FindParam(id);
    if (!param || std::isnan(normalized)) return V3_INVALID_ARG;
    if (p->effect.setParameterNormalized(p->instance, param->info.id,
                                         std::clamp(normalized, 0.0, 1.0)) != ACF_OK)
      return V3_INTERNAL_ERR;
    // The host set it: nothing to tell it back.
    const size_t index = static_cast<size_t>(param - p->params.data());
    // Read back rather than copied from the argument, because the effect may hold another value,
    // for instance one rounded to a step. PollParameters compares with what the effect returns,
    // and a mismatch would be told to the host as a change.
    p->effect.getParameterNormalized(p->instance, param->info.id, &p->lastValues[index]);
    return V3_OK;
  }
  static v3_result SetComponentHandler(void* self, v3_component_handler** handler) {
    Vst3Plugin* p = P(self);
    // Without this test, setting the same handler again would release it before taking the new
    // reference, which could destroy it in between.
    if (handler == p->handler) return V3_OK;
    Release(p->handler);
    if (handler) {
      // The plug-in keeps its own reference until another handler comes, Terminate is called or it
      // is destroyed. A null handler only drops the old one.
      TableOf<v3_funknown>(handler)->ref(handler);
      p->handler = handler;
    }
    return V3_OK;
  }
  static v3_plugin_view** CreateView(void* self, const char* name) {
    return P(self)->CreateView(name);
  }

  static uint32_t ContextRequirements(void* self) {
    (void)self;
    // The playing flag is all that Process reads from the context; reading more of it means asking
    // for more here.
    return V3_PROCESS_CTX_NEED_TRANSPORT_STATE;
  }

  // Shared by all the tables, so any face can be queried for any other and they all count on one
  // reference counter.
  static constexpr v3_funknown kUnknown = {QueryInterface, Ref, Unref};
  // The entries are positional and must keep the order of the interface structs; swapped functions
  // of the same signature would compile and be called in each other's place.
  static constexpr ComponentTable kComponent = {
      kUnknown,
      {Initialize, Terminate},
      {GetControllerClassId, SetIoMode, BusCount, BusInfo, RoutingInfo, ActivateBus, SetActive,
       SetState, GetState}};
  static constexpr ProcessorTable kProcessor = {
      kUnknown,
      {SetBusArrangements, GetBusArrangement, CanProcessSampleSize, LatencySamples, SetupProcessing,
       SetProcessing, Process, TailSamples}};
  static constexpr ControllerTable kController = {
      kUnknown,
      {Initialize, Terminate},
      {SetComponentState, SetControllerState, GetControllerState, ParamCount, ParamInfo,
       StringForValue, ValueForString, NormalizedToPlain, PlainToNormalized, GetNormalized,
       SetNormalized, SetComponentHandler, CreateView}};
  static constexpr RequirementsTable kRequirements = {kUnknown, {ContextRequirements}};
};

v3_result Vst3Plugin::Create(const AcfEffectInterface& effect,
                             const AcfComponentDescription& component, uint32_t chunkId,
                             uint32_t latency, const v3_tuid iid, void** object) {
  if (!object) return V3_INVALID_ARG;
  *object = nullptr;
  auto* plugin = new (std::nothrow) Vst3Plugin(effect, component, chunkId, latency);
  if (!plugin) return V3_NOMEM;
  // The constructor cannot return an error, so a missing instance is its sign that the effect
  // could not be created.
  if (!plugin->instance) {
    delete plugin;
    return V3_INTERNAL_ERR;
  }
  // A successful query takes the reference that the caller receives. After a failed one nobody
  // holds any, so the object is deleted directly instead of through Unref.
  const v3_result result = plugin->QueryInterface(iid, object);
  if (result != V3_OK) delete plugin;
  return result;
}

// The parameter list, read once: the audio thread looks parameters up in it without allocating.
Vst3Plugin::Vst3Plugin(const AcfEffectInterface& effectTable,
                       const AcfComponentDescription& effectComponent, uint32_t effectChunkId,
                       uint32_t effectLatency)
    : effect(effectTable),
      component(effectComponent),
      chunkId(effectChunkId),
      latency(effectLatency),
      renderer(effectTable) {
  componentFace = {&Tables::kComponent, this};
  processorFace = {&Tables::kProcessor, this};
  controllerFace = {&Tables::kController, this};
  requirementsFace = {&Tables::kRequirements, this};
  // If this fails, the object stays without parameters, and Create deletes it before any host sees
  // it.
  instance = effect.create();
  renderer.SetInstance(instance);
  if (!instance) return;
  access = {&effect, instance};
  const int32_t count = effect.getParameterCount(instance);
  // A negative count is taken as zero, as its cast to size_t would be enormous.
  params.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    Param param;
    // Parameters that cannot be read or have no usable VST3 ID are left out, so the host never
    // learns of them and positions in params may differ from i.
    if (effect.getParameterInfo(instance, i, &param.info) != ACF_OK) continue;
    if (!Vst3IdOf(param.info.id, &param.id)) continue;
    param.stepped = bridge::IsStepped(param.info);
    params.push_back(param);
  }
  // Sets the baseline, so that the first poll reports only what has changed since creation.
  // lastValues has one entry for each of params, in the same order.
  ReadParameterValues(&lastValues);
  // Room for a host that processes before it sets the processing up.
  renderer.Reserve(4096);
}

Vst3Plugin::~Vst3Plugin() {
  Release(handler);
  // The instance is null when the effect could not be created.
  if (instance) effect.destroy(instance);
}

v3_result Vst3Plugin::QueryInterface(const v3_tuid iid, void** object) {
  if (!object) return V3_INVALID_ARG;
  *object = nullptr;
  // Handled before the rest because this pointer is no counted face: it adds no reference and must
  // not be released.
  if (v3_tuid_match(iid, kVst3AcfInstanceIid)) {
    *object = &access;
    return V3_OK;
  }
  // The unknown interface is always answered with the component's face, whichever face was asked,
  // so a host can compare these pointers to tell whether two interfaces belong to one object.
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
      v3_tuid_match(iid, v3_component_iid))
    *object = &componentFace;
  else if (v3_tuid_match(iid, v3_audio_processor_iid))
    *object = &processorFace;
  else if (v3_tuid_match(iid, v3_edit_controller_iid))
    *object = &controllerFace;
  else if (v3_tuid_match(iid, v3_process_context_requirements_iid))
    *object = &requirementsFace;
  if (!*object) return V3_NO_INTERFACE;
  // Taken only once a face has been found, so a refused query leaves the count alone.
  Ref();
  return V3_OK;
}

uint32_t Vst3Plugin::Ref() {
  return refs.fetch_add(1) + 1;
}

uint32_t Vst3Plugin::Unref() {
  // Kept in a local because the object may be gone by the time the count is returned.
  const uint32_t left = refs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

void Vst3Plugin::RenderFrames(const v3_process_data* data, int32_t begin, int32_t end) {
  // Process asks for an empty range when changes share an offset, or when one lies at the block's
  // start.
  if (begin >= end) return;
  bridge::BlockRenderer::Block block;
  if (data->num_input_buses >= 1 && data->inputs) {
    const v3_audio_bus_buffers& main = data->inputs[kMainBus];
    if (main.channel_buffers_32) {
      // Extra host channels are ignored and missing ones are not made up: a six-channel bus on a
      // stereo plug-in gives 2, a mono one gives 1. Buffers are passed from their first frame, and
      // begin and end select the part to render.
      block.numInputs = std::clamp(main.num_channels, int32_t{0}, component.numInputs);
      for (int32_t c = 0; c < block.numInputs; ++c) block.inputs[c] = main.channel_buffers_32[c];
    }
    // Relaxed order is enough, as the flag stands alone and guards no other data. A host may also
    // leave out the bus or its buffers, so each is tested before use.
    if (data->num_input_buses > kSideChainBus && sideChainActive.load(std::memory_order_relaxed)) {
      const v3_audio_bus_buffers& side = data->inputs[kSideChainBus];
      if (side.channel_buffers_32 && side.num_channels >= 1)
        block.sideChain = side.channel_buffers_32[0];
    }
  }
  if (data->num_output_buses >= 1 && data->outputs) {
    const v3_audio_bus_buffers& main = data->outputs[kMainBus];
    if (main.channel_buffers_32) {
      block.numOutputs = std::clamp(main.num_channels, int32_t{0}, component.numOutputs);
      for (int32_t c = 0; c < block.numOutputs; ++c) block.outputs[c] = main.channel_buffers_32[c];
    }
  }
  renderer.Render(block, begin, end);
}

// The block is cut at each parameter change's offset, the changes of all queues merged in time
// order, so that the audio before a change is analysed with the values before it.
v3_result Vst3Plugin::Process(v3_process_data* data) {
  if (!data) return V3_INVALID_ARG;
  if (data->symbolic_sample_size != V3_SAMPLE_32) return V3_INVALID_ARG;
  // A block of zero frames still passes its parameter changes to the effect: every offset is
  // clamped to 0 and no audio is rendered.
  const int32_t frames = std::max(data->nframes, int32_t{0});
  // The transport at the block's first frame; a host without one runs free (playing).
  renderer.SetPlaying(!data->ctx || (data->ctx->state & V3_PROCESS_CTX_PLAYING) != 0);

  // A place in one parameter's queue: offset and value hold the point at next, and the queue is
  // used up when next reaches count.
  struct Cursor {
    v3_param_value_queue** queue;
    const Param* param;
    int32_t next;
    int32_t count;
    int32_t offset;
    double value;
  };
  // A fixed array on the stack, so following the queues allocates nothing on the audio thread.
  std::array<Cursor, kMaxQueues> cursors;
  int numCursors = 0;
  // Moves to the first point from next on that can be read and is finite, passing over the others.
  // It must run after each change of next, or offset and value would still be those of the
  // previous point.
  const auto load = [](Cursor& c) {
    while (c.next < c.count) {
      if (TableOf<QueueTable>(c.queue)->queue.get_point(c.queue, c.next, &c.offset, &c.value) ==
              V3_OK &&
          std::isfinite(c.value))
        return;
      ++c.next;
    }
  };
  if (v3_param_changes** changes = data->input_params) {
    ChangesTable* table = TableOf<ChangesTable>(changes);
    const int32_t count = table->changes.get_param_count(changes);
    for (int32_t i = 0; i < count; ++i) {
      v3_param_value_queue** queue = table->changes.get_param_data(changes, i);
      if (!queue) continue;
      QueueTable* q = TableOf<QueueTable>(queue);
      const Param* param = FindParam(q->queue.get_param_id(queue));
      // Changes to parameters the plug-in does not list are dropped.
      if (!param) continue;
      Cursor c{queue, param, 0, q->queue.get_point_count(queue), 0, 0.0};
      if (numCursors < kMaxQueues) {
        load(c);
        // A queue without a usable point takes up no cursor.
        if (c.next < c.count) cursors[static_cast<size_t>(numCursors++)] = c;
        continue;
      }
      // Beyond the queues followed: the last value, at the block's start.
      for (c.next = c.count - 1; c.next >= 0; --c.next) {
        // Searches backwards, since the last usable point is the value the parameter should end
        // the block with.
        if (q->queue.get_point(queue, c.next, &c.offset, &c.value) == V3_OK &&
            std::isfinite(c.value)) {
          effect.queueParameterNormalized(instance, param->info.id, std::clamp(c.value, 0.0, 1.0));
          break;
        }
      }
    }
  }
  int32_t done = 0;
  for (;;) {
    Cursor* first = nullptr;
    for (int i = 0; i < numCursors; ++i) {
      Cursor& c = cursors[static_cast<size_t>(i)];
      // Takes the earliest pending point; the strict comparison lets the earlier queue go first at
      // equal offsets. With A at 0 and 64, B at 64 and 128 frames: A is queued, frames 0 to 64 are
      // rendered, A and B are queued, then 64 to 128 are rendered.
      if (c.next < c.count && (!first || c.offset < first->offset)) first = &c;
    }
    if (!first) break;
    // Rendering never goes back: an offset before done counts as done, and one past the end as the
    // end, so 200 in a block of 128 becomes 128. As done never exceeds frames, the clamp's bounds
    // stay in order.
    const int32_t at = std::clamp(first->offset, done, frames);
    RenderFrames(data, done, at);
    done = at;
    // Queued after the audio before it has been rendered and before the next piece, which is what
    // makes the change take hold at its offset.
    effect.queueParameterNormalized(instance, first->param->info.id,
                                    std::clamp(first->value, 0.0, 1.0));
    ++first->next;
    load(*first);
  }
  // The rest after the last change, or the whole block when there was none.
  RenderFrames(data, done, frames);
  return V3_OK;
}

// A linear search that allocates nothing. The pointer stays valid because params is not altered
// after construction, and SetNormalized relies on it pointing into params to work out the index.
const Vst3Plugin::Param* Vst3Plugin::FindParam(v3_param_id id) const {
  for (const Param& param : params)
    if (param.id == id) return &param;
  return nullptr;
}

double Vst3Plugin::ToNormalized(const Param& param, double plain) const {
  return bridge::PlainToNormalized(param.info, plain);
}

double Vst3Plugin::ToPlain(const Param& param, double normalized) const {
  return bridge::NormalizedToPlain(param.info, param.stepped, normalized);
}

bool Vst3Plugin::TextToNormalized(const Param& param, const char* text, double* normalized) const {
  double plain = 0.0;
  // On text that cannot be parsed, normalized is left untouched.
  if (!bridge::TextToPlain(effect, instance, param.info, param.stepped, text, &plain)) return false;
  *normalized = ToNormalized(param, plain);
  return true;
}

void Vst3Plugin::ReadParameterValues(std::vector<double>* values) const {
  // Starts from zeros, so a value the effect does not supply reads as 0 and the positions still
  // match params.
  values->assign(params.size(), 0.0);
  for (size_t i = 0; i < params.size(); ++i)
    effect.getParameterNormalized(instance, params[i].info.id, &(*values)[i]);
}

// Called at each tick of an open view. It allocates and calls the host, so it does not belong on
// the audio thread.
void Vst3Plugin::PollParameters() {
  std::vector<double> values;
  ReadParameterValues(&values);
  if (values == lastValues) return;
  std::vector<double> before = std::move(lastValues);
  // Updated before the host is told, because the host may answer an edit by calling SetNormalized,
  // which writes lastValues itself. It also moves on without a handler, so a handler set later
  // hears only of later changes.
  lastValues = std::move(values);
  if (!handler) return;
  HandlerTable* table = TableOf<HandlerTable>(handler);
  for (size_t i = 0; i < params.size(); ++i) {
    if (i < before.size() && before[i] == lastValues[i]) continue;
    // Hosts record automation between begin and end, so each changed parameter gets a complete
    // gesture of its own.
    table->handler.begin_edit(handler, params[i].id);
    table->handler.perform_edit(handler, params[i].id, lastValues[i]);
    table->handler.end_edit(handler, params[i].id);
  }
}

v3_result Vst3Plugin::GetState(v3_bstream** stream) {
  uint32_t size = 0;
  if (effect.getChunkSize(instance, chunkId, &size) != ACF_OK) return V3_INTERNAL_ERR;
  std::vector<uint8_t> chunk(size);
  // An empty chunk is not fetched but is still written, as a state of no bytes. A failing effect
  // is an internal error, a failing stream V3_FALSE.
  if (size > 0 && effect.getChunk(instance, chunkId, chunk.data(), size) != ACF_OK)
    return V3_INTERNAL_ERR;
  return WriteAll(stream, chunk) ? V3_OK : V3_FALSE;
}

// A stream that fails leaves the state as it was; any bytes it gives restore (the effect takes
// what it can read of them and keeps each value in its range).
v3_result Vst3Plugin::SetState(v3_bstream** stream) {
  std::vector<uint8_t> chunk;
  // The effect takes a 32-bit size; a longer chunk would be silently shortened by the cast below.
  if (!ReadAll(stream, &chunk) || chunk.size() > UINT32_MAX) return V3_FALSE;
  if (effect.setChunk(instance, chunkId, chunk.empty() ? nullptr : chunk.data(),
                      static_cast<uint32_t>(chunk.size())) != ACF_OK)
    return V3_FALSE;
  // The host reads the restored values itself.
  ReadParameterValues(&lastValues);
  return V3_OK;
}

v3_plugin_view** Vst3Plugin::CreateView(const char* name) {
  if (!name || std::strcmp(name, "editor") != 0) return nullptr;
  // An effect without an editor gives the host no view.
  if (!effect.getExtension(ACF_EXTENSION_EDITOR)) return nullptr;
  Vst3View::Hooks hooks;
  hooks.ticked = [this] { PollParameters(); };
  // Pairs with the Ref below. Both hooks capture this, which stays valid because the view's
  // reference is given back only through this one.
  hooks.released = [this] { Unref(); };
  Ref();  // the view keeps the plug-in alive
  v3_plugin_view** view = Vst3View::Create(effect, instance, std::move(hooks));
  // No view exists to give the reference back, so it is dropped here.
  if (!view) Unref();
  return view;
}

}  // namespace vst3_bridge
