#include "effect/Duoscope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Version.h"
#include "analysis/Fft.h"
#include "analysis/Windows.h"
#include "editor/EditorLayout.h"
#include "editor/IGUIResizeButtonControl2.h"
#include "effect/SettingsState.h"
#include "framework/base/ResourceDir.h"
#include "framework/gl/LICE_GL_SysBitmap.h"
#include "framework/gui/IGraphicsLinux.h"
#include "framework/plugin/AcfInterface.h"
#include "framework/plugin/EffectFactory.h"
#include "graph/FrequencyAxis.h"
#include "utils/BufferEdit.h"
#include "utils/BufferStats.h"
#include "utils/Levels.h"

namespace effect {

namespace {

constexpr int kVersion = (version::kMajor << 16) | (version::kMinor << 8) | version::kPatch;

using analysis::kDiffCurve;
using analysis::kMaxDB;
using analysis::kMinDB;
using analysis::kReferenceCurve;
using analysis::kScCurve;
using analysis::kSignalCurve;

constexpr int kHalfFftSize = Duoscope::kFftSize / 2;
// Smoothed levels: weight of the previous value.
constexpr double kSmoothCoeff = 0.8;
// 1024 bins onto 256 points.
constexpr double kDecimFactor = 0.25;
// Stands for the second channel of a mix that has only one.
const WDL_TypedBuf<double> kNoBuffer;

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
  spareBuffers.reserve(3 * kMaxLists);
  // Room for every copy ProcessBlock makes of a slice (two main inputs and the side-chain), so
  // that not even the first render allocates.
  constexpr int kMaxCopies = 3;
  for (int i = 0; i < kMaxCopies; ++i) {
    spareBuffers.emplace_back();
    spareBuffers.back().Reserve(kMaxSliceFrames);
  }

  analysis::InitFft();
  // Every image upload of the editor takes Cairo's byte order (0xAARRGGBB words).
  LICE_GL_SysBitmap::SetBGRAUploads(true);

  auto surface = std::make_unique<IGraphicsLinux>(this, kEditorWidth, kEditorHeight, 0);
  surface->SetViewSizeCallback([this](int w, int h) { NotifyViewSize(w, h); });
  // The size buttons answer the pointer with their hover image.
  surface->HandleMouseOver(true);

  signalHistogram = std::make_unique<utils::SmoothAvgHistogramDB>(kHalfFftSize, kSmoothCoeff,
                                                                  kReferenceLevel, kMinDB, kMaxDB);
  scHistogram = std::make_unique<utils::SmoothAvgHistogramDB>(kHalfFftSize, kSmoothCoeff,
                                                              kReferenceLevel, kMinDB, kMaxDB);
  signalAverage = std::make_unique<utils::PowerAverage>(kHalfFftSize);
  scAverage = std::make_unique<utils::PowerAverage>(kHalfFftSize);

  // One parameter per editor size, the smallest selected.
  for (const editor::EditorSize& size : editor::kSizes) {
    GetParam(size.paramIdx)->InitInt(size.paramName, 0, 0, 1);
    GetParam(size.paramIdx)->SetIgnoreHostChanges(true);
  }
  GetParam(editor::kSizes[0].paramIdx)->Set(1.0);
  // The analysis settings: automatable enumerations, each at its first value.
  for (const analysis::SettingInfo& info : analysis::kSettings) {
    IParam* param = GetParam(info.paramIdx);
    param->InitInt(info.name, 0, 0, info.numValues - 1);
    for (int v = 0; v < info.numValues; ++v)
      param->SetDisplayText(v, info.texts[static_cast<size_t>(v)]);
  }

  parts.restartAveraging = [this] { RestartAveraging(); };
  parts.toggleHold = [this] { return ToggleHeldCurve(); };
  parts.isCurveHeld = [this] { return IsCurveHeld(); };
  editor::BuildEditor(this, surface.get(), 0, true, GetSampleRate(), parts);
  // The points are computed when read: each render asks for them first.
  parts.graph->SetPointsRefresher([this] { RefreshCurves(); });
  AttachEditor(surface.release());

