// Short-time Fourier engine with overlap-add resynthesis for a set of channels, main channels
// first, then side-chain channels. It queues blocks of any length per channel and, each time
// channel 0 holds a full frame, runs one frame pass on every channel, calling each channel's
// processor at every stage. Output, when asked for, is delivered one frame (bufferSize samples)
// late.
// Audio thread for Process and AddSamples; construction, Reset and the setters from the thread
// that owns the engine, never concurrently with Process. No locks. After construction and the
// first frame pass, Process allocates nothing for blocks of up to
// ProcessObjChannel::kReservedBlock samples (output buffers, when given, must already have
// room for a block).
#pragma once

#include <vector>

#include "analysis/MultichannelProcess.h"
#include "analysis/ProcessObj.h"
#include "analysis/ProcessObjChannel.h"
#include "utils/BufferList.h"

namespace analysis {

class FftProcessObj16 {
 public:
  // Channel i gets processObjs[i] when there is one (not owned). Main channel i is paired with
  // side-chain channel i (channel numChannels + i), or with side-chain channel 0 when there is
  // no side-chain channel i. All four values must be positive. Makes the FFT plans if nobody
  // has yet.
  FftProcessObj16(const std::vector<ProcessObj*>& processObjs, int numChannels, int numScInputs,
                  int bufferSize, int overlapping, int oversampling, double sampleRate);
  virtual ~FftProcessObj16();

  FftProcessObj16(const FftProcessObj16&) = delete;
  FftProcessObj16& operator=(const FftProcessObj16&) = delete;

  // Stores each positive argument (others keep the old value) and restarts every channel.
  virtual void Reset(int bufferSize, int overlapping, int oversampling, double sampleRate);
  // Restarts the stream: queues dropped, overlap-add history silent, spectra zero, latency
  // re-armed, processors reset.
  virtual void Reset();

  virtual int GetBufferSize() const { return bufferSize; }
  virtual int GetOverlapping() const { return overlapping; }
  virtual int GetOversampling() const { return oversampling; }
  virtual double GetSampleRate() const { return sampleRate; }

  // channel -1, or any index that names no channel, sets every channel. Window modes take
  // effect at the next frame pass.
  virtual void SetAnalysisWindow(int channel, int mode);
  virtual void SetSynthesisWindow(int channel, int mode);
  virtual void SetKeepSynthesisEnergy(int channel, bool flag);
  virtual void SetSkipFft(int channel, bool flag);
  virtual void SetSkipIfft(int channel, bool flag);

  // Queues inputs (input i to channel i, side-chain j to channel numChannels + j), runs every
  // frame pass that channel 0 has samples for, and fills outputs when given. Without inputs the
  // outputs' sizes drive a synthesis-only call. False, with every output zeroed, while a main
  // channel has not yet delivered its latency or lacks finished samples for the block (they
  // stay queued). With outputs null nothing is queued for output: the finished samples are
  // dropped, so the output queues stay empty.
  virtual bool Process(const BufferList& inputs, const BufferList& scInputs, BufferList* outputs);
  // Process for a caller whose inputs are its own scratch: the processors see, and may change,
  // the buffers themselves instead of copies.
  bool ProcessInPlace(BufferList& inputs, const BufferList& scInputs, BufferList* outputs);

 protected:
  // Hand every channel to each multi-channel processor after the stages take frame, analysis
  // window, forward transform, spectral hook, synthesis window and inverse transform. The list
  // is empty here, so they do nothing.
  virtual void MultichannelProcessSamples();
  virtual void MultichannelProcessSamplesWin();
  virtual void MultichannelProcessFft();
  virtual void MultichannelProcessFftHook();
  virtual void MultichannelProcessSamplesResult();
  virtual void MultichannelProcessIfft();

 public:
  // Queue samples without running frames (the engine's interface for callers that feed it
  // ahead of processing; the effect itself calls Process): inputs as in Process (each main
  // channel's processor sees a copy of its block and its side-chain block) ...
  virtual void AddSamples(const BufferList& inputs, const BufferList& scInputs);
  // ... or buffer j appended to channel firstChannel + j.
  virtual void AddChannelSamples(int firstChannel, const BufferList& buffers);

  // Two switches added after the operations above, which keep their slots: the analysis never
  // resynthesises, and they spare it the work. No resynthesis on the channel
  // (ProcessObjChannel::SetSkipSynthesis): for callers that never request output, the frame
  // passes then end after the spectral hook.
  virtual void SetSkipSynthesis(int channel, bool flag);
  // Bins above L / 2 left uncomputed while synthesis is skipped
  // (ProcessObjChannel::SetHalfSpectrum); channel -1: every channel.
  virtual void SetHalfSpectrum(int channel, bool flag);

  // Read-only views for tests.
  int GetNumChannels() const { return static_cast<int>(channels.size()); }
  const ProcessObjChannel& GetChannel(int i) const { return *channels[static_cast<size_t>(i)]; }
  // Bytes reserved by every buffer of the engine and its channels.
  long GetBufferCapacityBytes() const;

 private:
  int NumMainChannels() const { return GetNumChannels() - numScInputs; }
  // The constructor's links between the channels: shared scratch, side-chain pairs, copies.
  void SetUpChannels();
  // Feeds the first count buffers of copies (the caller's private copies of the inputs).
  void AddCopiedSamples(BufferList& copies, int count, const BufferList& scInputs);
  int CopyInputs(const BufferList& inputs);
  // Queues the first count buffers of copies, runs the frame passes and delivers the outputs.
  bool ProcessQueued(BufferList& copies, int count, const BufferList& scInputs,
                     BufferList* outputs);
  void ProcessFrames(const BufferList* outputs);
  bool GetOutputs(BufferList& outputs, int n);
  // Selected channel, or every channel for an index that names none.
  template <typename Apply>
  void ForChannels(int channel, Apply apply);

  std::vector<ProcessObjChannel*> channels;
  int numScInputs = 0;
  int bufferSize;
  int overlapping = 1;
  int oversampling = 1;
  double sampleRate = 44100.0;
  std::vector<MultichannelProcess*> multichannelProcesses;
  // Private copies of the inputs of one call. The list never shrinks, so every buffer keeps
  // its capacity from call to call.
  BufferList inputCopies;
};

}  // namespace analysis
