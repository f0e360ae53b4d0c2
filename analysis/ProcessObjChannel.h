// The STFT engine's state for one channel: parameters, windows, input and output queues, frame,
// spectrum, result and overlap-add buffers, latency, and the link to a paired side-chain
// channel; with the stage operations of one frame pass and the delivery of finished output.
// Audio thread (the thread that drives the engine); no locks. Reset allocates; after a Reset
// the stages and the output delivery allocate nothing for blocks of up to kReservedBlock
// samples.
#pragma once

#include "framework/base/WDL_TypedBuf.h"
#include "utils/FftComplex.h"

namespace analysis {

class ProcessObj;

class ProcessObjChannel {
 public:
  // Input and output queues are reserved for this many samples beyond their frame's worth, so
  // blocks up to this size never make them grow.
  static constexpr int kReservedBlock = 16384;

  // processObj is not owned and may be null. Buffers are sized by the first Reset(...).
  ProcessObjChannel(ProcessObj* processObj, int bufferSize);
  virtual ~ProcessObjChannel();

  ProcessObjChannel(const ProcessObjChannel&) = delete;
  ProcessObjChannel& operator=(const ProcessObjChannel&) = delete;

  // Stores all four values as given, re-arms the latency to bufferSize and calls Reset().
  // The hop is bufferSize / overlapping, but at least one sample.
  virtual void Reset(int bufferSize, int overlapping, int oversampling, double sampleRate);
  // Back to the start of a stream: windows rebuilt, queues empty, silent overlap-add history,
  // zero spectrum, full latency to deliver again; the processor is reset too.
  virtual void Reset();

  void SetScChannel(ProcessObjChannel* channel) { scChannel = channel; }
  // Lets this channel use owner's windows whenever both channels build them from the same
  // parameters, and owner's scratch buffers (the inverse transform's output, the copy of a hop),
  // which hold nothing from one stage to the next: fewer buffers pass through the cache. Both
  // channels must run their stages on one thread. Null or this: the channel's own.
  void ShareBuffersWith(ProcessObjChannel* owner);
  // Window modes take effect at the next windowing stage or Reset().
  void SetAnalysisWindowMode(int mode);
  void SetSynthesisWindowMode(int mode);
  void SetKeepSynthesisEnergy(bool flag) { keepSynthesisEnergy = flag; }
  void SetSkipFft(bool flag) { skipFft = flag; }
  void SetSkipIfft(bool flag) { skipIfft = flag; }
  // No inverse transform, synthesis window, overlap-add or output hop, and none of their hooks:
  // for callers that never ask for output. The channel then delivers only silence.
  void SetSkipSynthesis(bool flag) { skipSynthesis = flag; }
  // For processors that read only bins 0 to L / 2 of the spectrum: while synthesis is skipped,
  // the bins above L / 2 are not computed (they stay as they were).
  void SetHalfSpectrum(bool flag) { halfSpectrum = flag; }

  // Queues new input samples.
  void AddInputSamples(const double* samples, int count);

  // The stages of one frame pass, in this order. Each does nothing when TakeFrame found no
  // full frame. The engine runs each stage on every channel before the next stage.
  void TakeFrame();
  void ApplyAnalysisWindow();
  void ComputeFft();
  void ProcessFft();
  void ComputeIfft();
  void ApplySynthesisWindow();
  void OverlapAdd();
  // queueOutput false: the finished hop still goes through the processor's output hook but is
  // not queued (nobody will read it).
  void AdvanceHop(bool queueOutput = true);

  // n output samples, the first latency samples of the stream being silence. False (out all
  // zeros) while only silence can be delivered or fewer finished samples are queued than
  // needed; those stay queued.
  bool GetOutput(WDL_TypedBuf<double>& out, int n);
  // Moves the first m queued output samples to dst; does nothing when fewer are queued.
  bool TakeOutput(double* dst, int m);
  void DropOutput() { outputFifo.Clear(); }