  const double rate = GetSampleRate();
  processors[0] = std::make_unique<DuoscopeObj>(kFftSize, rate);
  processors[1] = std::make_unique<DuoscopeObj>(kFftSize, rate);
  engine = std::make_unique<analysis::FftProcessObj16>(
      std::vector<analysis::ProcessObj*>{processors[0].get(), processors[1].get()}, 2, 2, kFftSize,
      1, 1, rate);
  engine->SetAnalysisWindow(-1, analysis::WindowHanningOverlap);
  engine->SetSynthesisWindow(-1, analysis::WindowHanningOverlap);
  engine->SetKeepSynthesisEnergy(-1, false);
  ConfigureEngineWork();

  prevSampleRate = rate;

  curves = std::make_unique<DeferredCurves>(
      DeferredCurves::Config{kSignalCurve, kScCurve, kDiffCurve, kFftSize, kDecimFactor, kMinDB},
      parts.graph, &mutex,
      DeferredCurves::Sources{signalHistogram.get(), scHistogram.get(), signalAverage.get(),
                              scAverage.get(), &settings, &matchOffsetDb});
  RestartPowerAverages();

  for (auto* buf : {&lastSignalValues, &lastScValues, &lastDiffValues, &signalMagns, &scMagns})
    buf->Reserve(kFftSize);
}

// The engine goes before the processors it drives, the histograms after them; the base then
// destroys the editor with the graph.
Duoscope::~Duoscope() {
  curves.reset();
  engine.reset();
  processors[0].reset();
  processors[1].reset();
  signalHistogram.reset();
  scHistogram.reset();
  signalAverage.reset();
  scAverage.reset();
}

void Duoscope::Reset() {
  WDL_MutexLock lock(&mutex);
  ResetAnalysis();
}

void Duoscope::ResetAnalysis() {
  const double rate = GetSampleRate();
  for (auto& processor : processors) processor->Reset(kFftSize, 1, 1, rate);
  // The graph keeps showing the last hand-off until the next one.
  curves->Freeze();
  signalHistogram->Reset();
  scHistogram->Reset();
  RestartPowerAverages();
  restarter.Reset();
  // A rate the axis cannot place keeps the axis of the last one it could.
  if (rate != prevSampleRate && graph::SetFrequencyAxis(parts.graph, kFftSize, rate))
    prevSampleRate = rate;
}

void Duoscope::ParameterChanged(int paramIdx) {
  WDL_MutexLock lock(&mutex);
  const int sizeIndex = editor::SizeIndexOfParam(paramIdx);
  if (sizeIndex >= 0) editor::ApplyEditorSize(this, sizeIndex, parts);
  const int setting = paramIdx - analysis::kFirstSettingParam;
  if (setting >= 0 && setting < analysis::kNumSettings) {
    std::array<int, analysis::kNumSettings> values = analysis::SettingValues(settings);
    values[static_cast<size_t>(setting)] =
        static_cast<int>(std::lround(GetParam(paramIdx)->Value()));
    const analysis::AnalysisSettings previous = settings;
    settings = analysis::SettingsFromValues(values);
    if (settings.averaging != previous.averaging) {
      RestartPowerAverages();
      curves->ForgetAverages();
    }
    // The next read computes the curves again with the new settings.
    if (!(settings == previous)) curves->Resend(GetSampleRate());
  }
}

void Duoscope::RestartPowerAverages() {
  const double hopSeconds = static_cast<double>(kFftSize) / GetSampleRate();
  const double decay = settings.averaging == analysis::Averaging::kSlow
                           ? std::exp(-hopSeconds / analysis::kSlowAveragingSeconds)
                           : 1.0;
  for (utils::PowerAverage* average : {signalAverage.get(), scAverage.get()}) {
    average->SetDecay(decay);
    average->Reset();
  }
}

analysis::AnalysisSettings Duoscope::GetSettings() {
  WDL_MutexLock lock(&mutex);
  return settings;
}

void Duoscope::RestartAveraging() {
  WDL_MutexLock lock(&mutex);
  RestartPowerAverages();
  curves->ForgetAverages();
  curves->Resend(GetSampleRate());
}

bool Duoscope::ToggleHeldCurve() {
  // The deferred hand-off runs first, without the mutex, so that the copy is of what the graph
  // shows now.
  RefreshCurves();
  WDL_MutexLock lock(&mutex);
  if (!parts.graph) return false;
  if (parts.graph->HasHeldCurve()) {
    parts.graph->ReleaseHeldCurve();
  } else {
    parts.graph->HoldCurve(kDiffCurve);
  }
  return parts.graph->HasHeldCurve();
}

bool Duoscope::IsCurveHeld() {
  WDL_MutexLock lock(&mutex);
  return parts.graph != nullptr && parts.graph->HasHeldCurve();
}

bool Duoscope::SaveState(ByteChunk* chunk) {
  if (!SerializeParams(chunk, kNumSeedParams)) return false;
  SettingDoubles values{};
  {
    WDL_MutexLock lock(&mutex);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = GetParam(analysis::kSettings[i].paramIdx)->Value();
  }
  return AppendSettingsState(*chunk, values);
}

int Duoscope::LoadState(ByteChunk* chunk, int startPos) {
  WDL_MutexLock lock(&mutex);
  int pos = ReadParams(chunk, startPos, kNumSeedParams);
  const std::optional<SettingDoubles> stored =
      pos >= 0 ? ReadSettingsState(chunk->GetBytes(), chunk->Size(), pos) : std::nullopt;
  for (size_t i = 0; i < analysis::kSettings.size(); ++i) {
    IParam* param = GetParam(analysis::kSettings[i].paramIdx);
    param->Set(stored ? (*stored)[i] : param->GetDefault());
  }
  if (stored) pos += kSettingsStateSize;
  for (int i = 0; i < NParams(); ++i) ParameterChanged(i);
  return pos;
}

bool Duoscope::CompareState(const unsigned char* incomingState, int size, int startPos) {
  if (!CompareParams(incomingState, size, startPos, kNumSeedParams)) return false;
  WDL_MutexLock lock(&mutex);
  // Without an extension the settings compare with their defaults, which such a state restores.
  const std::optional<SettingDoubles> stored = ReadSettingsState(
      incomingState, size, startPos + kNumSeedParams * static_cast<int>(sizeof(double)));
  for (size_t i = 0; i < analysis::kSettings.size(); ++i) {
    const IParam* param = GetParam(analysis::kSettings[i].paramIdx);
    const double restored =
        stored ? std::clamp((*stored)[i], param->GetMin(), param->GetMax()) : param->GetDefault();
    if (!SameStoredValue(param->Value(), restored)) return false;
  }
  return true;
}

bool Duoscope::SelectedEditorSize(int* width, int* height) {
  WDL_MutexLock lock(&mutex);
  for (const editor::EditorSize& size : editor::kSizes) {
    if (static_cast<int>(GetParam(size.paramIdx)->Value()) != 1) continue;
    if (width) *width = size.width;
    if (height) *height = size.height;
    return true;
  }
  return false;
}

// The graph survives the resize; a size button whose click caused it outlives its handler.
void Duoscope::BeforeEditorResize() {
  IGraphics* surface = GetGUI();
  if (surface == nullptr) return;
  if (parts.graph && detachedGraph.get() != parts.graph) {
    surface->DetachControl(parts.graph);
    // The graph stays the effect's until the surface holds it again.
    detachedGraph.reset(parts.graph);
  }
  std::array<IGUIResizeButtonControl2*, editor::kNumSizes> buttons{};
  {
    // A state restore reads the buttons under the effect's mutex.
    WDL_MutexLock lock(&mutex);
    std::swap(buttons, parts.sizeButtons);
  }
  bool clicked = false;
  for (const IGUIResizeButtonControl2* button : buttons)
    clicked = clicked || (button != nullptr && button->IsInHandler());
  if (clicked)
    for (IGUIResizeButtonControl2* button : buttons) surface->ReleaseAfterEvent(button);
}

void Duoscope::AfterEditorResize() {
  IGraphics* surface = GetGUI();
  if (surface == nullptr || parts.graph == nullptr) return;
  const int w = surface->Width();
  const int h = surface->Height();
  {
    // The audio thread reads the graph's size when it notes a hand-off.
    WDL_MutexLock lock(&mutex);
    parts.graph->Resize(parts.graphBaseWidth + (w - kEditorWidth),
                        parts.graphBaseHeight + (h - kEditorHeight));
  }
  int dy = 0;
  for (const editor::EditorSize& size : editor::kSizes)
    if (h == size.height) dy = h - kEditorHeight;
  editor::EditorParts rebuilt = parts;
  editor::BuildEditor(this, surface, dy, false, GetSampleRate(), rebuilt);
  {
    WDL_MutexLock lock(&mutex);
    parts.sizeButtons = rebuilt.sizeButtons;
  }
  if (detachedGraph) {
    surface->AttachDetachedControl(detachedGraph.get());
    (void)detachedGraph.release();
  }
  surface->SyncControls();
  ResendCurves();
}

void Duoscope::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  ResetOnPlayStart();

