/*
 * Keeps the effect's parameter values and carries them between the state chunk, the editor and the
 * host. State is a run of raw doubles in index order: SerializeParams writes it, ReadParams takes
 * it back and CompareParams checks it against the live values. Paths that change values store them
 * first and call ParameterChanged afterwards, under a mutex these methods may lock again while
 * holding it. The host wrapper fills in the channel and transport fields, from which
 * ResetOnPlayStart detects a start.
 */
#include "framework/plugin/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/gui/IGraphics.h"

// Negative counts become empty lists and null strings become empty ones, since a std::string must
// not be built from a null pointer.
IPlugBase::IPlugBase(const IPlugConfig& config)
    : params(static_cast<size_t>(config.nParams > 0 ? config.nParams : 0)),
      presetNames(static_cast<size_t>(config.nPresets > 0 ? config.nPresets : 0), "empty"),
      effectName(config.effectName ? config.effectName : ""),
      productName(config.productName ? config.productName : ""),
      mfrName(config.mfrName ? config.mfrName : ""),
      channelIOStr(config.channelIOStr ? config.channelIOStr : ""),
      channelIOs(ParseChannelIO(config.channelIOStr)),
      vendorVersion(config.vendorVersion),
      uniqueID(config.uniqueID),
      mfrID(config.mfrID),
      latency(config.latency),
      doesMidi(config.plugDoesMidi),
      isInst(config.plugIsInst) {}

// The editor goes first: its controls may still reach the effect while they are destroyed.
IPlugBase::~IPlugBase() {
  // Members declared after gui would otherwise be destroyed before it. Here the base's members are
  // all still alive, but the derived effect's part is already gone.
  gui.reset();
}

std::vector<ChannelIO> IPlugBase::ParseChannelIO(const char* text) {
  std::vector<ChannelIO> result;
  if (!text) return result;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    int fields[3] = {0, 0, 0};
    int n = 0;
    while (*p && *p != ' ') {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end == p) {
        ++p;
        continue;
      }
      // Numbers past the third are dropped, and missing ones stay 0: "2-2" gives 2, 2, 0.
      if (n < 3) fields[n++] = static_cast<int>(v);
      p = end;
      // The dash must be skipped, or strtol would take it as a sign: "1-1-1" would read 1, -1, -1.
      if (*p == '-') ++p;
    }
    result.push_back({fields[0], fields[1], fields[2]});
  }
  return result;
}

void IPlugBase::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  for (int c = 0; c < kMaxOutChannels; ++c) {
    // A null channel leaves its output untouched. Equal pointers already hold the result, and
    // memcpy must not be given overlapping buffers.
    if (inputs[c] && outputs[c] && inputs[c] != outputs[c])
      std::memcpy(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
  }
}

bool IPlugBase::CompareState(const unsigned char* incomingState, int size, int startPos) {
  return CompareParams(incomingState, size, startPos, NParams());
}

bool IPlugBase::SameStoredValue(double current, double stored) {
  const float a = static_cast<float>(current);
  const float b = static_cast<float>(stored);
  // The tolerance is absolute: near 1000 neighbouring floats lie about 6e-5 apart, so only values
  // rounding to the same float match. NaN matches nothing.
  return std::fabs(a - b) < 1e-5f;
}

bool IPlugBase::CompareParams(const unsigned char* state, int size, int startPos, int count) {
  count = std::clamp(count, 0, NParams());
  // The subtraction is done in 64 bits so it cannot overflow. Three parameters need 24 bytes: size
  // 30 with startPos 8 leaves 22 and fails. Bytes beyond the values are ignored.
  if (!state || startPos < 0 ||
      static_cast<int64_t>(size) - startPos < static_cast<int64_t>(sizeof(double)) * count)
    return false;
  WDL_MutexLock lock(&mutex);
  const unsigned char* p = state + startPos;
  for (int i = 0; i < count; ++i) {
    double stored = 0.0;
    // Copied bytewise because startPos need not be aligned for a double.
    std::memcpy(&stored, p + sizeof(double) * static_cast<size_t>(i), sizeof(stored));
    if (!SameStoredValue(params[static_cast<size_t>(i)].Value(), stored)) return false;
  }
  return true;
}

