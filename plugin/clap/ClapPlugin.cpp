/*
 * Adapts one instance of the effect's function table to the CLAP C interface. The host holds a
 * clap_plugin_t whose plugin_data leads back to the object, and GetExtension hands out static
 * tables whose functions make the same trip. Audio goes through Process, which cuts the block at
 * parameter and transport events and renders the pieces in order, so that each event acts from its
 * own frame. Parameter changes from the host are queued on the effect, while changes made
 * elsewhere are found by comparing its values with lastValues on the main thread. An editor
 * running on its own thread leaves atomic flags and asks for a callback, and OnMainThread does the
 * work.
 */
#include "plugin/clap/ClapPlugin.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/clap/ClapPosixFd.h"
#include "plugin/clap/StateStreams.h"
#include "plugin/common/ParameterValues.h"

namespace clap_bridge {

namespace {

// CLAP numbers input and output ports separately, so the main input and the main output can share
// ID 0, and each can name the other as its in-place pair by that number.
constexpr uint32_t kMainPortId = 0;
constexpr uint32_t kSideChainPortId = 1;

// The CLAP ID of a host parameter ID: the bypass's own, or the effect's decimal ID.
bool ClapIdOf(const char* acfId, clap_id* id) {
  // The bypass is tested first because its ID need not be a number.
  if (std::strcmp(acfId, ACF_MASTER_BYPASS_ID) == 0) {
    *id = ClapPlugin::kBypassParamId;
    return true;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(acfId, &end, 10);
  // The whole text must be a number: "12" gives 12, "12a" stops at the a and fails, and empty text
  // fails because nothing was consumed. A number equal to the bypass's ID is refused so that two
  // parameters never answer to one ID. CLAP_INVALID_ID and above are refused before the cast,
  // since unsigned long may be wider than clap_id.
  if (end == acfId || *end != '\0' || value == ClapPlugin::kBypassParamId ||
      value >= CLAP_INVALID_ID)
    return false;
  *id = static_cast<clap_id>(value);
  return true;
}

// Cuts text that is too long and still ends it with a zero byte. The text is passed as an
// argument, not as the format, so a percent sign in a name is copied as it is.
void CopyText(char* to, size_t capacity, const char* text) {
  if (capacity == 0) return;
  std::snprintf(to, capacity, "%s", text);
}

}  // namespace

// The extension tables: plain functions that find their plug-in and forward to it.
struct Extensions {
  // Audio ports: the main input and output, of the configuration's width and processed in place,
  // and the one-channel side-chain input.
  static uint32_t PortCount(const clap_plugin_t* plugin, bool isInput) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    // An effect with a side-chain has two inputs and one output, otherwise one of each. PortInfo
    // takes its bounds from here, so the two cannot disagree.
    return isInput ? 1u + static_cast<uint32_t>(p->component.numSideChainInputs > 0 ? 1 : 0) : 1u;
  }

  static bool PortInfo(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                       clap_audio_port_info_t* info) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    // After this check index 1 can only be the side-chain input, which is why the code past the
    // main port's branch tests neither isInput nor the component again.
    if (!info || index >= PortCount(plugin, isInput)) return false;
    *info = clap_audio_port_info_t{};
    if (index == 0) {
      const int32_t channels = isInput ? p->component.numInputs : p->component.numOutputs;
      info->id = kMainPortId;
      CopyText(info->name, sizeof(info->name), isInput ? "Input" : "Output");
      info->flags = CLAP_AUDIO_PORT_IS_MAIN;
      info->channel_count = static_cast<uint32_t>(channels);
      // A width other than 1 or 2 has no standard port type here, and null tells the host to go by
      // channel_count.
      info->port_type = channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
      info->in_place_pair = kMainPortId;
      return true;
    }
    info->id = kSideChainPortId;
    CopyText(info->name, sizeof(info->name), "Side-chain");
    info->flags = 0;
    info->channel_count = 1;
    info->port_type = CLAP_PORT_MONO;
    // The side-chain has no output to share a buffer with.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
  }