  // The host's own pairs of input and output, which the pass-through copies whatever the
  // gathering below makes of the lists.
  double* hostInputs[2] = {inputs[0], inputs[1]};
  double* hostOutputs[2] = {outputs[0], outputs[1]};
  // The outputs, which only the silence test reads, are tested where they are; the inputs are
  // copied only for the analysis.
  const IOChannels io = GatherChannels(this, inputs, outputs);
  if (io.numMain == 0 || io.numOut == 0) return;

  const auto quiet = [nFrames](const double* channel) {
    return utils::IsAllZero(channel, nFrames);
  };
  if (IsSilentByRule(io.main, io.numMain, io.out, io.numOut, quiet)) {
    CopyInputsToOutputs(hostInputs, hostOutputs, nFrames);
    return;
  }

  // Only one main channel's spectrum reaches the display (the side-chain has one channel, so
  // only processor 0 is read): the left one, or what the channel setting makes of both.
  // The analysis treats a non-finite sample as silence; the output never sees these copies.
  const int analysed = eagerCurves ? io.numMain : 1;
  if (io.numMain >= 2 && settings.channel != analysis::ChannelMode::kLeft) {
    SetListSize(mainIns, spareBuffers, static_cast<size_t>(analysed));
    MixAnalysedChannel(io.main[0], io.main[1], nFrames, settings.channel, mainIns[0]);
    if (analysed >= 2) utils::CopyFinite(mainIns[1], io.main[1], nFrames);
  } else {
    CopyChannels(io.main, analysed, nFrames, mainIns, spareBuffers);
  }
  CopyChannels(&io.sc, io.sc != nullptr ? 1 : 0, nFrames, scIns, spareBuffers);
  AnalyseBlock(mainIns, scIns);
  CopyInputsToOutputs(hostInputs, hostOutputs, nFrames);
}

