// The effect the host instantiates: passes its main input to its output unchanged and
// analyses the main input against the side-chain for the editor's graph.
// Threads: ProcessBlock on the audio thread with the effect mutex held; Reset and
// ParameterChanged take the mutex themselves and run on host, audio or user-interface threads.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisSettings.h"
#include "analysis/FftProcessObj16.h"
#include "analysis/SecureRestarter.h"
#include "editor/EditorLayout.h"
#include "effect/DeferredCurves.h"
#include "effect/DuoscopeObj.h"
#include "framework/gui/IGraphics.h"
#include "framework/plugin/IPlugAAX.h"
#include "graph/GraphControl10.h"
#include "utils/BufferList.h"
#include "utils/PowerAverage.h"
#include "utils/SmoothAvgHistogramDB.h"

namespace effect {

class Duoscope : public IPlugAAX {
 public:
  // The editor's five (an empty slot, the graph's binding, the three sizes), then the four
  // analysis settings.
  static constexpr int kNumSeedParams = 5;
  static constexpr int kNumParams = kNumSeedParams + analysis::kNumSettings;
  // The smallest editor, the one the effect starts with.
  static constexpr int kEditorWidth = editor::kSizes[0].width;
  static constexpr int kEditorHeight = editor::kSizes[0].height;
  static constexpr int kFftSize = analysis::kFftSize;
  // Level of the reference line, where equal spectra put the difference curve.
  static constexpr double kReferenceLevel = analysis::kReferenceLevel;

  Duoscope();
  ~Duoscope() override;

  void Reset() override;
  void ParameterChanged(int paramIdx) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void AfterEditorResize() override;
  void BeforeEditorResize() override;
  bool SelectedEditorSize(int* width, int* height) override;
  // The five values, then the settings' extension. A state without one (or with a bad one)
  // restores the settings' defaults; comparing compares the settings too.
  bool SaveState(ByteChunk* chunk) override;
  int LoadState(ByteChunk* chunk, int startPos) override;
  bool CompareState(const unsigned char* incomingState, int size, int startPos) override;

  // The analysis settings as their parameters hold them. Any thread; takes the mutex.
  analysis::AnalysisSettings GetSettings();
  // Starts the infinite averaging anew, as a transport start does. Any thread but the audio
  // thread; takes the mutex.
  void RestartAveraging();
  // The hold button's action: holds the difference curve as the graph shows it now (its points
  // brought up to date first), or drops the held one; returns whether a curve is held now. The
  // held curve is the editor's alone: no parameter, not in the state, kept through resizes,
  // resets and sample-rate changes. Any thread but the audio thread; takes the mutex.
  bool ToggleHeldCurve();
  bool IsCurveHeld();

  // Whether a block can be skipped as silent, for any two channel sets (the main inputs and the
  // outputs), quiet(channel) telling whether one channel has no sample above 1e-16: only the
  // first pair, and the second pair when both sets have two channels, are examined; an empty
  // set is never silent.
  template <typename Channel, typename Quiet>
  static bool IsSilentByRule(const Channel* a, int na, const Channel* b, int nb, Quiet quiet) {
    if (na == 0 || nb == 0) return false;
    if (!(quiet(a[0]) && quiet(b[0]))) return false;
    if (na >= 2 && nb >= 2) return quiet(a[1]) && quiet(b[1]);
    return true;
  }
  // out := the analysed main channel that mode makes of left and right (right, (L + R) / 2 or
  // (L - R) / 2; left itself for kLeft), each non-finite input sample taken as 0. Allocates only
  // when out has less room than nFrames.
  static void MixAnalysedChannel(const double* left, const double* right, int nFrames,
                                 analysis::ChannelMode mode, WDL_TypedBuf<double>& out);
  // Channels 0 and 1: copies nFrames doubles where both pointers are non-null.
  static void CopyInputsToOutputs(double** inputs, double** outputs, int nFrames);

  // d[i] = (dB(s[i]) - dB(q[i])) / 2 - 60, dB floored at -120: equal spectra give -60, the
  // reference line; +120 dB more signal gives 0 and 120 dB less gives -120.
  static void ComputeDiffCurve(const WDL_TypedBuf<double>& signalValues,
                               const WDL_TypedBuf<double>& scValues, WDL_TypedBuf<double>& diff);
  // The same curve from the normalised levels (0 at -120 dB, 1 at 0 dB) whose amplitudes
  // ComputeDiffCurve would take: the dB of such an amplitude is the level itself, so no
  // logarithm is needed (the same values to rounding).
  static void ComputeDiffCurveFromLevels(const WDL_TypedBuf<double>& signalLevels,
                                         const WDL_TypedBuf<double>& scLevels,
                                         WDL_TypedBuf<double>& diff);

