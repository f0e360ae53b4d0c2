/*
 * Joins a host's calls to the effect: audio blocks, parameter values, state chunks and editor
 * events. RenderAudio does not wait for the effect's mutex. When it gets it, it replays the blocks
 * kept in deferred, applies queued parameter values and runs ProcessBlock in slices; otherwise it
 * keeps the inputs and passes the audio straight through. Host threads lock the mutex to change
 * values and state, while the audio thread queues values in pendingValues, an array of atomics
 * indexed like hostParams. DeclareHostParameters must have built both before a parameter is
 * queued.
 */
#include "framework/plugin/IPlugAAX.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/base/VectorClones.h"
#include "framework/gui/IGraphics.h"

namespace {

// The host's samples to the effect's and back, with the widest vectors the processor has. Both
// conversions are exact for every float.
DUOSCOPE_VECTOR_CLONES void FloatsToDoubles(const float* __restrict in, double* __restrict out,
                                            int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i];
}

DUOSCOPE_VECTOR_CLONES void DoublesToFloats(const double* __restrict in, float* __restrict out,
                                            int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]);
}

}  // namespace

IPlugAAX::IPlugAAX(const IPlugConfig& config, const AAXDescription& description)
    : IPlugBase(config), aaxDescription(description) {
  // The first listed configuration holds until SelectChannelConfig picks another.
  if (!GetChannelIOList().empty()) channelConfig = GetChannelIOList().front();
}

IPlugAAX::~IPlugAAX() = default;

// Builds the table the host sees: the bypass in row 0 with paramIdx -1, then a row for each
// parameter that has a type. Skipped parameters make row and parameter index differ, so go through
// paramIdx. QueueHostParamNormalized reads the table without the mutex, so it must not be rebuilt
// while the audio thread may queue values.
void IPlugAAX::DeclareHostParameters() {
  WDL_MutexLock lock(&mutex);
  hostParams.clear();
  hostParams.push_back({ACF_MASTER_BYPASS_ID, -1, 0.0});
  for (int i = 0; i < NParams(); ++i) {
    const IParam* param = GetParam(i);
    if (param->Type() == IParam::kTypeNone) continue;
    std::string id = std::to_string(i + 1);
    if (id.size() > ACF_MAX_ID_LENGTH) id.resize(ACF_MAX_ID_LENGTH);
    hostParams.push_back({id, i, param->GetNormalized()});
  }
  // One slot per row of hostParams. The empty marker is a NaN, which cannot be mistaken for a
  // queued value because QueueHostParamNormalized refuses NaN.
  pendingValues = std::make_unique<std::atomic<double>[]>(hostParams.size());
  for (size_t i = 0; i < hostParams.size(); ++i)
    pendingValues[i].store(kNoPendingValue, std::memory_order_relaxed);
  anyPending.store(false, std::memory_order_relaxed);
}

bool IPlugAAX::SelectChannelConfig(int idx) {
  const auto& list = GetChannelIOList();
  if (idx < 0 || idx >= static_cast<int>(list.size())) return false;
  WDL_MutexLock lock(&mutex);
  channelConfig = list[static_cast<size_t>(idx)];
  return true;
}

void IPlugAAX::SetHostSampleRate(double rate) {
  // One critical section, so that no render runs at the new rate before the reset.
  WDL_MutexLock lock(&mutex);
  SetSampleRate(rate);
  // Blocks kept before this point carry the old count, by which Keep and ReplayDeferred recognise
  // and discard them.
  rateGeneration.fetch_add(1, std::memory_order_relaxed);
  Reset();
}

namespace {

// The effect's mutex taken with TryEnter, released at the end of the scope.
class HeldMutex {
 public:
  // Does not enter the mutex itself: construct it only after TryEnter has succeeded, since the
  // destructor leaves unconditionally.
  explicit HeldMutex(WDL_Mutex& m) : mutex(m) {}
  ~HeldMutex() { mutex.Leave(); }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

 private:
  WDL_Mutex& mutex;
};

}  // namespace

