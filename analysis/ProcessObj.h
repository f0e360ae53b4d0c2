// Base class of a per-channel processor driven by FftProcessObj16: the engine calls its hooks
// at fixed points of every analysis frame of the channel it is attached to. A subclass
// overrides the hooks it needs (a subclass overriding one Reset should add
// `using ProcessObj::Reset;`). It also keeps two optional decimated tracks of the pipeline's
// input and output for display.
// Audio thread (the thread that drives the engine); no locks. The caller serialises Reset
// against processing.
#pragma once

#include "framework/base/WDL_TypedBuf.h"
#include "utils/FftComplex.h"
#include "utils/FifoDecimator.h"

namespace analysis {

// Every hook gets the channel's own working buffer for its stage, which it may change in place
// (the change flows on down the pipeline), and the paired side-chain channel's buffer for the
// same stage, already brought to that stage for the current frame, or null without a pair.
class ProcessObj {
 public:
  explicit ProcessObj(int bufferSize);
  virtual ~ProcessObj();

  // Stores each integer argument greater than 0 and a sample rate greater than 0.0 (truncated
  // to an integer); others leave the stored value unchanged. Then calls Reset().
  virtual void Reset(int bufferSize, int overlapping, int oversampling, double sampleRate);
  // Zero-fills the values of both tracks; their sizes stay.
  virtual void Reset();

  // Once per processing call with the block of new input samples of the channel.
  virtual void AddInputSamples(WDL_TypedBuf<double>* samples,
                               const WDL_TypedBuf<double>* scSamples);
  // Right after a frame is taken from the input, before windowing. Feeds the input track.
  virtual void ProcessSamplesBuffer(WDL_TypedBuf<double>* ioBuffer, WDL_TypedBuf<double>* scBuffer);
  // After the analysis window.
  virtual void ProcessSamplesBufferWin(WDL_TypedBuf<double>* ioBuffer,
                                       WDL_TypedBuf<double>* scBuffer);
  // The spectral hook: all bufferSize x oversampling bins, natural order, bin 0 first.
  virtual void ProcessFftBuffer(WDL_TypedBuf<FftComplex>* ioBuffer,
                                WDL_TypedBuf<FftComplex>* scBuffer);
  // After the inverse transform.
  virtual void ProcessSamplesBufferIfft(WDL_TypedBuf<double>* ioBuffer,
                                        WDL_TypedBuf<double>* scBuffer);
  // After the optional energy correction, before the synthesis window. Feeds the output track.
  virtual void ProcessSamplesBufferResult(WDL_TypedBuf<double>* ioBuffer,
                                          WDL_TypedBuf<double>* scBuffer);
  // After the synthesis window, before overlap-add.
  virtual void ProcessSamplesPost(WDL_TypedBuf<double>* ioBuffer, WDL_TypedBuf<double>* scBuffer);
  // One hop of finished output samples, before it is queued for output.
  virtual void ProcessOutputSamples(WDL_TypedBuf<double>* ioBuffer);

  // Records the flags and configures each track that is switched on to keep maxNumValues
  // values at decimFactor values per sample. Until then the tracks keep nothing.
  virtual void SetTrackIO(int maxNumValues, bool trackInput, bool trackOutput, double decimFactor);
  // Copies of the tracked values, oldest first.
  virtual void GetCurrentInput(WDL_TypedBuf<double>* outBuf);
  virtual void GetCurrentOutput(WDL_TypedBuf<double>* outBuf);

  int GetBufferSize() const { return bufferSize; }
  int GetOverlapping() const { return overlapping; }
  int GetOversampling() const { return oversampling; }
  int GetSampleRate() const { return sampleRate; }

 protected:
  utils::FifoDecimator inputTrackFifo;
  utils::FifoDecimator outputTrackFifo;
  bool trackInput = false;
  bool trackOutput = false;
  int bufferSize;
  // Placeholders until the first Reset(...); every user resets before processing.
  int overlapping = 1;
  int oversampling = 1;
  int sampleRate = 44100;

 private:
  // A track never configured keeps nothing, so pushing into it can be skipped: it saves a
  // copy of every frame.
  bool inputTrackConfigured = false;
  bool outputTrackConfigured = false;
};

}  // namespace analysis