  // Hands the last curves to the graph again, e.g. after the graph was resized. Any thread.
  void ResendCurves();
  // Brings the graph's points up to date before they are read (drawing, export). Any thread but
  // the audio thread, best without holding the effect mutex (see DeferredCurves::Refresh).
  void RefreshCurves();

  // Tests only, before any audio: hand the curves over on every analysed block, with every
  // engine channel transformed and resynthesised. The deferred hand-off must give the same
  // points. Of the analysis settings only the channel applies to this hand-off.
  void SetEagerCurves(bool eager);

  graph::GraphControl10* GetGraph() const { return parts.graph; }

  bool GetDisplaySize(int* width, int* height, int* numCurves) override;
  // Composes the editor offscreen and copies its pixels. Not the audio thread; without the
  // effect mutex.
  bool GetEditorPicture(uint32_t* pixels, int capacity, int* width, int* height) override;
  int UpdateEditorPicture(uint32_t* pixels, int capacity, int* width, int* height, AcfRect* rects,
                          int maxRects, int* numRects) override;
  // Selects the largest editor size within width x height as its size button would.
  bool FitEditorSize(int width, int height) override;
  // Selects editor size index through its size parameter, as its size button would.
  int SetEditorSize(int index) override;
  bool GetDisplayCurve(int curve, AcfCurveInfo* info, double* xs, double* ys,
                       int capacity) override;
  bool GetDisplayPointValues(int curve, double* hz, double* dB, int capacity) override;
  bool GetDisplaySettings(AcfDisplaySettings* out) override;
  bool SetDisplayCursor(double hz) override;
  bool GetDisplayReadout(AcfDisplayReadout* out) override;

 private:
  // The connected main inputs (at most 2), side-chain (at most 1) and outputs (at most 2).
  // Gathering them nulls inputs[1] when only one main input was found (in mono it is the
  // side-chain) and outputs[1] when only one output was.
  struct IOChannels {
    const double* main[2] = {};
    int numMain = 0;
    const double* sc = nullptr;
    const double* out[2] = {};
    int numOut = 0;
  };
  static IOChannels GatherChannels(IPlugBase* plug, double** inputs, double** outputs);
  // list := copies of nFrames samples of each channel, non-finite samples copied as 0, keeping
  // dropped buffers in spare.
  static void CopyChannels(const double* const* channels, int count, int nFrames, BufferList& list,
                           BufferList& spare);

  // Audio thread, mutex held. The inputs hold no non-finite samples.
  void AnalyseBlock(BufferList& mainInputs, BufferList& scInputs);
  void ResetAnalysis();
  void UpdateCurves(WDL_TypedBuf<double>& signalMagnitudes, WDL_TypedBuf<double>& scMagnitudes);
  // UpdateCurves' smoothing step, deferred: the curves are computed when read.
  void QueueCurveUpdate(size_t channelsTaken);
  // Which engine channels need a transform and resynthesis.
  void ConfigureEngineWork();
  // The power averages start anew, with the decay the averaging setting and the rate give.
  // Mutex held.
  void RestartPowerAverages();

  // The settings' parameters as the analysis reads them. Mutex held.
  analysis::AnalysisSettings settings;
  // The gain the level match gave the side-chain's levels in the curves last computed.
  double matchOffsetDb = 0.0;

  std::unique_ptr<utils::SmoothAvgHistogramDB> signalHistogram;
  std::unique_ptr<utils::SmoothAvgHistogramDB> scHistogram;
  // The slow and the infinite averaging's power sums, fed only while one of them is chosen.
  std::unique_ptr<utils::PowerAverage> signalAverage;
  std::unique_ptr<utils::PowerAverage> scAverage;
  std::unique_ptr<analysis::FftProcessObj16> engine;
  std::array<std::unique_ptr<DuoscopeObj>, 2> processors;
  analysis::SecureRestarter restarter;
  double prevSampleRate = kDefaultSampleRate;
  WDL_TypedBuf<double> lastSignalValues;
  WDL_TypedBuf<double> lastScValues;
  WDL_TypedBuf<double> lastDiffValues;

  // The graph and the size buttons belong to the editor surface.
  editor::EditorParts parts;
  // The graph while a failed rebuild of the editor (out of memory) left it detached.
  std::unique_ptr<graph::GraphControl10> detachedGraph;

  std::unique_ptr<DeferredCurves> curves;
  bool eagerCurves = false;
  // Processor 0's frame count when its spectra were last queued in the histograms.
  long queuedFrame = 0;

  // Scratch of the analysis, sized once.
  WDL_TypedBuf<double> signalMagns;
  WDL_TypedBuf<double> scMagns;

  // Per-block copies, reused so that the audio path does not allocate.
  BufferList mainIns;
  BufferList scIns;
  BufferList spareBuffers;
};

}  // namespace effect
