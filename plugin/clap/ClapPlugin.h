// One CLAP plug-in instance of the bridge: the core calls, audio ports, latency, parameters,
// state and the X11 editor, each forwarded to the effect's component interface.
#pragma once

#include <clap/plugin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/plugin/AcfInterface.h"
#include "plugin/clap/ClapEditor.h"
#include "plugin/clap/ClapInstanceAccess.h"
#include "plugin/common/BlockRenderer.h"

namespace clap_bridge {

class ClapPlugin {
 public:
  // The plug-in of one configuration, or nullptr when the effect cannot be made. The plug-in
  // frees itself in its destroy().
  static const clap_plugin_t* Create(const clap_host_t* host,
                                     const clap_plugin_descriptor_t* descriptor,
                                     const AcfEffectInterface& effect,
                                     const AcfComponentDescription& component, uint32_t chunkId,
                                     uint32_t latency);

  // The CLAP parameter ID of the bypass; the effect's parameters keep their numeric host IDs.
  static constexpr clap_id kBypassParamId = 0;

 private:
  struct Param {
    clap_id id = CLAP_INVALID_ID;
    AcfParameterInfo info{};
    bool stepped = false;
  };

  ClapPlugin(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
             const AcfEffectInterface& effect, const AcfComponentDescription& component,
             uint32_t chunkId, uint32_t latency);
  ~ClapPlugin();

  static ClapPlugin* From(const clap_plugin_t* plugin);

  // clap_plugin_t.
  static bool Init(const clap_plugin_t* plugin);
  static void Destroy(const clap_plugin_t* plugin);
  static bool Activate(const clap_plugin_t* plugin, double sampleRate, uint32_t minFrames,
                       uint32_t maxFrames);
  static void Deactivate(const clap_plugin_t* plugin);
  static bool StartProcessing(const clap_plugin_t* plugin);
  static void StopProcessing(const clap_plugin_t* plugin);
  static void Reset(const clap_plugin_t* plugin);
  static clap_process_status Process(const clap_plugin_t* plugin, const clap_process_t* process);
  static const void* GetExtension(const clap_plugin_t* plugin, const char* id);
  static void OnMainThread(const clap_plugin_t* plugin);

  // The audio path: events, then the frames between them.
  void HandleEvent(const clap_event_header_t* header, uint32_t frames, uint32_t* done,
                   const clap_process_t* process);
  void RenderFrames(const clap_process_t* process, uint32_t begin, uint32_t end);

  // Parameters.
  const Param* FindParam(clap_id id) const;
  double ToNormalized(const Param& param, double plain) const;
  double ToPlain(const Param& param, double normalized) const;
  void ApplyParamEvents(const clap_input_events_t* in);
  // Main thread: tells the host of values that changed in the effect (its editor, a restore).
  void PollParameters();
  void ReadParameterValues(std::vector<double>* values) const;

  friend struct Extensions;

  clap_plugin_t clapPlugin{};
  const clap_host_t* host;
  const AcfEffectInterface& effect;
  AcfInstance* instance = nullptr;
  AcfComponentDescription component;
  uint32_t chunkId;
  uint32_t latency;
  AcfInstanceAccess access{};
  std::vector<Param> params;
  std::vector<double> lastValues;  // main thread: the values the host last heard of

  // Audio thread: the frames, the transport's restarts, the silence for a missing side-chain
  // (reserved at activation). reset() restarts the analysis at the next playing frame: the
  // audio thread cannot reset the effect itself.
  bridge::BlockRenderer renderer;

  std::unique_ptr<ClapEditor> editor;
  std::atomic<bool> editorTicked{false};
  std::atomic<bool> editorClosed{false};
};

}  // namespace clap_bridge
