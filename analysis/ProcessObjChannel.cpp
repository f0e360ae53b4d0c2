#include "analysis/ProcessObjChannel.h"

#include <algorithm>

#include "analysis/Fft.h"
#include "analysis/ProcessObj.h"
#include "analysis/Windows.h"
#include "framework/base/VectorClones.h"
#include "utils/BufferStats.h"

namespace analysis {

namespace {

// x[i] op= y[i], with the widest vectors the processor has.
DUOSCOPE_VECTOR_CLONES void MultiplyValues(double* __restrict x, const double* __restrict y,
                                           int n) {
  for (int i = 0; i < n; i++) x[i] *= y[i];
}

DUOSCOPE_VECTOR_CLONES void AddValues(double* __restrict x, const double* __restrict y, int n) {
  for (int i = 0; i < n; i++) x[i] += y[i];
}

void MultiplyBy(WDL_TypedBuf<double>& buf, const WDL_TypedBuf<double>& window) {
  MultiplyValues(buf.Get(), window.Get(), std::min(buf.GetSize(), window.GetSize()));
}

template <typename T>
long CapacityBytes(const WDL_TypedBuf<T>& buf) {
  return static_cast<long>(buf.GetCapacity()) * static_cast<long>(sizeof(T));
}

}  // namespace

ProcessObjChannel::ProcessObjChannel(ProcessObj* processObj_, int bufferSize_)
    : processObj(processObj_),
      bufferSize(bufferSize_),
      hopSize(bufferSize_),
      latency(bufferSize_),
      latencyCounter(bufferSize_) {}

ProcessObjChannel::~ProcessObjChannel() = default;

void ProcessObjChannel::Reset(int bufferSize_, int overlapping_, int oversampling_,
                              double sampleRate_) {
  bufferSize = bufferSize_;
  overlapping = overlapping_;
  oversampling = oversampling_;
  sampleRate = sampleRate_;
  latency = bufferSize;
  Reset();
}

void ProcessObjChannel::Reset() {
  // A hop of at least one sample, so that frame passes always consume input.
  hopSize = std::max(bufferSize / std::max(overlapping, 1), 1);
  BuildWindows();

  // Capacities for everything the stages and the output delivery will ask of these buffers:
  // a frame extended to the transform length, a partial frame plus one block in the input
  // queue, and what a block's frame passes can queue before the caller drains it.
  const int length = bufferSize * oversampling;
  PrepareFft(length);
  // The frame and the input queue may exchange their storage (TakeFrame): each is reserved
  // for what either needs.
  const int frameCapacity = std::max(bufferSize + kReservedBlock, length);
  inputFifo.Clear();
  inputFifo.Reserve(frameCapacity);
  resultBuf.Reserve(length);
  resultBuf.Set(nullptr, bufferSize);
  ReserveScratch();
  overlapAddBuf.Reserve(2 * length + hopSize);
  overlapAddBuf.Set(nullptr, 2 * length);
  outputFifo.Clear();
  outputFifo.Reserve(2 * bufferSize + hopSize + kReservedBlock);
  fftBuf.Reserve(length);
  fftBuf.Set(nullptr, length);
  frameBuf.Reserve(frameCapacity);
  frameTaken = false;

  if (processObj != nullptr) processObj->Reset(bufferSize, overlapping, oversampling, sampleRate);

  latencyCounter = latency;
  noFrame = false;
}

void ProcessObjChannel::ShareBuffersWith(ProcessObjChannel* owner) {
  bufferOwner = owner == this ? nullptr : owner;
  ReserveScratch();
}

void ProcessObjChannel::ReserveScratch() {
  ProcessObjChannel& owner = ScratchOwner();
  owner.fftWork.Reserve(bufferSize * oversampling);
  owner.hopBuf.Reserve(hopSize);
}

void ProcessObjChannel::SetAnalysisWindowMode(int mode) {
  analysisWindowMode = mode;
  windowsDirty = true;
}

void ProcessObjChannel::SetSynthesisWindowMode(int mode) {
  synthesisWindowMode = mode;
  windowsDirty = true;
}

void ProcessObjChannel::AddInputSamples(const double* samples, int count) {
  inputFifo.Add(samples, count);
}

void ProcessObjChannel::BuildWindows() {
  MakeWindows(bufferSize, overlapping, analysisWindowMode, synthesisWindowMode, analysisWindow,
              synthesisWindow);
  synthesisIsAnalysis = std::equal(analysisWindow.begin(), analysisWindow.end(),
                                   synthesisWindow.begin(), synthesisWindow.end());
}

void ProcessObjChannel::RebuildWindowsIfDirty() {
  if (!windowsDirty) return;
  BuildWindows();
  windowsDirty = false;
}

// Windows depend on nothing but these four values, and a clean channel's windows are built
// from its current values.
const ProcessObjChannel& ProcessObjChannel::WindowsOwner() const {
  const ProcessObjChannel* owner = bufferOwner;
  if (owner != nullptr && !owner->windowsDirty && owner->bufferSize == bufferSize &&
      owner->overlapping == overlapping && owner->analysisWindowMode == analysisWindowMode &&
      owner->synthesisWindowMode == synthesisWindowMode)
    return *owner;
  return *this;
}

const WDL_TypedBuf<double>& ProcessObjChannel::AnalysisWindowInUse() const {
  return WindowsOwner().analysisWindow;
}

const WDL_TypedBuf<double>& ProcessObjChannel::SynthesisWindowInUse() const {
  const ProcessObjChannel& owner = WindowsOwner();
  return owner.synthesisIsAnalysis ? owner.analysisWindow : owner.synthesisWindow;
}

void ProcessObjChannel::TakeFrame() {
  if (inputFifo.GetSize() < bufferSize) {
    noFrame = true;
    return;
  }
  noFrame = false;
  // A queue that holds exactly the frame, with frames that do not overlap, gives its storage
  // to the frame instead of a copy (block sizes that divide the frame length, as most are).
  frameTaken = inputFifo.GetSize() == bufferSize && hopSize >= bufferSize;
  if (frameTaken) {
    frameBuf.Swap(inputFifo);
    inputFifo.Clear();
  } else {
    frameBuf.Set(inputFifo.Get(), bufferSize);
  }
  if (processObj != nullptr)
    processObj->ProcessSamplesBuffer(&frameBuf, scChannel ? &scChannel->frameBuf : nullptr);
}

void ProcessObjChannel::ApplyAnalysisWindow() {
  if (noFrame) return;
  RebuildWindowsIfDirty();
  MultiplyBy(frameBuf, AnalysisWindowInUse());
  if (processObj != nullptr)
    processObj->ProcessSamplesBufferWin(&frameBuf, scChannel ? &scChannel->frameBuf : nullptr);
}

void ProcessObjChannel::ComputeFft() {
  if (noFrame) return;
  energyBefore = keepSynthesisEnergy ? utils::ComputeAbsAvg(frameBuf) : 0.0;
  if (oversampling >= 2) frameBuf.Resize(bufferSize * oversampling);
  if (skipFft) return;
  if (halfSpectrum && skipSynthesis)
    FftForwardHalf(frameBuf, fftBuf, oversampling);
  else
    FftForward(frameBuf, fftBuf, oversampling);
}

void ProcessObjChannel::ProcessFft() {
  if (noFrame || skipFft || processObj == nullptr) return;
  processObj->ProcessFftBuffer(&fftBuf, scChannel ? &scChannel->fftBuf : nullptr);
}

void ProcessObjChannel::ComputeIfft() {
  if (noFrame || skipSynthesis) return;
  if (skipIfft)
    resultBuf.Set(frameBuf.Get(), frameBuf.GetSize());
  else
    FftInverse(fftBuf, resultBuf, oversampling, ScratchOwner().fftWork);
  if (processObj != nullptr)
    processObj->ProcessSamplesBufferIfft(&resultBuf, scChannel ? &scChannel->resultBuf : nullptr);
}

void ProcessObjChannel::ApplySynthesisWindow() {
  if (noFrame || skipSynthesis) return;
  if (keepSynthesisEnergy) {
    // Rescales the result to the mean absolute level of the windowed frame. Overlapping frames
    // need it; without overlap the gain is computed but deliberately left unapplied.
    const double energyAfter = utils::ComputeAbsAvg(resultBuf);
    const double gain = energyAfter > 0.0 ? energyBefore / energyAfter : 1.0;
    if (overlapping >= 2) {
      for (double& x : resultBuf) x *= gain;
    }
  }
  if (processObj != nullptr)
    processObj->ProcessSamplesBufferResult(&resultBuf, scChannel ? &scChannel->resultBuf : nullptr);
  RebuildWindowsIfDirty();
  // With oversampling the result is longer than the window; its unwindowed tail is never used.
  MultiplyBy(resultBuf, SynthesisWindowInUse());
}

void ProcessObjChannel::OverlapAdd() {
  if (noFrame || skipSynthesis) return;
  if (processObj != nullptr)
    processObj->ProcessSamplesPost(&resultBuf, scChannel ? &scChannel->resultBuf : nullptr);
  if (bufferSize > 0 && resultBuf.GetSize() >= bufferSize) {
    AddValues(overlapAddBuf.Get(), resultBuf.Get(), std::min(bufferSize, overlapAddBuf.GetSize()));
  }
}

void ProcessObjChannel::AdvanceHop(bool queueOutput) {
  if (noFrame) return;
  const int hop = hopSize;
  if (frameTaken)
    frameTaken = false;
  else if (inputFifo.GetSize() >= hop)
    inputFifo.EraseFront(hop);
  // Without resynthesis the overlap-add history stays silent and nothing is queued for output.
  if (skipSynthesis) return;

  if (overlapAddBuf.GetSize() < bufferSize) return;
  // The hop goes through a copy only when a processor may change it.
  if (processObj != nullptr) {
    WDL_TypedBuf<double>& copy = ScratchOwner().hopBuf;
    copy.Set(overlapAddBuf.Get(), hop);
    processObj->ProcessOutputSamples(&copy);
    if (queueOutput) outputFifo.Add(copy.Get(), copy.GetSize());
  } else if (queueOutput) {
    outputFifo.Add(overlapAddBuf.Get(), hop);
  }

  // Drops the hop and shifts in zeros at the back. Past the first bufferSize samples the
  // history holds only zeros, so only the samples before that move.
  double* history = overlapAddBuf.Get();
  const int live = std::min(bufferSize, overlapAddBuf.GetSize());
  const int drop = std::min(hop, live);
  std::copy(history + drop, history + live, history);
  std::fill(history + live - drop, history + live, 0.0);
}

bool ProcessObjChannel::GetOutput(WDL_TypedBuf<double>& out, int n) {
  const int queued = outputFifo.GetSize();
  if (latencyCounter >= n) {
    out.Set(nullptr, n);
    latencyCounter = std::max(latencyCounter - n, 0);
    return false;
  }
  if (latencyCounter > 0 || queued < n) {
    const int m = std::max(n - latencyCounter, 0);
    out.Set(nullptr, n);
    if (m > queued) return false;
    TakeOutput(out.Get() + latencyCounter, m);
    latencyCounter = 0;
    return true;
  }
  TakeOutput(out.Resize(n), n);
  return true;
}

bool ProcessObjChannel::TakeOutput(double* dst, int m) {
  if (m <= 0 || outputFifo.GetSize() < m) return false;
  std::copy(outputFifo.Get(), outputFifo.Get() + m, dst);
  outputFifo.EraseFront(m);
  return true;
}

long ProcessObjChannel::GetBufferCapacityBytes() const {
  return CapacityBytes(analysisWindow) + CapacityBytes(synthesisWindow) + CapacityBytes(inputFifo) +
         CapacityBytes(resultBuf) + CapacityBytes(overlapAddBuf) + CapacityBytes(outputFifo) +
         CapacityBytes(frameBuf) + CapacityBytes(fftBuf) + CapacityBytes(fftWork) +
         CapacityBytes(hopBuf);
}

}  // namespace analysis