  static uint32_t Latency(const clap_plugin_t* plugin) { return ClapPlugin::From(plugin)->latency; }

  // Parameters.
  static uint32_t ParamCount(const clap_plugin_t* plugin) {
    return static_cast<uint32_t>(ClapPlugin::From(plugin)->params.size());
  }

  static bool ParamInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    if (!info || index >= p->params.size()) return false;
    const ClapPlugin::Param& param = p->params[index];
    *info = clap_param_info_t{};
    info->id = param.id;
    // The bypass is marked stepped whatever param.stepped says; TextToValue makes the same
    // exception, so the two should change together.
    if (param.id == ClapPlugin::kBypassParamId)
      info->flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;
    else if (param.stepped)
      info->flags = CLAP_PARAM_IS_STEPPED;
    if (param.info.automatable) info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    CopyText(info->name, sizeof(info->name), param.info.name);
    CopyText(info->module, sizeof(info->module), "");
    info->min_value = param.info.minValue;
    info->max_value = param.info.maxValue;
    info->default_value = param.info.defaultValue;
    return true;
  }

  static bool ParamValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    const ClapPlugin::Param* param = p->FindParam(id);
    double normalized = 0.0;
    // An unknown ID or a failed read returns false and leaves *value untouched.
    if (!param || !value ||
        p->effect.getParameterNormalized(p->instance, param->info.id, &normalized) != ACF_OK)
      return false;
    *value = p->ToPlain(*param, normalized);
    return true;
  }

  static bool ValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display,
                          uint32_t size) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    const ClapPlugin::Param* param = p->FindParam(id);
    // NaN is turned away before the conversion, as it is for parameter events. A size of 0 leaves
    // no room even for the closing zero byte.
    if (!param || !display || size == 0 || std::isnan(value)) return false;
    return p->effect.getParameterText(
               p->instance, param->info.id, p->ToNormalized(*param, value), display,
               static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX))) == ACF_OK;
  }

  // A stepped parameter's text is one of its values' texts (or a whole number in its range); any
  // other parameter's is a number in its range.
  static bool TextToValue(const clap_plugin_t* plugin, clap_id id, const char* display,
                          double* value) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    const ClapPlugin::Param* param = p->FindParam(id);
    if (!param || !display || !value) return false;
    return bridge::TextToPlain(p->effect, p->instance, param->info,
                               param->stepped || param->id == ClapPlugin::kBypassParamId, display,
                               value);
  }

  // Used when the host has parameter changes but no audio block to carry them. The events are
  // queued without rendering, so their times play no part.
  static void Flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                    const clap_output_events_t* out) {
    (void)out;
    ClapPlugin::From(plugin)->ApplyParamEvents(in);
  }

  // State: the effect's chunk, byte for byte.
  static bool Save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    const ClapPlugin* p = ClapPlugin::From(plugin);
    uint32_t size = 0;
    if (p->effect.getChunkSize(p->instance, p->chunkId, &size) != ACF_OK) return false;
    std::vector<uint8_t> chunk(size);
    // An empty chunk skips the second call, since data() of an empty vector may be null, and an
    // empty state is then written.
    if (size > 0 && p->effect.getChunk(p->instance, p->chunkId, chunk.data(), size) != ACF_OK)
      return false;
    return WriteAll(stream, chunk);
  }

  // A stream that fails leaves the state as it was; any bytes it gives restore (the effect
  // takes what it can read of them and keeps each value in its range).
  static bool Load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    std::vector<uint8_t> chunk;
    // The size goes to the effect as 32 bits; a longer chunk is refused because the cast would
    // otherwise drop its upper bits.
    if (!ReadAll(stream, &chunk) || chunk.size() > UINT32_MAX) return false;
    if (p->effect.setChunk(p->instance, p->chunkId, chunk.empty() ? nullptr : chunk.data(),
                           static_cast<uint32_t>(chunk.size())) != ACF_OK)
      return false;
    // The baseline is renewed before the host is told. Otherwise the next PollParameters would
    // take the loaded values for a change, ask for a second rescan and mark the fresh state dirty.
    p->ReadParameterValues(&p->lastValues);
    const auto* hostParams =
        static_cast<const clap_host_params_t*>(p->host->get_extension(p->host, CLAP_EXT_PARAMS));
    if (hostParams && hostParams->rescan) hostParams->rescan(p->host, CLAP_PARAM_RESCAN_VALUES);
    return true;
  }

  // The editor.
  static bool GuiApiSupported(const clap_plugin_t* plugin, const char* api, bool isFloating) {
    (void)plugin, (void)isFloating;
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
  }

  static bool GuiPreferredApi(const clap_plugin_t* plugin, const char** api, bool* isFloating) {
    (void)plugin;
    if (api) *api = CLAP_WINDOW_API_X11;
    if (isFloating) *isFloating = false;
    return true;
  }

  static bool GuiCreate(const clap_plugin_t* plugin, const char* api, bool isFloating) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    // One editor per plug-in: a second create fails until GuiDestroy has run. Embedded and
    // floating editors are both accepted.
    if (!GuiApiSupported(plugin, api, isFloating) || p->editor) return false;
    ClapEditor::Hooks hooks;
    // The hooks hold a bare pointer to the plug-in. That holds because the plug-in owns the editor
    // and destroys it before anything else in its destructor.
    hooks.requestResize = [p](uint32_t w, uint32_t h) {
      const auto* gui =
          static_cast<const clap_host_gui_t*>(p->host->get_extension(p->host, CLAP_EXT_GUI));
      if (gui && gui->request_resize) gui->request_resize(p->host, w, h);
    };
    hooks.ticked = [p](bool onMainThread) {
      if (onMainThread) {
        p->PollParameters();
      } else if (!p->editorTicked.exchange(true) && p->host->request_callback) {
        p->host->request_callback(p->host);
      }
    };
    hooks.closed = [p](bool onMainThread) {
      if (!onMainThread) {
        // Stored before the request, so that the callback finds it set however soon it runs.
        p->editorClosed.store(true);
        if (p->host->request_callback) p->host->request_callback(p->host);
        return;
      }
      const auto* gui =
          static_cast<const clap_host_gui_t*>(p->host->get_extension(p->host, CLAP_EXT_GUI));
      // False means the editor object still exists: only the window was closed, and p->editor
      // stays until the host calls GuiDestroy.
      if (gui && gui->closed) gui->closed(p->host, false);
    };
    p->editor = std::unique_ptr<ClapEditor>(new (std::nothrow) ClapEditor(
        p->host, p->effect, p->instance, isFloating, std::move(hooks)));
    return p->editor != nullptr;
  }

  static void GuiDestroy(const clap_plugin_t* plugin) { ClapPlugin::From(plugin)->editor.reset(); }

  static bool GuiSetScale(const clap_plugin_t* plugin, double scale) {
    (void)plugin, (void)scale;
    return false;  // the editor has its three sizes, drawn at one pixel per pixel
  }

  static bool GuiGetSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    return p->editor && p->editor->GetSize(width, height);
  }

  // Resizing is allowed, but not to any size: GuiAdjustSize moves the host's proposal to one of
  // the editor's own sizes.
  static bool GuiCanResize(const clap_plugin_t* plugin) {
    (void)plugin;
    return true;
  }

  static bool GuiResizeHints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
    (void)plugin;
    if (!hints) return false;
    *hints = clap_gui_resize_hints_t{};
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = false;
    return true;
  }

  static bool GuiAdjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    (void)plugin;
    if (!width || !height) return false;
    // Static, so the host can ask before an editor exists.
    ClapEditor::AdjustSize(width, height);
    return true;
  }

  static bool GuiSetSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    return p->editor && p->editor->SetSize(width, height);
  }

  static bool GuiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    // The window handle is a union, and x11 is the valid member only when api names X11.
    if (!p->editor || !window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0)
      return false;
    return p->editor->SetParent(static_cast<uintptr_t>(window->x11));
  }

  static bool GuiSetTransient(const clap_plugin_t* plugin, const clap_window_t* window) {
    (void)plugin, (void)window;
    return false;
  }

  static void GuiSuggestTitle(const clap_plugin_t* plugin, const char* title) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    if (p->editor) p->editor->SuggestTitle(title);
  }

  static bool GuiShow(const clap_plugin_t* plugin) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    return p->editor && p->editor->Show();
  }

  static bool GuiHide(const clap_plugin_t* plugin) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    return p->editor && p->editor->Hide();
  }

  static void OnTimer(const clap_plugin_t* plugin, clap_id id) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    // The timer and descriptor tables are offered whether or not an editor is open, so a call that
    // comes without one is ignored.
    if (p->editor) p->editor->OnTimer(id);
  }

  static void OnFd(const clap_plugin_t* plugin, int fd, uint32_t flags) {
    ClapPlugin* p = ClapPlugin::From(plugin);
    if (p->editor) p->editor->OnFd(fd, flags);
  }

  // The tables hold no plug-in state, so every instance shares them; each function finds its own
  // object through the plugin argument.
  static constexpr clap_plugin_audio_ports_t kAudioPorts = {PortCount, PortInfo};
  static constexpr clap_plugin_latency_t kLatency = {Latency};
  static constexpr clap_plugin_params_t kParams = {ParamCount,  ParamInfo,   ParamValue,
                                                   ValueToText, TextToValue, Flush};
  static constexpr clap_plugin_state_t kState = {Save, Load};
  static constexpr clap_plugin_gui_t kGui = {
      GuiApiSupported, GuiPreferredApi, GuiCreate,       GuiDestroy,    GuiSetScale,
      GuiGetSize,      GuiCanResize,    GuiResizeHints,  GuiAdjustSize, GuiSetSize,
      GuiSetParent,    GuiSetTransient, GuiSuggestTitle, GuiShow,       GuiHide};
  static constexpr clap_plugin_timer_support_t kTimer = {OnTimer};
  static constexpr ClapPluginPosixFdSupport kPosixFd = {OnFd};
};