void Duoscope::AnalyseBlock(BufferList& mainInputs, BufferList& scInputs) {
  restarter.Process(mainInputs);
  // The copies are the effect's own: the engine may queue them as they are.
  engine->ProcessInPlace(mainInputs, scInputs, nullptr);

  // Channels present in both lists; with a one-channel side-chain only channel 0.
  const size_t taken = std::min({mainInputs.size(), scInputs.size(), processors.size()});
  if (!eagerCurves) {
    QueueCurveUpdate(taken);
    return;
  }
  // The mix reads the processors' buffers directly: the result is already a copy.
  signalMagns.Resize(0);
  scMagns.Resize(0);
  if (taken >= 1) {
    const DuoscopeObj& first = *processors[0];
    const DuoscopeObj* second = taken >= 2 ? processors[1].get() : nullptr;
    utils::StereoToMono(signalMagns, first.GetMainMagns(),
                        second ? second->GetMainMagns() : kNoBuffer);
    utils::StereoToMono(scMagns, first.GetScMagns(), second ? second->GetScMagns() : kNoBuffer);
  }
  UpdateCurves(signalMagns, scMagns);
}

// UpdateCurves smooths the same spectra in again on every block until the next frame; here the
// histograms count those steps instead, and the curves are computed when read. The side-chain
// has one channel, so only processor 0's spectra are ever taken.
void Duoscope::QueueCurveUpdate(size_t channelsTaken) {
  if (channelsTaken >= 1) {
    const DuoscopeObj& first = *processors[0];
    if (first.GetFrameCount() != queuedFrame) {
      queuedFrame = first.GetFrameCount();
      // The first halves, as TakeHalf keeps them: all the processor computes here.
      const WDL_TypedBuf<double>& main = first.GetMainMagns();
      const WDL_TypedBuf<double>& sc = first.GetScMagns();
      signalHistogram->QueueInput(main.Get(), main.GetSize());
      scHistogram->QueueInput(sc.Get(), sc.GetSize());
      if (settings.averaging != analysis::Averaging::kSeed) {
        signalAverage->Add(main.Get(), main.GetSize());
        scAverage->Add(sc.Get(), sc.GetSize());
      }
    }
    signalHistogram->QueueStep();
    scHistogram->QueueStep();
  }
  curves->NoteHandOff(GetSampleRate());
}

