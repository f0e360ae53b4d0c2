// One VST3 plug-in instance of the bridge: a component that is its own edit controller, with
// its audio processor, buses, parameters, state and X11 editor, each forwarded to the effect's
// component interface.
#pragma once

#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/plugin/AcfInterface.h"
#include "plugin/common/BlockRenderer.h"
#include "plugin/vst3/Vst3Com.h"
#include "plugin/vst3/Vst3InstanceAccess.h"

namespace vst3_bridge {

class Vst3Plugin {
 public:
  // A new plug-in of one configuration, answering the interface iid in *object (one reference);
  // V3_NO_INTERFACE for an interface it lacks, V3_INTERNAL_ERR when the effect cannot be made.
  static v3_result Create(const AcfEffectInterface& effect,
                          const AcfComponentDescription& component, uint32_t chunkId,
                          uint32_t latency, const v3_tuid iid, void** object);

  // The parameter ID of the bypass; the effect's parameters keep their numeric host IDs.
  static constexpr v3_param_id kBypassParamId = 0;

 private:
  // Parameter queues a block follows at their offsets; further ones apply at the block's start.
  static constexpr int kMaxQueues = 32;

  struct Param {
    v3_param_id id = 0;
    AcfParameterInfo info{};
    bool stepped = false;
  };

  Vst3Plugin(const AcfEffectInterface& effect, const AcfComponentDescription& component,
             uint32_t chunkId, uint32_t latency);
  ~Vst3Plugin();

  friend struct Tables;

  v3_result QueryInterface(const v3_tuid iid, void** object);
  uint32_t Ref();
  uint32_t Unref();

  // The audio path.
  v3_result Process(v3_process_data* data);
  void RenderFrames(const v3_process_data* data, int32_t begin, int32_t end);

  // Parameters.
  const Param* FindParam(v3_param_id id) const;
  double ToNormalized(const Param& param, double plain) const;
  double ToPlain(const Param& param, double normalized) const;
  bool TextToNormalized(const Param& param, const char* text, double* normalized) const;
  void ReadParameterValues(std::vector<double>* values) const;
  // Host thread: tells the host of values that changed in the effect (its editor's keys).
  void PollParameters();

  // State.
  v3_result GetState(v3_bstream** stream);
  v3_result SetState(v3_bstream** stream);

  v3_plugin_view** CreateView(const char* name);

  Face<Vst3Plugin> componentFace{};
  Face<Vst3Plugin> processorFace{};
  Face<Vst3Plugin> controllerFace{};
  Face<Vst3Plugin> requirementsFace{};
  std::atomic<uint32_t> refs{0};

  const AcfEffectInterface& effect;
  AcfInstance* instance = nullptr;
  AcfComponentDescription component;
  uint32_t chunkId;
  uint32_t latency;
  AcfInstanceAccess access{};
  std::vector<Param> params;
  std::vector<double> lastValues;  // host thread: the values the host last heard of
  v3_component_handler** handler = nullptr;

  std::atomic<bool> sideChainActive{true};
  // Audio thread: the frames, the transport's restarts, the silence for a missing side-chain
  // (reserved at the processing's set-up, and at construction for a host that processes
  // before it sets the processing up).
  bridge::BlockRenderer renderer;
};

}  // namespace vst3_bridge