const clap_plugin_t* ClapPlugin::Create(const clap_host_t* host,
                                        const clap_plugin_descriptor_t* descriptor,
                                        const AcfEffectInterface& effect,
                                        const AcfComponentDescription& component, uint32_t chunkId,
                                        uint32_t latency) {
  // The host owns what is returned and gives it back through the destroy entry, which deletes the
  // object. An effect that could not create its instance is caught here, because a constructor
  // without exceptions cannot report it; the destructor copes with the null instance.
  auto* plugin =
      new (std::nothrow) ClapPlugin(host, descriptor, effect, component, chunkId, latency);
  if (!plugin) return nullptr;
  if (!plugin->instance) {
    delete plugin;
    return nullptr;
  }
  return &plugin->clapPlugin;
}

ClapPlugin::ClapPlugin(const clap_host_t* clapHost, const clap_plugin_descriptor_t* descriptor,
                       const AcfEffectInterface& effectTable,
                       const AcfComponentDescription& effectComponent, uint32_t effectChunkId,
                       uint32_t effectLatency)
    : host(clapHost),
      effect(effectTable),
      component(effectComponent),
      chunkId(effectChunkId),
      latency(effectLatency),
      renderer(effectTable) {
  // The descriptor is kept by pointer and must outlive the plug-in; the factory passes one from
  // its static catalogue.
  clapPlugin.desc = descriptor;
  // From relies on this pointer, so it has to be set before the host can call any of the functions
  // below.
  clapPlugin.plugin_data = this;
  clapPlugin.init = Init;
  clapPlugin.destroy = Destroy;
  clapPlugin.activate = Activate;
  clapPlugin.deactivate = Deactivate;
  clapPlugin.start_processing = StartProcessing;
  clapPlugin.stop_processing = StopProcessing;
  clapPlugin.reset = Reset;
  clapPlugin.process = Process;
  clapPlugin.get_extension = GetExtension;
  clapPlugin.on_main_thread = OnMainThread;
  instance = effect.create();
  renderer.SetInstance(instance);
  access = {&effect, instance};
}