void Duoscope::UpdateCurves(WDL_TypedBuf<double>& signalMagnitudes,
                            WDL_TypedBuf<double>& scMagnitudes) {
  const double rate = GetSampleRate();

  utils::TakeHalf(signalMagnitudes);
  signalHistogram->AddValues(signalMagnitudes);
  signalHistogram->GetValues(lastSignalValues);

  utils::TakeHalf(scMagnitudes);
  scHistogram->AddValues(scMagnitudes);
  scHistogram->GetValues(lastScValues);

  ComputeDiffCurve(lastSignalValues, lastScValues, lastDiffValues);
  if (!parts.graph) return;
  parts.graph->SetCurveValues(kSignalCurve, lastSignalValues, kFftSize, rate, kDecimFactor, kMinDB);
  parts.graph->SetCurveValues(kScCurve, lastScValues, kFftSize, rate, kDecimFactor, kMinDB);
  parts.graph->SetCurveValues(kDiffCurve, lastDiffValues, kFftSize, rate, kDecimFactor, kMinDB);
}

void Duoscope::ComputeDiffCurve(const WDL_TypedBuf<double>& signalValues,
                                const WDL_TypedBuf<double>& scValues, WDL_TypedBuf<double>& diff) {
  const int n = signalValues.GetSize();
  diff.Resize(n);
  for (int i = 0; i < n; ++i) {
    const double sc = i < scValues.GetSize() ? scValues[i] : 0.0;
    const double a = utils::AmpToDBClip(signalValues[i], kMinDB);
    const double b = utils::AmpToDBClip(sc, kMinDB);
    diff[i] = (a - b) * 0.5 + kReferenceLevel;
  }
}

