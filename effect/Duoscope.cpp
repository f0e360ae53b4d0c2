#include "effect/Duoscope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/AcfInterface.h"
#include "framework/EffectFactory.h"
#include "framework/IGraphics.h"

namespace effect {

namespace {

constexpr int kVersion = (5 << 16) | (0 << 8) | 7;

// Magnitudes above this count as signal.
constexpr double kSilence = 1e-16;

bool Quiet(const WDL_TypedBuf<double>& buf) {
  for (double v : buf)
    if (std::fabs(v) > kSilence) return false;
  return true;
}

// Sets the list to n buffers. Buffers dropped from the end are parked in spare and taken back
// later, so their storage is never released.
void SetListSize(BufferList& list, BufferList& spare, size_t n) {
  while (list.size() > n) {
    spare.push_back(std::move(list.back()));
    list.pop_back();
  }
  while (list.size() < n) {
    if (spare.empty()) {
      list.emplace_back();
    } else {
      list.push_back(std::move(spare.back()));
      spare.pop_back();
    }
  }
}

}  // namespace

Duoscope::Duoscope() : IPlugAAX(GetEffectConfig(), GetEffectAAXDescription()) {
  constexpr int kMaxLists = 4;
  mainIns.reserve(kMaxLists);
  scIns.reserve(kMaxLists);
  outs.reserve(kMaxLists);
  spareBuffers.reserve(3 * kMaxLists);

  AttachEditor(new IGraphics(this, kEditorWidth, kEditorHeight, 0));
}

Duoscope::~Duoscope() = default;

void Duoscope::Reset() {
  WDL_MutexLock lock(&mutex);
}

void Duoscope::ParameterChanged(int paramIdx) {
  WDL_MutexLock lock(&mutex);
  (void)paramIdx;
}

void Duoscope::AfterEditorResize() {}

void Duoscope::BeforeEditorResize() {}

void Duoscope::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  ResetOnPlayStart();

  GetPlugIOBuffers(this, inputs, outputs, nFrames, mainIns, scIns, outs, spareBuffers);
  if (mainIns.empty() || outs.empty()) return;

  if (AllBuffersSilent(mainIns, outs)) {
    CopyInputsToOutputs(inputs, outputs, nFrames);
    return;
  }

  CopyInputsToOutputs(inputs, outputs, nFrames);
}

void Duoscope::GetPlugIOBuffers(IPlugBase* plug, double** inputs, double** outputs, int nFrames,
                                BufferList& mainIns, BufferList& scIns, BufferList& outs,
                                BufferList& spare) {
  constexpr int kMaxExamined = 4;
  const int nIn = std::min(plug->NInChannels(), kMaxExamined);
  const int nSc = std::min(plug->NSideChainInputs(), 1);
  const int nMain = nIn - nSc;
  bool connected[kMaxExamined] = {};
  for (int i = 0; i < nIn; ++i) connected[i] = plug->IsInChannelConnected(i);

  const double* mainSrc[2] = {};
  size_t nMainTaken = 0;
  for (int c = 0; c < 2; ++c)
    if (nMain >= c + 1 && connected[c] && inputs[c]) mainSrc[nMainTaken++] = inputs[c];
  const double* scSrc = nullptr;
  if (nSc >= 1 && nMain >= 0 && connected[nMain] && inputs[nMain]) scSrc = inputs[nMain];
  const double* outSrc[2] = {};
  size_t nOutTaken = 0;
  for (int c = 0; c < 2; ++c)
    if (plug->IsOutChannelConnected(c) && outputs[c]) outSrc[nOutTaken++] = outputs[c];

  SetListSize(mainIns, spare, nMainTaken);
  SetListSize(scIns, spare, scSrc ? 1 : 0);
  SetListSize(outs, spare, nOutTaken);
  for (size_t i = 0; i < nMainTaken; ++i) mainIns[i].Set(mainSrc[i], nFrames);
  if (scSrc) scIns[0].Set(scSrc, nFrames);
  for (size_t i = 0; i < nOutTaken; ++i) outs[i].Set(outSrc[i], nFrames);

  if (mainIns.size() == 1) inputs[1] = nullptr;
  if (outs.size() == 1) outputs[1] = nullptr;
}

bool Duoscope::AllBuffersSilent(const BufferList& a, const BufferList& b) {
  if (a.empty() || b.empty()) return false;
  if (!(Quiet(a[0]) && Quiet(b[0]))) return false;
  if (a.size() >= 2 && b.size() >= 2) return Quiet(a[1]) && Quiet(b[1]);
  return true;
}

void Duoscope::CopyInputsToOutputs(double** inputs, double** outputs, int nFrames) {
  for (int c = 0; c < 2; ++c) {
    if (inputs[c] && outputs[c] && inputs[c] != outputs[c])
      std::memcpy(outputs[c], inputs[c],
                  sizeof(double) * static_cast<size_t>(std::max(nFrames, 0)));
  }
}

}  // namespace effect

const IPlugConfig& GetEffectConfig() {
  static const IPlugConfig config = [] {
    IPlugConfig c;
    c.nParams = effect::Duoscope::kNumParams;
    c.channelIOStr = "1-1-1 2-2-1";
    c.nPresets = 1;
    c.effectName = "OV Duoscope";
    c.productName = "";
    c.mfrName = "Orvale";
    c.vendorVersion = effect::kVersion;
    c.uniqueID = static_cast<int>(ACF_FOURCC('c', 'x', 'c', 'u'));
    c.mfrID = static_cast<int>(ACF_FOURCC('O', 'r', 'V', 'a'));
    c.latency = 0;
    c.plugDoesMidi = false;
    c.plugIsInst = false;
    return c;
  }();
  return config;
}

const AAXDescription& GetEffectAAXDescription() {
  static const AAXDescription description = [] {
    AAXDescription d;
    d.effectIdentifier = "com.orvale.ov-duoscope";
    d.pluginIds = {ACF_FOURCC('E', 'F', 'N', '1'), ACF_FOURCC('E', 'F', 'N', '2')};
    d.needsTransport = true;
    return d;
  }();
  return description;
}

IPlugAAX* CreateEffect() {
  // Constructions never overlap: the transform tables and other process-wide state are set up
  // by the first one.
  static std::recursive_mutex factoryLock;
  std::lock_guard<std::recursive_mutex> lock(factoryLock);
  return new (std::nothrow) effect::Duoscope();
}