ClapPlugin::~ClapPlugin() {
  // The editor goes first. It was given this instance, and its timer may still be running on its
  // own thread and calling hooks that use the plug-in; destroying the instance earlier would leave
  // both with a dead pointer.
  editor.reset();
  if (instance) effect.destroy(instance);
}

ClapPlugin* ClapPlugin::From(const clap_plugin_t* plugin) {
  return static_cast<ClapPlugin*>(plugin->plugin_data);
}

// The parameter list, read once: the audio thread looks parameters up in it without allocating.
bool ClapPlugin::Init(const clap_plugin_t* plugin) {
  ClapPlugin* p = From(plugin);
  const int32_t count = p->effect.getParameterCount(p->instance);
  // Pointers from FindParam lead into this vector, so it is filled here and left alone afterwards.
  // Clearing first keeps a repeated call from listing parameters twice, and a negative count is
  // treated as none.
  p->params.clear();
  p->params.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    Param param;
    // A parameter that cannot be described or has no usable CLAP ID is left out, so a host index
    // is a position in params and not necessarily the effect's own index.
    if (p->effect.getParameterInfo(p->instance, i, &param.info) != ACF_OK) continue;
    if (!ClapIdOf(param.info.id, &param.id)) continue;
    param.stepped = bridge::IsStepped(param.info);
    p->params.push_back(param);
  }
  // Sets the baseline for PollParameters, so that the first tick does not report the starting
  // values as a change.
  p->ReadParameterValues(&p->lastValues);
  return true;
}