void Duoscope::ComputeDiffCurveFromLevels(const WDL_TypedBuf<double>& signalLevels,
                                          const WDL_TypedBuf<double>& scLevels,
                                          WDL_TypedBuf<double>& diff) {
  const int n = signalLevels.GetSize();
  diff.Resize(n);
  // ComputeDiffCurve floors at -120 dB, and at amplitudes of 1e-8 (-160 dB), below that floor.
  const auto dB = [](double level) { return std::max(level * (kMaxDB - kMinDB) + kMinDB, kMinDB); };
  for (int i = 0; i < n; ++i) {
    const double b = i < scLevels.GetSize() ? dB(scLevels[i]) : kMinDB;
    diff[i] = (dB(signalLevels[i]) - b) * 0.5 + kReferenceLevel;
  }
}

void Duoscope::ResendCurves() {
  WDL_MutexLock lock(&mutex);
  if (!parts.graph) return;
  const double rate = GetSampleRate();
  parts.graph->SetCurveSingleValue(kReferenceCurve, kReferenceLevel);
  if (!eagerCurves) {
    curves->Resend(rate);
    return;
  }
  if (lastSignalValues.Empty()) return;
  parts.graph->SetCurveValues(kSignalCurve, lastSignalValues, kFftSize, rate, kDecimFactor, kMinDB);
  parts.graph->SetCurveValues(kScCurve, lastScValues, kFftSize, rate, kDecimFactor, kMinDB);
  parts.graph->SetCurveValues(kDiffCurve, lastDiffValues, kFftSize, rate, kDecimFactor, kMinDB);
}

void Duoscope::RefreshCurves() {
  curves->Refresh();
}

void Duoscope::SetEagerCurves(bool eager) {
  WDL_MutexLock lock(&mutex);
  eagerCurves = eager;
  ConfigureEngineWork();
}

void Duoscope::ConfigureEngineWork() {
  // The effect never asks the engine for output, and reads only channel 0's spectrum and that
  // of its side-chain (channel 2); the other channels' transforms feed nothing.
  const bool skip = !eagerCurves;
  engine->SetSkipSynthesis(-1, skip);
  // The processors then read only the first half of each spectrum.
  engine->SetHalfSpectrum(-1, skip);
  engine->SetSkipFft(1, skip);
  engine->SetSkipFft(3, skip);
  for (auto& processor : processors) processor->SetFirstHalfOnly(skip);
}

bool Duoscope::GetEditorPicture(uint32_t* pixels, int capacity, int* width, int* height) {
  auto* surface = dynamic_cast<IGraphicsLinux*>(GetGUI());
  if (surface == nullptr) return false;
  // A size that a restored state chose is taken before the size is reported.
  surface->CatchUp();
  if (width) *width = surface->Width();
  if (height) *height = surface->Height();
  // A size query composes nothing: the host asks for the size first, then for the pixels.
  if (pixels == nullptr) return true;
  // A still picture: the logo at its first frame, so the same state gives the same pixels.
  WDL_MutexLock lock(&surface->GetMutex());
  surface->SetAnimationsAtRest(true);
  const bool composed = surface->ComposeOffscreen() && surface->ReadComposed(pixels, capacity);
  surface->SetAnimationsAtRest(false);
  return composed;
}

int Duoscope::UpdateEditorPicture(uint32_t* pixels, int capacity, int* width, int* height,
                                  AcfRect* rects, int maxRects, int* numRects) {
  *numRects = 0;
  auto* surface = dynamic_cast<IGraphicsLinux*>(GetGUI());
  if (surface == nullptr) return ACF_ERR_UNKNOWN_ID;
  WDL_MutexLock lock(&surface->GetMutex());
  // A size that a restored state or a click chose is taken first.
  surface->CatchUp();
  const int w = surface->Width(), h = surface->Height();
  const bool whole = *width != w || *height != h;
  *width = w;
  *height = h;
  if (static_cast<int64_t>(w) * h > capacity) return ACF_ERR_BUFFER_TOO_SMALL;
  const IGraphicsLinux::Changes changes = surface->ComposeInMemory({pixels, w, h, w}, whole);
  for (int i = 0; i < changes.count; ++i) {
    const IRECT& r = changes.rects[i];
    if (*numRects < maxRects) {
      rects[(*numRects)++] = {r.L, r.T, r.R, r.B};
      continue;
    }
    AcfRect& last = rects[maxRects - 1];
    last = {std::min(last.left, r.L), std::min(last.top, r.T), std::max(last.right, r.R),
            std::max(last.bottom, r.B)};
  }
  return ACF_OK;
}

