/*
 * Supplies default hooks, so that a subclass overrides only the stages it needs. All but two of
 * the processing hooks do nothing; those two push the frame into a track once SetTrackIO has
 * configured it. A reset clears the tracks' values but leaves them configured.
 */
#include "analysis/ProcessObj.h"

#include <algorithm>
#include <limits>

namespace analysis {

ProcessObj::ProcessObj(int bufferSize_)
    : inputTrackFifo(true), outputTrackFifo(true), bufferSize(bufferSize_) {}

ProcessObj::~ProcessObj() = default;

void ProcessObj::Reset(int bufferSize_, int overlapping_, int oversampling_, double sampleRate_) {
  if (bufferSize_ > 0) bufferSize = bufferSize_;
  if (overlapping_ > 0) overlapping = overlapping_;
  if (oversampling_ > 0) oversampling = oversampling_;
  // Whole hertz; a rate beyond what an int holds keeps the largest one.
  if (sampleRate_ > 0.0)
    sampleRate = static_cast<int>(std::min(sampleRate_, double{std::numeric_limits<int>::max()}));
  // Comes last and is virtual: a subclass's own Reset() runs here and sees the new values.
  Reset();
}

void ProcessObj::Reset() {
  inputTrackFifo.Reset();
  outputTrackFifo.Reset();
}

void ProcessObj::AddInputSamples(WDL_TypedBuf<double>*, const WDL_TypedBuf<double>*) {}

// Pushes the whole frame, so overlapped samples enter repeatedly: a frame of 2048 at overlapping 4
// adds 2048 values per hop of 512. An override must call this to keep the track fed.
void ProcessObj::ProcessSamplesBuffer(WDL_TypedBuf<double>* ioBuffer, WDL_TypedBuf<double>*) {
  if (inputTrackConfigured) inputTrackFifo.AddValues(*ioBuffer);
}

void ProcessObj::ProcessSamplesBufferWin(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) {}

void ProcessObj::ProcessFftBuffer(WDL_TypedBuf<FftComplex>*, WDL_TypedBuf<FftComplex>*) {}

void ProcessObj::ProcessSamplesBufferIfft(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) {}

// Not reached while the channel skips synthesis, so the output track then stands still.
void ProcessObj::ProcessSamplesBufferResult(WDL_TypedBuf<double>* ioBuffer, WDL_TypedBuf<double>*) {
  if (outputTrackConfigured) outputTrackFifo.AddValues(*ioBuffer);
}

void ProcessObj::ProcessSamplesPost(WDL_TypedBuf<double>*, WDL_TypedBuf<double>*) {}

void ProcessObj::ProcessOutputSamples(WDL_TypedBuf<double>*) {}

void ProcessObj::SetTrackIO(int maxNumValues, bool trackInput_, bool trackOutput_,
                            double decimFactor) {
  trackInput = trackInput_;
  trackOutput = trackOutput_;
  // A track passed as false keeps its earlier configuration and goes on being fed, as nothing
  // clears the configured flag.
  if (trackInput) {
    inputTrackFifo.Reset(maxNumValues, decimFactor);
    inputTrackConfigured = true;
  }
  if (trackOutput) {
    outputTrackFifo.Reset(maxNumValues, decimFactor);
    outputTrackConfigured = true;
  }
}

void ProcessObj::GetCurrentInput(WDL_TypedBuf<double>* outBuf) {
  inputTrackFifo.GetValues(*outBuf);
}

void ProcessObj::GetCurrentOutput(WDL_TypedBuf<double>* outBuf) {
  outputTrackFifo.GetValues(*outBuf);
}

}  // namespace analysis