void ClapPlugin::Destroy(const clap_plugin_t* plugin) {
  delete From(plugin);
}

bool ClapPlugin::Activate(const clap_plugin_t* plugin, double rate, uint32_t minFrames,
                          uint32_t maxFrames) {
  (void)minFrames;
  ClapPlugin* p = From(plugin);
  // Written as a negation so that NaN fails too, as every comparison with it is false; isfinite
  // then stops infinity.
  if (!(rate > 0.0) || !std::isfinite(rate)) return false;
  // Done here, off the audio thread, for the largest block the host has announced.
  p->renderer.Reserve(maxFrames);
  // A fresh start of the stream: the analysis starts anew at this rate, the transport is
  // unknown again.
  if (p->effect.setSampleRate(p->instance, rate) != ACF_OK) return false;
  p->renderer.Start();
  return true;
}

// Nothing is undone: the next Activate reserves, sets the rate and starts the renderer again.
void ClapPlugin::Deactivate(const clap_plugin_t* plugin) {
  (void)plugin;
}

bool ClapPlugin::StartProcessing(const clap_plugin_t* plugin) {
  (void)plugin;
  return true;
}

void ClapPlugin::StopProcessing(const clap_plugin_t* plugin) {
  (void)plugin;
}

// The audio thread cannot reset the effect itself (that waits for its mutex): the next playing
// frame restarts the analysis as a transport start does.
void ClapPlugin::Reset(const clap_plugin_t* plugin) {
  From(plugin)->renderer.Restart();
}