bool Duoscope::FitEditorSize(int width, int height) {
  return SetEditorSize(editor::LargestSizeWithin(width, height)) == ACF_OK;
}

int Duoscope::SetEditorSize(int index) {
  IGraphics* surface = GetGUI();
  if (surface == nullptr) return ACF_ERR_UNKNOWN_ID;
  if (index < 0 || index >= editor::kNumSizes) return ACF_ERR_INVALID_ARG;
  SetParameterFromGUI(editor::kSizes[static_cast<size_t>(index)].paramIdx, 1.0);
  // The resize waits while the effect's mutex is held; it is carried out here, on the editor's
  // thread, so that the view container hears it before this returns.
  surface->CatchUp();
  return ACF_OK;
}

bool Duoscope::GetDisplaySize(int* width, int* height, int* numCurves) {
  RefreshCurves();
  WDL_MutexLock lock(&mutex);
  if (!parts.graph) return false;
  int w = 0, h = 0;
  parts.graph->GetSize(w, h);
  if (width) *width = w;
  if (height) *height = h;
  if (numCurves) *numCurves = parts.graph->GetNumCurves();
  return true;
}

bool Duoscope::GetDisplayCurve(int curve, AcfCurveInfo* info, double* xs, double* ys,
                               int capacity) {
  RefreshCurves();
  WDL_MutexLock lock(&mutex);
  const graph::GraphCurve4* c = parts.graph ? parts.graph->GetCurve(curve) : nullptr;
  if (!c || !info) return false;
  std::snprintf(info->name, sizeof(info->name), "%s",
                c->GetDescription() ? c->GetDescription() : "");
  info->numPoints = c->GetNumValues();
  info->minHz = parts.graph->GetXMin();
  info->maxHz = parts.graph->GetXMax();
  info->minValue = c->GetMinY();
  info->maxValue = c->GetMaxY();
  info->scale = c->IsYScaleDB() ? ACF_SCALE_DB : ACF_SCALE_LINEAR;
  if (!xs || !ys) return true;
  const int n = std::min(capacity, c->GetNumValues());
  for (int i = 0; i < n; ++i) {
    xs[i] = c->GetXValues()[i];
    ys[i] = c->GetYValues()[i];
  }
  return true;
}

bool Duoscope::GetDisplayPointValues(int curve, double* hz, double* dB, int capacity) {
  RefreshCurves();
  WDL_MutexLock lock(&mutex);
  const graph::GraphCurve4* c = parts.graph ? parts.graph->GetCurve(curve) : nullptr;
  if (!c || (capacity > 0 && (!hz || !dB))) return false;
  const int n = std::min(capacity, c->GetNumValues());
  for (int i = 0; i < n; ++i) {
    hz[i] = parts.graph->FrequencyAtX(c->GetXValues()[i]);
    // Spectra show their level; the difference curve and the reference line show how far the
    // main input is over the side-chain: twice the distance from the reference line (the
    // readout's rule, one for both).
    dB[i] = parts.graph->ReadoutLevel(curve, i);
  }
  return true;
}

bool Duoscope::GetDisplaySettings(AcfDisplaySettings* out) {
  if (!out) return false;
  RefreshCurves();
  WDL_MutexLock lock(&mutex);
  const std::array<int, analysis::kNumSettings> values = analysis::SettingValues(settings);
  out->channel = values[analysis::kChannelSetting];
  out->smoothing = values[analysis::kSmoothSetting];
  out->match = values[analysis::kMatchSetting];
  out->averaging = values[analysis::kAverageSetting];
  out->matchOffsetDb = settings.match ? matchOffsetDb : 0.0;
  return true;
}

