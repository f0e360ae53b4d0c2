// Host wrapper of the effect: the host description, the host's parameters by ID (with the
// "Master Bypass"), the state chunk by chunk ID, the view container and the audio render
// callback that converts host float blocks into double slices for ProcessBlock.
// Threads: RenderAudio on the audio thread, which never waits for the effect's mutex: a render
// that finds it taken passes the audio through and keeps the inputs for the next render to
// analyse. Everything else on host threads, each call holding the mutex, but the bypass,
// which any thread sets and reads without it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin/AcfInterface.h"
#include "framework/plugin/DeferredBlocks.h"
#include "framework/plugin/IPlugBase.h"

// What the host is told beyond the effect's own configuration.
struct AAXDescription {
  const char* effectIdentifier = "";  // reverse-domain bundle identifier
  std::vector<uint32_t> pluginIds;    // one per channel configuration, in channel-string order
  bool needsTransport = true;
};

class IPlugAAX : public IPlugBase {
 public:
  // Largest slice handed to ProcessBlock; longer host blocks are cut into slices.
  static constexpr int kMaxSliceFrames = 1024;
  static constexpr const char* kBypassName = "Master Bypass";

  IPlugAAX(const IPlugConfig& config, const AAXDescription& description);
  ~IPlugAAX() override;

  // Declares the host parameters from the parameter list; called once the effect is built.
  void DeclareHostParameters();

  // Chooses channel configuration idx of the channel string (0 mono, 1 stereo here).
  bool SelectChannelConfig(int idx);
  const ChannelIO& GetChannelConfig() const { return channelConfig; }

  // Host thread: stores the rate, then calls Reset, under the mutex throughout.
  void SetHostSampleRate(double rate);

  // Audio thread. Never waits for the mutex: when another thread holds it, the main input is
  // passed to the output and the block is kept; the next render that takes the mutex analyses
  // the kept blocks first, in order. When more audio waits than the store holds, the kept audio
  // is dropped and the analysis starts anew (as at a transport start) with what follows.
  void RenderAudio(const AcfRenderContext& context);
  // What every render that does not process writes (the bypass, a render that found the mutex
  // taken, one that failed): each of the first nMain inputs' samples on its output, silence on
  // the other outputs of the first nOut. Any thread; touches no effect state.
  static void PassThrough(const AcfRenderContext& context, int nMain, int nOut,
                          int nFrames) noexcept;
  // Render calls that found the mutex taken, and the times kept audio had to be dropped. Any
  // thread.
  uint64_t DeferredRenderCount() const { return deferredRenders.load(std::memory_order_relaxed); }
  uint64_t DroppedDeferredCount() const { return droppedDeferred.load(std::memory_order_relaxed); }

  // Host parameters: the bypass first, then one per parameter whose kind is not none.
  int NHostParams() const { return static_cast<int>(hostParams.size()); }
  bool GetHostParamInfo(int idx, AcfParameterInfo* info) const;
  bool SetHostParamNormalized(const char* id, double value);
  bool GetHostParamNormalized(const char* id, double* value);
  // Audio thread, without waiting or allocating: the value is taken on, as
  // SetHostParamNormalized would, by the next call that holds the mutex (a render, a read of
  // the values or of the state); a later host-thread set or state restore drops it. The bypass
  // is set at once.
  bool QueueHostParamNormalized(const char* id, double value);
  // The text a host shows for a host parameter at a normalised value: the bypass reads
  // "bypass" when off and "on" when on; other parameters their value in their own range.
  bool GetHostParamText(const char* id, double value, char* text, int capacity);

  // State chunk, by chunk ID (only the unique ID is known).
  bool GetChunkSize(uint32_t chunkId, uint32_t* size);
  bool GetChunk(uint32_t chunkId, void* data, uint32_t size, uint32_t* written);
  bool SetChunk(uint32_t chunkId, const void* data, uint32_t size);
  bool CompareChunk(uint32_t chunkId, const void* data, uint32_t size);
  int GetStateChangeCount() const { return stateChangeCount; }

  // View container: hears every editor size change.
  void SetViewContainer(const AcfViewContainer* container);
  void GetViewSize(int* width, int* height);
  // Called by the editor surface after it took a new size.
  void NotifyViewSize(int width, int height);

