// Host side of the component interface: loads an effect module with dlopen and drives its
// instances through the exported entry points alone. Used by the test harness, the command
// line and the LV2 bridge.
// Threads: an AcfEffect is driven like a host drives it: Render on one (audio) thread, the
// rest on others; the module serialises calls per instance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin/AcfInterface.h"

class AcfModule {
 public:
  // Loads and starts the module; nullptr with a reason in *error when it cannot.
  static std::unique_ptr<AcfModule> Load(const std::string& path, std::string* error);
  ~AcfModule();
  AcfModule(const AcfModule&) = delete;
  AcfModule& operator=(const AcfModule&) = delete;

  const AcfPluginDescription& Plugin() const { return *plugin; }
  const std::vector<AcfComponentDescription>& Components() const { return components; }
  // The effect table of a configuration, or nullptr.
  const AcfEffectInterface* Factory(uint32_t pluginId) const;
  // The configuration whose main input has numInputs channels, or nullptr.
  const AcfComponentDescription* ComponentForInputs(int numInputs) const;
  bool CanUnloadNow() const;
  uint64_t SdkVersion() const;
  const std::string& Path() const { return path; }

 private:
  AcfModule() = default;

  void* handle = nullptr;
  std::string path;
  AcfShutdownProc shutdown = nullptr;
  AcfGetClassFactoryProc getClassFactory = nullptr;
  AcfCanUnloadNowProc canUnloadNow = nullptr;
  AcfGetSDKVersionProc getSdkVersion = nullptr;
  const AcfPluginDescription* plugin = nullptr;
  std::vector<AcfComponentDescription> components;
};

// One instance of the effect, destroyed with this object. The module must outlive it.
class AcfEffect {
 public:
  AcfEffect(const AcfModule& module, uint32_t pluginId);
  ~AcfEffect();
  AcfEffect(const AcfEffect&) = delete;
  AcfEffect& operator=(const AcfEffect&) = delete;

  bool Valid() const { return instance != nullptr; }
  const AcfComponentDescription& Component() const { return component; }

  int32_t SetSampleRate(double sampleRate);
  int32_t Render(const AcfRenderContext& context);
  // Convenience: numInputs main channels, an optional side-chain, numOutputs outputs.
  int32_t Render(const float* const* inputs, int numInputs, const float* sideChain,
                 float* const* outputs, int numOutputs, int numFrames, bool playing);

  std::vector<AcfParameterInfo> Parameters() const;
  int32_t SetParameter(const std::string& id, double normalized);
  // NaN when the ID is unknown.
  double GetParameter(const std::string& id) const;

  // Empty and a negative code in *result when the chunk cannot be read.
  std::vector<uint8_t> GetChunk(uint32_t chunkId, int32_t* result = nullptr) const;
  int32_t SetChunk(uint32_t chunkId, const std::vector<uint8_t>& bytes);
  // -1 when the call fails, 0 not equal, 1 equal.
  int CompareChunk(uint32_t chunkId, const std::vector<uint8_t>& bytes) const;
  int StateChangeCount() const;

  int32_t SetViewContainer(const AcfViewContainer* container);
  void ViewSize(int* width, int* height) const;

  struct Curve {
    std::string name;
    AcfCurveInfo info{};
    std::vector<double> xs;  // pixel points, origin bottom-left
    std::vector<double> ys;
    std::vector<double> hz;  // what each point stands for
    std::vector<double> dB;
  };
  struct Display {
    int width = 0;
    int height = 0;
    std::vector<Curve> curves;
  };
  // The analysis display as stored by the effect; false when it has none.
  bool GetDisplay(Display* display) const;
  // The analysis settings the display was read with and the level match's gain; false when
  // the effect does not report them.
  bool GetDisplaySettings(AcfDisplaySettings* settings) const;
  // The display's cursor at the point nearest hz (not above 0: none), and its readout; false
  // when the effect has no such display.
  bool SetDisplayCursor(double hz) const;
  bool GetDisplayReadout(AcfDisplayReadout* readout) const;
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row 0 at the top
  };
  // The editor composed offscreen; false when the effect cannot draw it here.
  bool GetEditorPicture(Picture* picture) const;
  // Editor events (ACF_MOUSE_*, ACF_MOD_*) and its timer, for a host that shows the editor.
  int32_t EditorMouse(int event, int x, int y, int modifiers);
  int32_t EditorTimer();
  // Offers the editor room of w x h: it takes the largest of its sizes within it.
  int32_t FitEditorSize(int width, int height);
  // Selects the editor's size of that index, 0 the smallest.
  int32_t SetEditorSize(int index);
  // Milliseconds between timer calls; 0 without an editor.
  int EditorTimerPeriod() const;
  // The text a host shows for the parameter at a normalised value; empty when unknown.
  std::string ParameterText(const std::string& id, double normalized) const;

  // The extension tables, or nullptr.
  const AcfDisplayExtension* DisplayExtension() const;
  const AcfEditorExtension* EditorExtension() const;

  const AcfEffectInterface& Table() const { return *table; }
  AcfInstance* Raw() const { return instance; }

 private:
  const AcfEffectInterface* table = nullptr;
  AcfInstance* instance = nullptr;
  AcfComponentDescription component{};
};