// Renders frames begin up to but not including end. The channel pointers stay at the start of the
// host's block and the range goes to the renderer as offsets, so every piece of one block is built
// from the same pointers. An empty range does nothing, which lets events at frame 0 or at the same
// frame pass through without a special case.
void ClapPlugin::RenderFrames(const clap_process_t* process, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  bridge::BlockRenderer::Block block;
  if (process->audio_inputs_count >= 1 && process->audio_inputs) {
    const clap_audio_buffer_t& main = process->audio_inputs[0];
    if (main.data32) {
      // Takes the smaller of the two widths. A stereo configuration given a one-channel buffer
      // uses 1 input, and a wider buffer is read only as far as the component's width.
      block.numInputs = static_cast<int32_t>(
          std::min<uint32_t>(main.channel_count, static_cast<uint32_t>(component.numInputs)));
      for (int32_t c = 0; c < block.numInputs; ++c) block.inputs[c] = main.data32[c];
    }
    if (process->audio_inputs_count >= 2) {
      // Input 1 is the side-chain, matching the order in PortInfo. When it is absent or has no
      // 32-bit data, the block keeps its default side-chain.
      const clap_audio_buffer_t& side = process->audio_inputs[1];
      if (side.data32 && side.channel_count >= 1) block.sideChain = side.data32[0];
    }
  }
  if (process->audio_outputs_count >= 1 && process->audio_outputs) {
    const clap_audio_buffer_t& main = process->audio_outputs[0];
    if (main.data32) {
      block.numOutputs = static_cast<int32_t>(
          std::min<uint32_t>(main.channel_count, static_cast<uint32_t>(component.numOutputs)));
      for (int32_t c = 0; c < block.numOutputs; ++c) block.outputs[c] = main.data32[c];
    }
  }
  renderer.Render(block, begin, end);
}

// Renders the frames before an event, moves done up to it, then applies it. Events that change
// nothing return before rendering, so they do not split the block.
void ClapPlugin::HandleEvent(const clap_event_header_t* header, uint32_t frames, uint32_t* done,
                             const clap_process_t* process) {
  // Event type numbers have meaning only within their space, so an event from another space could
  // share a number and be misread.
  if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
  // Keeps done from moving back or past the block. With done at 128 and 512 frames, an event at
  // 100 counts as 128 and one at 600 as 512. Clamp needs done to be no greater than frames, which
  // holds because done starts at 0 and only takes values from here.
  const uint32_t at = std::clamp(header->time, *done, frames);
  switch (header->type) {
    case CLAP_EVENT_PARAM_VALUE: {
      // The header carries the event's real size; the cast below would read past a shorter one.
      if (header->size < sizeof(clap_event_param_value_t)) return;
      const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
      const Param* param = FindParam(event->param_id);
      if (!param || std::isnan(event->value)) return;
      RenderFrames(process, *done, at);
      *done = at;
      // Queued after the earlier frames are rendered, so those cannot pick up the new value.
      effect.queueParameterNormalized(instance, param->info.id, ToNormalized(*param, event->value));
      return;
    }
    case CLAP_EVENT_TRANSPORT: {
      if (header->size < sizeof(clap_event_transport_t)) return;
      const auto* event = reinterpret_cast<const clap_event_transport_t*>(header);
      const bool nowPlaying = (event->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
      // A transport event may only bring a new tempo or position; rendering is split just when
      // playing starts or stops.
      if (nowPlaying == renderer.Playing()) return;
      RenderFrames(process, *done, at);
      *done = at;
      renderer.SetPlaying(nowPlaying);
      return;
    }
    default:
      return;
  }
}

clap_process_status ClapPlugin::Process(const clap_plugin_t* plugin,
                                        const clap_process_t* process) {
  ClapPlugin* p = From(plugin);
  if (!process) return CLAP_PROCESS_ERROR;
  const uint32_t frames = process->frames_count;
  uint32_t done = 0;
  // The transport at the block's first frame; a host without one runs free (playing).
  p->renderer.SetPlaying(!process->transport ||
                         (process->transport->flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
  if (const clap_input_events_t* in = process->in_events; in && in->size && in->get) {
    const uint32_t count = in->size(in);
    // With 512 frames and parameter events at 128 and 300, the pieces are 0 to 128, 128 to 300,
    // and 300 to 512 from the call after the loop. This relies on the host giving events in time
    // order, as CLAP requires.
    for (uint32_t i = 0; i < count; ++i) p->HandleEvent(in->get(in, i), frames, &done, process);
  }
  // Renders what follows the last event, or the whole block when there were none.
  p->RenderFrames(process, done, frames);
  return CLAP_PROCESS_CONTINUE;
}

const void* ClapPlugin::GetExtension(const clap_plugin_t* plugin, const char* id) {
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &Extensions::kAudioPorts;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &Extensions::kLatency;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &Extensions::kParams;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &Extensions::kState;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &Extensions::kGui;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &Extensions::kTimer;
  if (std::strcmp(id, kClapExtPosixFdSupport) == 0) return &Extensions::kPosixFd;
  // Unlike the static tables, this one belongs to the instance, so the pointer is good only as
  // long as the plug-in lives.
  if (std::strcmp(id, DUOSCOPE_CLAP_EXT_ACF_INSTANCE) == 0) return &From(plugin)->access;
  return nullptr;
}

// What the editor's own thread asked the main thread to do.
void ClapPlugin::OnMainThread(const clap_plugin_t* plugin) {
  ClapPlugin* p = From(plugin);
  // The flag is cleared before the poll, not after, so a tick that arrives during the poll sets it
  // again and asks for another callback instead of being lost.
  if (p->editorTicked.exchange(false)) p->PollParameters();
  if (p->editorClosed.exchange(false)) {
    const auto* gui =
        static_cast<const clap_host_gui_t*>(p->host->get_extension(p->host, CLAP_EXT_GUI));
    if (gui && gui->closed) gui->closed(p->host, false);
  }
}

// A linear search that neither locks nor allocates, as the audio thread needs. The result is null
// for an unknown ID.
const ClapPlugin::Param* ClapPlugin::FindParam(clap_id id) const {
  for (const Param& param : params)
    if (param.id == id) return &param;
  return nullptr;
}

// The host deals in plain values within the range ParamInfo gives, the effect in normalized ones;
// this and ToPlain are the crossing between them.
double ClapPlugin::ToNormalized(const Param& param, double plain) const {
  return bridge::PlainToNormalized(param.info, plain);
}

double ClapPlugin::ToPlain(const Param& param, double normalized) const {
  return bridge::NormalizedToPlain(param.info, param.stepped, normalized);
}

// The same filter as in HandleEvent, without frame positions: unknown IDs, NaN and events of other
// kinds are passed over one by one, and the rest still apply.
void ClapPlugin::ApplyParamEvents(const clap_input_events_t* in) {
  if (!in || !in->size || !in->get) return;
  const uint32_t count = in->size(in);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* header = in->get(in, i);
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value_t))
      continue;
    const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
    const Param* param = FindParam(event->param_id);
    if (param && !std::isnan(event->value))
      effect.queueParameterNormalized(instance, param->info.id, ToNormalized(*param, event->value));
  }
}