IPlugAAX::RenderShape IPlugAAX::ShapeOf(const AcfRenderContext& context) const {
  // The configuration is chosen once, before any render.
  RenderShape shape;
  shape.nFrames = std::max(context.numFrames, 0);
  // The host's count is limited to the configuration and to 2, the number of main inputs a kept
  // block has room for. In a configuration of two inputs, a count of 5 becomes 2 and -1 becomes 0.
  shape.nMain = std::clamp(context.numInputs, 0, std::min(channelConfig.nIn, 2));
  shape.nOut = std::clamp(context.numOutputs, 0, std::min(channelConfig.nOut, kMaxOutChannels));
  shape.sideChain = context.sideChain != nullptr && channelConfig.nSideChain > 0;
  return shape;
}

// Copies main input c to output c, with silence where no input is connected. It uses no member
// state, so it needs no mutex and can serve both the bypass and a render that found the mutex
// taken. The copy is a memmove because the host's buffers may overlap, and is skipped when they
// are the same.
void IPlugAAX::PassThrough(const AcfRenderContext& context, int nMain, int nOut,
                           int nFrames) noexcept {
  if (!context.outputs || nFrames <= 0) return;
  const size_t bytes = sizeof(float) * static_cast<size_t>(nFrames);
  for (int c = 0; c < nOut; ++c) {
    float* out = context.outputs[c];
    if (!out) continue;
    const float* in = c < nMain && context.inputs ? context.inputs[c] : nullptr;
    if (!in)
      std::memset(out, 0, bytes);
    else if (in != out)
      std::memmove(out, in, bytes);
  }
}

void IPlugAAX::RenderAudio(const AcfRenderContext& context) {
  const RenderShape shape = ShapeOf(context);

  if (bypassed.load(std::memory_order_relaxed)) {
    // Queued values are taken on while bypassed too, when the mutex is free.
    if (anyPending.load(std::memory_order_relaxed) && mutex.TryEnter()) {
      HeldMutex held(mutex);
      ApplyPendingValues();
    }
    PassThrough(context, shape.nMain, shape.nOut, shape.nFrames);
    return;
  }

  if (!mutex.TryEnter()) {
    // Another thread holds the mutex, and may not even be running: the audio passes now and
    // is analysed later. The inputs are kept before the outputs are written, which a host may
    // give as the same buffers.
    if (deferred.Keep(context, shape.nMain, shape.sideChain, shape.nOut,
                      rateGeneration.load(std::memory_order_relaxed)))
      droppedDeferred.fetch_add(1, std::memory_order_relaxed);
    deferredRenders.fetch_add(1, std::memory_order_relaxed);
    PassThrough(context, shape.nMain, shape.nOut, shape.nFrames);
    return;
  }
  HeldMutex held(mutex);
  // Kept blocks are older than this one, so they run first and the analysis sees the audio in
  // order. Queued values then apply before the current block does.
  ReplayDeferred();
  ApplyPendingValues();
  RenderLocked(context, shape, true);
}