  // Read-only views for the engine and for tests.
  ProcessObj* GetProcessObj() const { return processObj; }
  const ProcessObjChannel* GetScChannel() const { return scChannel; }
  int GetBufferSize() const { return bufferSize; }
  int GetOverlapping() const { return overlapping; }
  int GetOversampling() const { return oversampling; }
  double GetSampleRate() const { return sampleRate; }
  int GetHopSize() const { return hopSize; }
  int GetAnalysisWindowMode() const { return analysisWindowMode; }
  int GetSynthesisWindowMode() const { return synthesisWindowMode; }
  bool GetKeepSynthesisEnergy() const { return keepSynthesisEnergy; }
  bool GetSkipFft() const { return skipFft; }
  bool GetSkipIfft() const { return skipIfft; }
  bool GetWindowsDirty() const { return windowsDirty; }
  bool GetNoFrame() const { return noFrame; }
  int GetLatency() const { return latency; }
  int GetLatencyCounter() const { return latencyCounter; }
  double GetEnergyBefore() const { return energyBefore; }
  const WDL_TypedBuf<double>& GetAnalysisWindow() const { return analysisWindow; }
  const WDL_TypedBuf<double>& GetSynthesisWindow() const { return synthesisWindow; }
  const WDL_TypedBuf<double>& GetInputFifo() const { return inputFifo; }
  const WDL_TypedBuf<FftComplex>& GetFftBuf() const { return fftBuf; }
  const WDL_TypedBuf<double>& GetResultBuf() const { return resultBuf; }
  const WDL_TypedBuf<double>& GetOverlapAddBuf() const { return overlapAddBuf; }
  const WDL_TypedBuf<double>& GetOutputFifo() const { return outputFifo; }
  // Bytes reserved by all buffers of the channel: constant while nothing grows.
  long GetBufferCapacityBytes() const;

 private:
  void BuildWindows();
  void RebuildWindowsIfDirty();
  void ReserveScratch();
  // This channel, or the owner it shares buffers with.
  ProcessObjChannel& ScratchOwner() { return bufferOwner != nullptr ? *bufferOwner : *this; }
  // The windows the stages apply: the owner's while they equal this channel's.
  const ProcessObjChannel& WindowsOwner() const;
  const WDL_TypedBuf<double>& AnalysisWindowInUse() const;
  const WDL_TypedBuf<double>& SynthesisWindowInUse() const;

  ProcessObj* processObj;
  int bufferSize;
  int overlapping = 1;
  double sampleRate = 44100.0;
  int oversampling = 1;
  int analysisWindowMode = 0;
  int synthesisWindowMode = 0;
  WDL_TypedBuf<double> analysisWindow;
  WDL_TypedBuf<double> synthesisWindow;
  bool keepSynthesisEnergy = false;
  bool skipFft = false;
  bool skipIfft = false;
  // No resynthesis at all: for callers that never ask for output.
  bool skipSynthesis = false;
  bool halfSpectrum = false;
  int hopSize;
  WDL_TypedBuf<double> inputFifo;
  WDL_TypedBuf<double> resultBuf;
  // 2 x the transform length; only the first bufferSize samples can be nonzero, as overlap-add
  // writes no further and each hop shifts zeros in at the back.
  WDL_TypedBuf<double> overlapAddBuf;
  WDL_TypedBuf<double> outputFifo;
  WDL_TypedBuf<double> frameBuf;
  // TakeFrame took the whole input queue's storage: the hop is already consumed.
  bool frameTaken = false;
  WDL_TypedBuf<FftComplex> fftBuf;
  // Scratch of the inverse transform: its complex output, of which resultBuf keeps the real
  // parts.
  WDL_TypedBuf<FftComplex> fftWork;
  double energyBefore = 0.0;
  bool windowsDirty = true;
  // The synthesis window holds the same values as the analysis window, which stands in for it.
  bool synthesisIsAnalysis = false;
  ProcessObjChannel* bufferOwner = nullptr;
  int latency;
  int latencyCounter;
  bool noFrame = false;
  ProcessObjChannel* scChannel = nullptr;
  // Scratch: one hop of finished samples on its way to the output queue; a member so that its
  // capacity is reused.
  WDL_TypedBuf<double> hopBuf;
};

}  // namespace analysis