  // The analysis display, for export; false when the effect has none. Any thread.
  virtual bool GetDisplaySize(int* width, int* height, int* numCurves) {
    (void)width, (void)height, (void)numCurves;
    return false;
  }
  virtual bool GetDisplayCurve(int curve, AcfCurveInfo* info, double* xs, double* ys,
                               int capacity) {
    (void)curve, (void)info, (void)xs, (void)ys, (void)capacity;
    return false;
  }
  // The frequency at each stored point's x and the level in dB its y shows.
  virtual bool GetDisplayPointValues(int curve, double* hz, double* dB, int capacity) {
    (void)curve, (void)hz, (void)dB, (void)capacity;
    return false;
  }
  // The settings the display's curves were read with.
  virtual bool GetDisplaySettings(AcfDisplaySettings* settings) {
    (void)settings;
    return false;
  }
  // The display's cursor at the point nearest hz (none for hz not above 0 or not finite), and
  // its readout.
  virtual bool SetDisplayCursor(double hz) {
    (void)hz;
    return false;
  }
  virtual bool GetDisplayReadout(AcfDisplayReadout* readout) {
    (void)readout;
    return false;
  }
  // The editor composed offscreen: its size, and its pixels (0xAARRGGBB, row 0 at the top)
  // when pixels has room for them; false when it cannot be drawn. Not the audio thread.
  virtual bool GetEditorPicture(uint32_t* pixels, int capacity, int* width, int* height) {
    (void)pixels, (void)capacity, (void)width, (void)height;
    return false;
  }
  // The editor composed in memory for a window, brought into the host's copy of the picture
  // (see AcfEditorExtension::updateEditorPicture). Returns ACF_OK or an ACF_ERR_ code. Not the
  // audio thread.
  virtual int UpdateEditorPicture(uint32_t* pixels, int capacity, int* width, int* height,
                                  AcfRect* rects, int maxRects, int* numRects) {
    (void)pixels, (void)capacity, (void)width, (void)height, (void)rects, (void)maxRects;
    if (numRects) *numRects = 0;
    return ACF_ERR_UNKNOWN_ID;
  }
  // Editor events from a host that shows it (ACF_MOUSE_* and ACF_MOD_* bits) and its timer.
  // User-interface thread, without the effect's mutex.
  bool EditorMouse(int event, int x, int y, int modifiers);
  bool EditorTimer();
  // The host offers the editor room of width x height; false when the effect has no sizes to
  // choose from. User-interface thread, without the effect's mutex.
  virtual bool FitEditorSize(int width, int height) {
    (void)width, (void)height;
    return false;
  }
  // Selects the editor's size of that index (0 the smallest). Returns ACF_OK, or
  // ACF_ERR_INVALID_ARG for an index without a size, ACF_ERR_UNKNOWN_ID when the effect has no
  // sizes. User-interface thread, without the effect's mutex.
  virtual int SetEditorSize(int index) {
    (void)index;
    return ACF_ERR_UNKNOWN_ID;
  }

 protected:
  void InformHostOfParamChange(int idx, double normalizedValue) override;

 private:
  struct HostParam {
    std::string id;
    int paramIdx;      // -1: the bypass
    double hostValue;  // normalised; the host's copy
  };

  // What a render passes, within the configuration.
  struct RenderShape {
    int nFrames = 0;
    int nMain = 0;
    int nOut = 0;
    bool sideChain = false;
  };

  HostParam* FindHostParam(const char* id);
  // Mutex held: a host parameter's new normalised value, to the parameter and the editor.
  void SetHostParamLocked(HostParam& hp, double value);
  void ApplyPendingValues();
  void TakePendingValues();  // takes the mutex for ApplyPendingValues
  void DropPendingValues();
  RenderShape ShapeOf(const AcfRenderContext& context) const;
  // Mutex held: the render proper (a kept block's without writing its outputs), and the kept
  // blocks through it.
  void RenderLocked(const AcfRenderContext& context, const RenderShape& shape, bool writeOutputs);
  void ReplayDeferred();
  void RenderSlice(const AcfRenderContext& context, int offset, int nFrames,
                   const RenderShape& shape, bool writeOutputs);

  AAXDescription aaxDescription;
  ChannelIO channelConfig;
  std::vector<HostParam> hostParams;
  // The bypass's host value and what it means, apart from the other parameters: the audio
  // thread reads them, and hosts may set them from it, without the mutex.
  std::atomic<double> bypassValue{0.0};
  std::atomic<bool> bypassed{false};
  // Values the audio thread queued, one per host parameter (NaN: none), and whether any is.
  static constexpr double kNoPendingValue = std::numeric_limits<double>::quiet_NaN();
  std::unique_ptr<std::atomic<double>[]> pendingValues;
  std::atomic<bool> anyPending{false};
  // Audio thread only, but for the counts.
  DeferredBlocks deferred;
  // What a kept block's connected outputs point to: the replay writes no output.
  float replayMark = 0.0f;
  std::atomic<uint64_t> deferredRenders{0};
  std::atomic<uint64_t> droppedDeferred{0};
  // Counts the sample rates set: blocks kept before a new rate are not analysed at it.
  std::atomic<uint64_t> rateGeneration{0};
  int stateChangeCount = 0;
  AcfViewContainer viewContainer = {nullptr, nullptr};
  int viewWidth = 0;
  int viewHeight = 0;

  // Double copies of one slice; outputs keep their content between calls.
  std::array<std::array<double, kMaxSliceFrames>, kMaxInChannels> inBuffers{};
  std::array<std::array<double, kMaxSliceFrames>, kMaxOutChannels> outBuffers{};
  std::array<double*, kMaxInChannels> inPtrs{};
  std::array<double*, kMaxOutChannels> outPtrs{};
};