bool Duoscope::SetDisplayCursor(double hz) {
  WDL_MutexLock lock(&mutex);
  if (!parts.graph) return false;
  parts.graph->SetCursorFrequency(hz);
  return true;
}

bool Duoscope::GetDisplayReadout(AcfDisplayReadout* out) {
  if (!out) return false;
  RefreshCurves();
  WDL_MutexLock lock(&mutex);
  if (!parts.graph) return false;
  graph::GraphReadout readout;
  parts.graph->ComputeReadout(readout);
  *out = AcfDisplayReadout{};
  if (!readout.shown) return true;
  out->cursorSet = 1;
  out->pointIndex = readout.index;
  out->hz = readout.hz;
  std::memcpy(out->note, readout.note.data(), std::min(sizeof out->note, readout.note.size()));
  out->note[sizeof out->note - 1] = '\0';
  out->cents = readout.cents;
  out->signalDb = readout.signalDb;
  out->scSignalDb = readout.scDb;
  out->diffDb = readout.diffDb;
  return true;
}

Duoscope::IOChannels Duoscope::GatherChannels(IPlugBase* plug, double** inputs, double** outputs) {
  constexpr int kMaxExamined = 4;
  const int nIn = std::min(plug->NInChannels(), kMaxExamined);
  const int nSc = std::min(plug->NSideChainInputs(), 1);
  const int nMain = nIn - nSc;
  bool connected[kMaxExamined] = {};
  for (int i = 0; i < nIn; ++i) connected[i] = plug->IsInChannelConnected(i);

  IOChannels io;
  for (int c = 0; c < 2; ++c)
    if (nMain >= c + 1 && connected[c] && inputs[c]) io.main[io.numMain++] = inputs[c];
  if (nSc >= 1 && nMain >= 0 && connected[nMain] && inputs[nMain]) io.sc = inputs[nMain];
  for (int c = 0; c < 2; ++c)
    if (plug->IsOutChannelConnected(c) && outputs[c]) io.out[io.numOut++] = outputs[c];

  if (io.numMain == 1) inputs[1] = nullptr;
  if (io.numOut == 1) outputs[1] = nullptr;
  return io;
}

void Duoscope::CopyChannels(const double* const* channels, int count, int nFrames, BufferList& list,
                            BufferList& spare) {
  SetListSize(list, spare, static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    utils::CopyFinite(list[static_cast<size_t>(i)], channels[i], nFrames);
}

void Duoscope::MixAnalysedChannel(const double* left, const double* right, int nFrames,
                                  analysis::ChannelMode mode, WDL_TypedBuf<double>& out) {
  const int n = std::max(nFrames, 0);
  switch (mode) {
    case analysis::ChannelMode::kLeft:
      utils::CopyFinite(out, left, n);
      break;
    case analysis::ChannelMode::kRight:
      utils::CopyFinite(out, right, n);
      break;
    case analysis::ChannelMode::kMid:
      utils::MixFinite(out, left, 0.5, right, 0.5, n);
      break;
    case analysis::ChannelMode::kSide:
      utils::MixFinite(out, left, 0.5, right, -0.5, n);
      break;
  }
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

IPlugAAX* CreateEffect() noexcept {
  // No exception may cross into the host, whatever its type: an effect that cannot be built
  // (out of memory, say) is simply not made.
  try {
    // Constructions never overlap: the transform tables and other process-wide state are set
    // up by the first one.
    static std::recursive_mutex factoryLock;
    std::lock_guard<std::recursive_mutex> lock(factoryLock);
    return new effect::Duoscope();
  } catch (...) {
    return nullptr;
  }
}