void ClapPlugin::ReadParameterValues(std::vector<double>* values) const {
  // Gives the vector its full size before the loop takes addresses in it. Entry i belongs to
  // params[i], which lets PollParameters compare two readings directly.
  values->assign(params.size(), 0.0);
  for (size_t i = 0; i < params.size(); ++i)
    effect.getParameterNormalized(instance, params[i].info.id, &(*values)[i]);
}

// Tells the host about values that differ from the last reading. It must stay on the main thread:
// lastValues has no lock, and the host calls below belong to that thread. A tick from the editor's
// own thread therefore comes here by way of OnMainThread.
void ClapPlugin::PollParameters() {
  std::vector<double> values;
  ReadParameterValues(&values);
  if (values == lastValues) return;
  // Stored before the host is called, so that a poll started from inside those calls finds nothing
  // new.
  lastValues = std::move(values);
  const auto* hostParams =
      static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
  if (hostParams && hostParams->rescan) hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
  const auto* hostState =
      static_cast<const clap_host_state_t*>(host->get_extension(host, CLAP_EXT_STATE));
  // A rescan only refreshes the values shown; this call is what tells the host that the saved
  // state is out of date.
  if (hostState && hostState->mark_dirty) hostState->mark_dirty(host);
}

}  // namespace clap_bridge