IParam* IPlugBase::GetParam(int idx) {
  if (idx < 0 || idx >= NParams()) return nullptr;
  return &params[static_cast<size_t>(idx)];
}

const IParam* IPlugBase::GetParam(int idx) const {
  if (idx < 0 || idx >= NParams()) return nullptr;
  return &params[static_cast<size_t>(idx)];
}

bool IPlugBase::SerializeParams(ByteChunk* chunk, int count) {
  count = std::clamp(count, 0, NParams());
  // The room is made before the lock, which the audio thread also takes.
  chunk->Reserve(chunk->Size() + count * static_cast<int>(sizeof(double)));
  WDL_MutexLock lock(&mutex);
  for (int i = 0; i < count; ++i) {
    const double v = params[static_cast<size_t>(i)].Value();
    if (chunk->Put(&v) == 0) return false;
  }
  return true;
}

int IPlugBase::UnserializeParams(ByteChunk* chunk, int pos) {
  WDL_MutexLock lock(&mutex);
  pos = ReadParams(chunk, pos, NParams());
  // Runs only after the values are in, so no hook sees a half-restored set, and also runs when the
  // chunk ran short.
  for (int i = 0; i < NParams(); ++i) ParameterChanged(i);
  return pos;
}

int IPlugBase::ReadParams(ByteChunk* chunk, int pos, int count) {
  count = std::clamp(count, 0, NParams());
  for (int i = 0; i < count && pos >= 0; ++i) {
    double v = 0.0;
    const int next = chunk->Get(&v, pos);
    // With data for only two of five parameters, the third is set from 0.0, the last two keep
    // their values and -1 is returned.
    if (next < 0) {
      v = 0.0;
      pos = -1;
    } else {
      pos = next;
    }
    params[static_cast<size_t>(i)].Set(v);
  }
  return pos;
}

void IPlugBase::SetParameterFromGUI(int idx, double normalizedValue) {
  WDL_MutexLock lock(&mutex);
  IParam* param = GetParam(idx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  // The value is read back so the host gets what the parameter actually holds, which may differ
  // from the request.
  InformHostOfParamChange(idx, param->GetNormalized());
  ParameterChanged(idx);
}

const char* IPlugBase::GetPresetName(int idx) const {
  if (idx < 0 || idx >= NPresets()) return "";
  return presetNames[static_cast<size_t>(idx)].c_str();
}

void IPlugBase::AttachEditor(IGraphics* editor) {
  WDL_MutexLock lock(&mutex);
  // Takes ownership of the editor and destroys any earlier one.
  gui.reset(editor);
  RedirectParamsToGUI();
}

void IPlugBase::RedirectParamsToGUI() {
  WDL_MutexLock lock(&mutex);
  if (!gui) return;
  for (int i = 0; i < NParams(); ++i)
    gui->SetParameterFromPlug(i, params[static_cast<size_t>(i)].GetNormalized(), true);
}

bool IPlugBase::IsInChannelConnected(int idx) const {
  return idx >= 0 && idx < kMaxInChannels && inConnected[idx];
}

bool IPlugBase::IsOutChannelConnected(int idx) const {
  return idx >= 0 && idx < kMaxOutChannels && outConnected[idx];
}

void IPlugBase::ResetOnPlayStart() {
  // Only a change from stopped to playing resets: stopped, playing, playing, stopped, playing
  // resets on the second and fifth calls. A stop is noticed only if a call is made during it.
  if (playing && !wasPlaying) Reset();
  wasPlaying = playing;
}

void IPlugBase::SetInputChannelCount(int nIn, int nSideChain) {
  nInChannels = nIn;
  nSideChainInputs = nSideChain;
}

void IPlugBase::SetOutputChannelCount(int nOut) {
  nOutChannels = nOut;
}

void IPlugBase::SetInputChannelConnections(int first, int count, bool connected) {
  // Channels outside the array are skipped and those outside the range keep their flags: first 3
  // with count 2 changes only channel 3.
  for (int i = first; i < first + count; ++i)
    if (i >= 0 && i < kMaxInChannels) inConnected[i] = connected;
}

void IPlugBase::SetOutputChannelConnections(int first, int count, bool connected) {
  for (int i = first; i < first + count; ++i)
    if (i >= 0 && i < kMaxOutChannels) outConnected[i] = connected;
}
