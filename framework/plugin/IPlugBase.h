// Base of the effect: its parameter list, preset slot, state chunk operations, sample rate,
// channel connections, editor attachment and the recursive mutex that serialises every call
// into the effect. A host wrapper (IPlugAAX) drives it; the effect overrides the hooks.
// Threads: each operation says which; the mutex is recursive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/base/ByteChunk.h"
#include "framework/base/WDL_Mutex.h"
#include "framework/plugin/IParam.h"

class IGraphics;

struct IPlugConfig {
  int nParams = 0;
  const char* channelIOStr = "";
  int nPresets = 1;
  const char* effectName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;  // major * 65536 + minor * 256 + patch
  int uniqueID = 0;       // four-character code
  int mfrID = 0;          // four-character code
  int latency = 0;
  bool plugDoesMidi = false;
  bool plugIsInst = false;
};

// One main-inputs/outputs/side-chain-inputs configuration of the channel string.
struct ChannelIO {
  int nIn = 0;
  int nOut = 0;
  int nSideChain = 0;
};

class IPlugBase {
 public:
  static constexpr double kDefaultSampleRate = 44100.0;
  // Most channels a host block can carry: two main, one side-chain.
  static constexpr int kMaxInChannels = 4;
  static constexpr int kMaxOutChannels = 2;

  explicit IPlugBase(const IPlugConfig& config);
  virtual ~IPlugBase();
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- Hooks the effect overrides, in slot order.
  // Host thread or audio thread (from ResetOnPlayStart); takes the mutex itself.
  virtual void Reset() {}
  // Any thread that changed a parameter; takes the mutex itself.
  virtual void ParameterChanged(int paramIdx) { (void)paramIdx; }
  // Audio thread, mutex held. Inputs are the connected main channels then the side-chain.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // Host thread, mutex held by the caller.
  virtual bool SaveState(ByteChunk* chunk) { return SerializeParams(chunk); }
  virtual int LoadState(ByteChunk* chunk, int startPos) {
    return UnserializeParams(chunk, startPos);
  }
  // True when the stored doubles at startPos equal the current values (to 1e-5 in single
  // precision); false when the size bytes of incomingState hold fewer than NParams() of them.
  virtual bool CompareState(const unsigned char* incomingState, int size, int startPos);
  // User-interface thread, around an editor resize.
  virtual void AfterEditorResize() {}
  virtual void BeforeEditorResize() {}
  // The editor size the parameters select, when they select one. User-interface thread; takes
  // the mutex itself.
  virtual bool SelectedEditorSize(int* width, int* height) {
    (void)width, (void)height;
    return false;
  }

  // ---- Parameters. Any thread; values are guarded by the mutex.
  int NParams() const { return static_cast<int>(params.size()); }
  IParam* GetParam(int idx);
  const IParam* GetParam(int idx) const;
  // Appends the values of the first count parameters (all by default) in index order; false
  // when memory ran out. Takes the mutex.
  bool SerializeParams(ByteChunk* chunk) { return SerializeParams(chunk, NParams()); }
  bool SerializeParams(ByteChunk* chunk, int count);
  // Reads values from pos, clamps them, then calls ParameterChanged for every parameter.
  // Returns the position after the last value read, or -1 when the chunk ran out.
  int UnserializeParams(ByteChunk* chunk, int pos);
  // UnserializeParams' reading alone, for the first count parameters: no ParameterChanged.
  // Mutex held by the caller.
  int ReadParams(ByteChunk* chunk, int pos, int count);
  // CompareState's rule for the first count parameters; takes the mutex.
  bool CompareParams(const unsigned char* state, int size, int startPos, int count);
  // A stored value equals the current one: to 1e-5, both in single precision.
  static bool SameStoredValue(double current, double stored);
  // User-interface thread: sets the parameter, tells the host, calls ParameterChanged.
  void SetParameterFromGUI(int idx, double normalizedValue);

  // ---- Presets: one slot, never filled and never offered to the host.
  int NPresets() const { return static_cast<int>(presetNames.size()); }
  const char* GetPresetName(int idx) const;

  // ---- Editor. The effect keeps its surface for its whole life.
  // Constructor thread: pushes every parameter's normalised value into the editor, keeps it.
  void AttachEditor(IGraphics* editor);
  IGraphics* GetGUI() const { return gui.get(); }
  // Updates every editor control bound to a parameter from the current values.
  void RedirectParamsToGUI();

  // ---- Description, whole as the framework names it; the entry points read the configuration.
  const std::string& GetEffectName() const { return effectName; }
  const std::string& GetProductName() const { return productName; }
  const std::string& GetMfrName() const { return mfrName; }
  int GetEffectVersion() const { return vendorVersion; }
  int GetUniqueID() const { return uniqueID; }
  int GetMfrID() const { return mfrID; }
  int GetLatency() const { return latency; }
  bool DoesMIDI() const { return doesMidi; }
  bool IsInst() const { return isInst; }
  const std::string& GetChannelIOStr() const { return channelIOStr; }
  const std::vector<ChannelIO>& GetChannelIOList() const { return channelIOs; }
  // "1-1-1 2-2-1": main inputs-outputs-side-chain inputs, one group per configuration.
  static std::vector<ChannelIO> ParseChannelIO(const char* text);

  // ---- Stream state read by the effect. Any thread.
  double GetSampleRate() const { return sampleRate; }
  // Host's main channel count plus one (the side-chain slot).
  int NInChannels() const { return nInChannels; }
  int NOutChannels() const { return nOutChannels; }
  int NSideChainInputs() const { return nSideChainInputs; }
  bool IsInChannelConnected(int idx) const;
  bool IsOutChannelConnected(int idx) const;
  bool IsPlaying() const { return playing; }

  // Audio thread, mutex held: calls Reset when the transport plays now and did not at the
  // previous call.
  void ResetOnPlayStart();

  WDL_Mutex& GetMutex() { return mutex; }

 protected:
  // ---- Used by the host wrapper.
  void SetSampleRate(double rate) { sampleRate = rate; }
  void SetInputChannelCount(int nIn, int nSideChain);
  void SetOutputChannelCount(int nOut);
  void SetInputChannelConnections(int first, int count, bool connected);
  void SetOutputChannelConnections(int first, int count, bool connected);
  void SetTransportPlaying(bool isPlaying) { playing = isPlaying; }
  // The host's copy of a parameter changed because the effect changed it.
  virtual void InformHostOfParamChange(int idx, double normalizedValue) {
    (void)idx, (void)normalizedValue;
  }

  WDL_Mutex mutex;

 private:
  std::vector<IParam> params;
  std::vector<std::string> presetNames;
  std::unique_ptr<IGraphics> gui;
  std::string effectName;
  std::string productName;
  std::string mfrName;
  std::string channelIOStr;
  std::vector<ChannelIO> channelIOs;
  int vendorVersion;
  int uniqueID;
  int mfrID;
  int latency;
  bool doesMidi;
  bool isInst;

  double sampleRate = kDefaultSampleRate;
  int nInChannels = 0;
  int nOutChannels = 0;
  int nSideChainInputs = 0;
  bool inConnected[kMaxInChannels] = {};
  bool outConnected[kMaxOutChannels] = {};
  bool playing = false;
  bool wasPlaying = false;
};