// Leaves the value in the slot of the parameter's row; a second value queued before the next pass
// replaces the first. The bypass is atomic already and is set directly, so its slot stays empty
// and ApplyPendingValues does not hand its paramIdx of -1 to SetHostParamLocked.
bool IPlugAAX::QueueHostParamNormalized(const char* id, double value) {
  if (!id || std::isnan(value)) return false;
  if (std::strcmp(id, ACF_MASTER_BYPASS_ID) == 0) return SetHostParamNormalized(id, value);
  for (size_t i = 0; i < hostParams.size(); ++i) {
    if (hostParams[i].id != id) continue;
    pendingValues[i].store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
    // Raised after the value is stored, with release, so that the acquire in ApplyPendingValues
    // makes the value visible to whoever sees the flag.
    anyPending.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void IPlugAAX::ApplyPendingValues() {
  // The caller holds the mutex. The flag is lowered before the slots are read: a value queued
  // during the loop raises it again and is taken either now or in the next pass. If it was taken
  // now, the next pass just finds an empty slot.
  if (!anyPending.exchange(false, std::memory_order_acquire)) return;
  for (size_t i = 0; i < hostParams.size(); ++i) {
    const double value = pendingValues[i].exchange(kNoPendingValue, std::memory_order_relaxed);
    if (!std::isnan(value)) SetHostParamLocked(hostParams[i], value);
  }
}

void IPlugAAX::TakePendingValues() {
  WDL_MutexLock lock(&mutex);
  ApplyPendingValues();
}

// The caller holds the mutex, so no ApplyPendingValues pass can run at the same time.
void IPlugAAX::DropPendingValues() {
  anyPending.store(false, std::memory_order_relaxed);
  for (size_t i = 0; i < hostParams.size(); ++i)
    pendingValues[i].store(kNoPendingValue, std::memory_order_relaxed);
}

// Needs the mutex held. The generation is tested before the overflow because a rate change makes
// both the blocks and the gap irrelevant, and a second Reset would be wasted.
void IPlugAAX::ReplayDeferred() {
  if (deferred.NumBlocks() == 0 && !deferred.Overflowed()) return;
  if (deferred.Generation() != rateGeneration.load(std::memory_order_relaxed)) {
    // The new rate's reset has started the analysis anew already.
    deferred.Clear();
    return;
  }
  // Audio was dropped: the analysis starts anew with the blocks that follow the gap.
  if (deferred.Overflowed()) Reset();
  for (int i = 0; i < deferred.NumBlocks(); ++i) {
    // Each kept block runs as its render did, with the same buffers connected; nothing is
    // written to its outputs.
    const DeferredBlocks::Block& block = deferred.At(i);
    const float* inputs[DeferredBlocks::kMaxMain] = {};
    // RenderSlice only tests these pointers for null when writeOutputs is false, so one shared
    // address can mark every connected output.
    float* outputs[DeferredBlocks::kMaxOutputs] = {};
    // Counts stored channels, not input channels. With input 0 missing and input 1 given, input 1
    // is stored channel 0 and the side-chain is stored channel 1.
    int k = 0;
    for (int c = 0; c < block.numInputs; ++c)
      if (block.hasInput[c]) inputs[c] = deferred.Samples(block, k++);
    for (int c = 0; c < block.numOutputs; ++c)
      if (block.hasOutput[c]) outputs[c] = &replayMark;
    const AcfRenderContext kept = AcfMakeRenderContext(
        inputs, block.numInputs, block.hasSideChain ? deferred.Samples(block, k) : nullptr, outputs,
        block.numOutputs, block.frames, block.transportPlaying ? 1 : 0);
    RenderLocked(kept, ShapeOf(kept), false);
  }
  // This also lowers the overflow flag, so that the next overflow is reported by Keep and counted
  // again.
  deferred.Clear();
}

void IPlugAAX::RenderLocked(const AcfRenderContext& context, const RenderShape& shape,
                            bool writeOutputs) {
  // Input channels: the main ones, then the side-chain slot; all of them are reported.
  SetInputChannelCount(shape.nMain + 1, 1);
  // All channels are disconnected first, so none stays marked from an earlier render that had
  // more. With two main inputs the side-chain is slot 2: channels 0 to 2 are connected with it, 0
  // and 1 without.
  SetInputChannelConnections(0, kMaxInChannels, false);
  SetInputChannelConnections(0, shape.nMain + (shape.sideChain ? 1 : 0), true);
  SetOutputChannelCount(shape.nOut);
  SetOutputChannelConnections(0, kMaxOutChannels, false);
  SetOutputChannelConnections(0, shape.nOut, true);
  SetTransportPlaying(context.transportPlaying != 0);

  // A block of two full slices and 10 frames runs as three slices, the last of 10. A block of no
  // frames runs none, but the channel and transport state above is still updated.
  for (int offset = 0; offset < shape.nFrames; offset += kMaxSliceFrames)
    RenderSlice(context, offset, std::min(kMaxSliceFrames, shape.nFrames - offset), shape,
                writeOutputs);
}

// The conversion buffers must have room for n samples, which RenderLocked ensures by limiting n to
// kMaxSliceFrames. Only frames offset to offset + n are written, so later slices still find their
// input intact when the host passes one buffer as both input and output.
void IPlugAAX::RenderSlice(const AcfRenderContext& context, int offset, int n,
                           const RenderShape& shape, bool writeOutputs) {
  const int nMain = shape.nMain;
  const int nOut = shape.nOut;
  inPtrs.fill(nullptr);
  outPtrs.fill(nullptr);
  // Every input is converted before any output is written: a host may pass the same buffer
  // as input and output.
  for (int c = 0; c < nMain; ++c) {
    const float* in = context.inputs ? context.inputs[c] : nullptr;
    if (!in) continue;
    FloatsToDoubles(in + offset, inBuffers[static_cast<size_t>(c)].data(), n);
    inPtrs[static_cast<size_t>(c)] = inBuffers[static_cast<size_t>(c)].data();
  }
  // The side-chain takes the slot after the main inputs of this render: slot 1 after one input,
  // slot 2 after two.
  if (shape.sideChain) {
    FloatsToDoubles(context.sideChain + offset, inBuffers[static_cast<size_t>(nMain)].data(), n);
    inPtrs[static_cast<size_t>(nMain)] = inBuffers[static_cast<size_t>(nMain)].data();
  }
  for (int c = 0; c < nOut; ++c) {
    if (context.outputs && context.outputs[c])
      outPtrs[static_cast<size_t>(c)] = outBuffers[static_cast<size_t>(c)].data();
  }
  // Which outputs have a main input of their own, before the effect may rearrange the lists.
  std::array<bool, kMaxOutChannels> fed{};
  // Stopping at nMain keeps the side-chain's slot from counting as the source of an output.
  for (int c = 0; c < nOut && c < nMain; ++c)
    fed[static_cast<size_t>(c)] = inPtrs[static_cast<size_t>(c)] != nullptr;

  ProcessBlock(inPtrs.data(), outPtrs.data(), n);

  // The output of a replayed block was already written by PassThrough when its render was
  // deferred.
  if (!writeOutputs) return;
  for (int c = 0; c < nOut; ++c) {
    float* out = context.outputs ? context.outputs[c] : nullptr;
    if (!out) continue;
    if (!fed[static_cast<size_t>(c)]) {
      // No main input feeds this output (none in the configuration, or the host passed no
      // buffer for it): silence rather than a repeat of an earlier slice's samples.
      std::memset(out + offset, 0, sizeof(float) * static_cast<size_t>(n));
      continue;
    }
    const double* src = outBuffers[static_cast<size_t>(c)].data();
    DoublesToFloats(src, out + offset, n);
  }
}

// The pointer goes into hostParams and is valid until the table is rebuilt, so callers use it
// while they hold the mutex. A null or unknown ID gives nullptr.
IPlugAAX::HostParam* IPlugAAX::FindHostParam(const char* id) {
  if (!id) return nullptr;
  for (auto& p : hostParams)
    if (p.id == id) return &p;
  return nullptr;
}

// Defaults and limits are given in the parameter's own range, not normalised. Texts too long for
// their field are cut and still terminated.
bool IPlugAAX::GetHostParamInfo(int idx, AcfParameterInfo* info) const {
  if (!info || idx < 0 || idx >= NHostParams()) return false;
  const HostParam& hp = hostParams[static_cast<size_t>(idx)];
  *info = AcfParameterInfo{};
  std::snprintf(info->id, sizeof(info->id), "%s", hp.id.c_str());
  if (hp.paramIdx < 0) {
    std::snprintf(info->name, sizeof(info->name), "%s", kBypassName);
    info->defaultValue = 0.0;
    info->minValue = 0.0;
    info->maxValue = 1.0;
    info->isBoolean = 1;
    info->automatable = 1;
    return true;
  }
  const IParam* param = GetParam(hp.paramIdx);
  std::snprintf(info->name, sizeof(info->name), "%s", param->GetNameForHost());
  info->defaultValue = param->GetDefault();
  info->minValue = param->GetMin();
  info->maxValue = param->GetMax();
  info->isBoolean = 0;
  info->automatable = param->GetCanAutomate() ? 1 : 0;
  return true;
}

bool IPlugAAX::GetHostParamText(const char* id, double value, char* text, int capacity) {
  if (!text || capacity < 1 || std::isnan(value)) return false;
  WDL_MutexLock lock(&mutex);
  HostParam* hp = FindHostParam(id);
  if (!hp) return false;
  value = std::clamp(value, 0.0, 1.0);
  if (hp->paramIdx < 0) {
    std::snprintf(text, static_cast<size_t>(capacity), "%s", value >= 0.5 ? "on" : "bypass");
    return true;
  }
  const IParam* param = GetParam(hp->paramIdx);
  // In an integer range of 0 to 5, a normalised 0.5 becomes 3 and shows the text set for 3.
  // Without such a text, the number printed below is 2.5 rounded, also 3.
  const double v = param->GetNonNormalized(value);
  // An enumeration shows the text of its value.
  const char* display = param->GetDisplayText(static_cast<int>(std::lround(v)));
  if (display) {
    std::snprintf(text, static_cast<size_t>(capacity), "%s", display);
    return true;
  }
  std::snprintf(text, static_cast<size_t>(capacity), "%g",
                std::round(param->GetMin() + value * (param->GetMax() - param->GetMin())));
  return true;
}

// Returns false when there is no editor or the event code is unknown. The effect's mutex is not
// taken here.
bool IPlugAAX::EditorMouse(int event, int x, int y, int modifiers) {
  IGraphics* surface = GetGUI();
  if (!surface) return false;
  switch (event) {
    case ACF_MOUSE_DOWN:
      surface->OnMouseDown(x, y, modifiers);
      return true;
    case ACF_MOUSE_UP:
      surface->OnMouseUp(x, y, modifiers);
      return true;
    case ACF_MOUSE_DOUBLE_CLICK:
      surface->OnMouseDblClick(x, y, modifiers);
      return true;
    case ACF_MOUSE_MOVE:
      surface->OnMouseOver(x, y, modifiers);
      return true;
    case ACF_MOUSE_LEAVE:
      surface->OnMouseOut();
      return true;
    default:
      return false;
  }
}

bool IPlugAAX::EditorTimer() {
  IGraphics* surface = GetGUI();
  if (!surface) return false;
  surface->OnTimer();
  return true;
}

bool IPlugAAX::SetHostParamNormalized(const char* id, double value) {
  // The bypass needs no mutex, so that a host may set it on the audio thread.
  if (id && std::strcmp(id, ACF_MASTER_BYPASS_ID) == 0) {
    if (std::isnan(value)) return false;
    value = std::clamp(value, 0.0, 1.0);
    // The value is kept as set for reading back, and the flag is what a render tests: 0.7 reads
    // back as 0.7 and turns the bypass on.
    bypassValue.store(value, std::memory_order_relaxed);
    bypassed.store(value >= 0.5, std::memory_order_relaxed);
    return true;
  }
  WDL_MutexLock lock(&mutex);
  HostParam* hp = FindHostParam(id);
  if (!hp || std::isnan(value)) return false;
  // A value set now supersedes one the audio thread queued earlier.
  pendingValues[static_cast<size_t>(hp - hostParams.data())].store(kNoPendingValue,
                                                                   std::memory_order_relaxed);
  SetHostParamLocked(*hp, value);
  return true;
}

void IPlugAAX::SetHostParamLocked(HostParam& hp, double value) {
  value = std::clamp(value, 0.0, 1.0);
  hp.hostValue = value;
  IParam* param = GetParam(hp.paramIdx);
  if (param->GetIgnoreHostChanges()) return;
  param->SetNormalized(value);
  // The editor's controls follow only when its mutex is free (else they catch up later).
  if (GetGUI()) GetGUI()->SetParameterFromPlug(hp.paramIdx, param->GetNormalized(), true);
  ParameterChanged(hp.paramIdx);
}

bool IPlugAAX::GetHostParamNormalized(const char* id, double* value) {
  if (id && value && std::strcmp(id, ACF_MASTER_BYPASS_ID) == 0) {
    *value = bypassValue.load(std::memory_order_relaxed);
    return true;
  }
  WDL_MutexLock lock(&mutex);
  // Without this, a host would read an outdated value when no render has run since it queued a new
  // one.
  ApplyPendingValues();
  HostParam* hp = FindHostParam(id);
  if (!hp || !value) return false;
  *value = hp->hostValue;
  return true;
}

// Changes only the host's copy, neither the parameter nor the editor. An index without a row in
// the table has no effect.
void IPlugAAX::InformHostOfParamChange(int idx, double normalizedValue) {
  for (auto& hp : hostParams)
    if (hp.paramIdx == idx) hp.hostValue = normalizedValue;
}

// Finds the size by saving the whole state into a temporary chunk. GetChunk saves again, so a
// state that has grown in between no longer fits the size given here and is refused there.
bool IPlugAAX::GetChunkSize(uint32_t chunkId, uint32_t* size) {
  if (chunkId != static_cast<uint32_t>(GetUniqueID()) || !size) return false;
  TakePendingValues();
  ByteChunk chunk;
  if (!SaveState(&chunk)) return false;
  *size = static_cast<uint32_t>(chunk.Size());
  return true;
}

bool IPlugAAX::GetChunk(uint32_t chunkId, void* data, uint32_t size, uint32_t* written) {
  if (chunkId != static_cast<uint32_t>(GetUniqueID()) || !data) return false;
  TakePendingValues();
  ByteChunk chunk;
  if (!SaveState(&chunk)) return false;
  // A short buffer is refused before anything is copied, so the caller does not get part of a
  // state.
  if (size < static_cast<uint32_t>(chunk.Size())) return false;
  std::memcpy(data, chunk.GetBytes(), static_cast<size_t>(chunk.Size()));
  if (written) *written = static_cast<uint32_t>(chunk.Size());
  return true;
}

bool IPlugAAX::SetChunk(uint32_t chunkId, const void* data, uint32_t size) {
  if (chunkId != static_cast<uint32_t>(GetUniqueID())) return false;
  if (!data && size > 0) return false;
  ByteChunk chunk;
  if (size > 0 && chunk.PutBytes(data, static_cast<int>(std::min<uint32_t>(size, 0x7fffffff))) == 0)
    return false;
  // Everything from here on shares one lock, so no other thread can take the mutex and find the
  // new state beside the old host values.
  WDL_MutexLock lock(&mutex);
  // The state replaces every value, those the audio thread queued before it too.
  DropPendingValues();
  LoadState(&chunk, 0);
  // Indices start at 0, so the bypass row, with paramIdx -1, keeps its value.
  for (int i = 0; i < NParams(); ++i) InformHostOfParamChange(i, GetParam(i)->GetNormalized());
  RedirectParamsToGUI();
  ++stateChangeCount;
  return true;
}

// Null data counts as different, even with a size of 0.
bool IPlugAAX::CompareChunk(uint32_t chunkId, const void* data, uint32_t size) {
  if (chunkId != static_cast<uint32_t>(GetUniqueID())) return true;
  if (!data) return false;
  return CompareState(static_cast<const unsigned char*>(data),
                      static_cast<int>(std::min<uint32_t>(size, 0x7fffffff)), 0);
}

void IPlugAAX::SetViewContainer(const AcfViewContainer* container) {
  WDL_MutexLock lock(&mutex);
  // The table is copied, so the caller's may go away. Null pointers stand for no container, which
  // NotifyViewSize checks before calling.
  viewContainer = container ? *container : AcfViewContainer{nullptr, nullptr};
}

void IPlugAAX::GetViewSize(int* width, int* height) {
  WDL_MutexLock lock(&mutex);
  int w = viewWidth, h = viewHeight;
  // A stored size of 0 x 0 means NotifyViewSize has not reported one yet, so the editor's own size
  // is used; without an editor the result stays 0 x 0.
  if (GetGUI() && w == 0 && h == 0) {
    w = GetGUI()->Width();
    h = GetGUI()->Height();
  }
  if (width) *width = w;
  if (height) *height = h;
}

void IPlugAAX::NotifyViewSize(int width, int height) {
  AcfViewContainer container;
  {
    WDL_MutexLock lock(&mutex);
    viewWidth = width;
    viewHeight = height;
    container = viewContainer;
  }
  // Called on the copy after the lock above is released, so this method does not hold the mutex
  // while host code runs, however long that takes.
  if (container.setViewSize) container.setViewSize(container.context, width, height);
}
