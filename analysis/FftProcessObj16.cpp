/*
 * Drives a short-time Fourier pipeline over a set of channels in lockstep. A call copies its input
 * blocks, unless the caller lends its own, shows them to the processors and queues them per
 * channel. Frame passes follow for as long as channel 0 holds a full frame, and finished samples
 * are fetched into the outputs or dropped where no buffer takes them. The per-channel work sits in
 * the channel objects, which are created and deleted here; this code supplies their order and
 * pairing. The channel list is fixed at construction with main channels first, so the side-chain
 * count alone tells which role an index has.
 */
#include "analysis/FftProcessObj16.h"

#include <algorithm>
#include <memory>

#include "analysis/Fft.h"

namespace analysis {

FftProcessObj16::FftProcessObj16(const std::vector<ProcessObj*>& processObjs, int numChannels,
                                 int numScInputs_, int bufferSize_, int overlapping_,
                                 int oversampling_, double sampleRate_)
    : bufferSize(bufferSize_) {
  InitFft();
  // Virtual dispatch does not reach a derived class during construction, and the qualified name
  // makes that plain. The channel list is still empty, so this call only stores the positive
  // values; each channel gets its own reset in the loop below.
  FftProcessObj16::Reset(bufferSize_, overlapping_, oversampling_, sampleRate_);
  numScInputs = numScInputs_;

  const int total = numChannels + numScInputs;
  // With the room reserved up front, push_back below cannot reallocate and throw after release()
  // has given up ownership, which would leak the channel.
  channels.reserve(static_cast<size_t>(std::max(total, 0)));
  try {
    for (int i = 0; i < total; i++) {
      // Channels past the end of the processor list run without one. With 2 main channels, 1
      // side-chain input and 2 processors, channel 2 gets null.
      ProcessObj* obj = i < static_cast<int>(processObjs.size()) ? processObjs[i] : nullptr;
      auto channel = std::make_unique<ProcessObjChannel>(obj, bufferSize);
      channel->Reset(bufferSize, overlapping, oversampling, sampleRate);
      channels.push_back(channel.release());
    }
    // Needs the complete list, since the links reach from channel 0 to the last side-chain
    // channel. It stays inside the try because its buffer allocations can throw too.
    SetUpChannels();
  } catch (...) {
    // A constructor that fails runs no destructor: the channels made so far go here.
    for (ProcessObjChannel* channel : channels) delete channel;
    throw;
  }
}

void FftProcessObj16::SetUpChannels() {
  const int total = GetNumChannels();

  // The stages run channel after channel on one thread, so all channels can share channel 0's
  // scratch buffers and, while their parameters agree, its windows.
  for (int i = 1; i < total; i++) channels[i]->ShareBuffersWith(channels[0]);

  const int numMain = NumMainChannels();
  if (numScInputs > 0) {
    for (int i = 0; i < numMain; i++) {
      // Side-chain channels start at index numMain. With 2 main and 2 side-chain channels, 0 pairs
      // with 2 and 1 with 3; with a single side-chain channel, both 0 and 1 pair with 2.
      const int sc = i < numScInputs ? numMain + i : numMain;
      channels[i]->SetScChannel(channels[sc]);
    }
  }

  // One copy per channel, so any count capped at the number of channels is a valid bound for
  // indexing this list.
  inputCopies.resize(channels.size());
  for (WDL_TypedBuf<double>& copy : inputCopies) copy.Reserve(ProcessObjChannel::kReservedBlock);
}

FftProcessObj16::~FftProcessObj16() {
  for (ProcessObjChannel* channel : channels) delete channel;
}

void FftProcessObj16::Reset(int bufferSize_, int overlapping_, int oversampling_,
                            double sampleRate_) {
  if (bufferSize_ > 0) bufferSize = bufferSize_;
  if (overlapping_ > 0) overlapping = overlapping_;
  if (oversampling_ > 0) oversampling = oversampling_;
  if (sampleRate_ > 0.0) sampleRate = sampleRate_;
  // This call is virtual, so a derived class that overrides the version without arguments is
  // reached from here too, with the new values already stored.
  Reset();
}

void FftProcessObj16::Reset() {
  for (ProcessObjChannel* channel : channels)
    channel->Reset(bufferSize, overlapping, oversampling, sampleRate);
}

template <typename Apply>
void FftProcessObj16::ForChannels(int channel, Apply apply) {
  if (channel >= 0 && channel < GetNumChannels()) {
    apply(*channels[channel]);
    return;
  }
  for (ProcessObjChannel* c : channels) apply(*c);
}

void FftProcessObj16::SetAnalysisWindow(int channel, int mode) {
  ForChannels(channel, [mode](ProcessObjChannel& c) { c.SetAnalysisWindowMode(mode); });
}

void FftProcessObj16::SetSynthesisWindow(int channel, int mode) {
  ForChannels(channel, [mode](ProcessObjChannel& c) { c.SetSynthesisWindowMode(mode); });
}

void FftProcessObj16::SetKeepSynthesisEnergy(int channel, bool flag) {
  ForChannels(channel, [flag](ProcessObjChannel& c) { c.SetKeepSynthesisEnergy(flag); });
}

void FftProcessObj16::SetSkipFft(int channel, bool flag) {
  ForChannels(channel, [flag](ProcessObjChannel& c) { c.SetSkipFft(flag); });
}

void FftProcessObj16::SetSkipIfft(int channel, bool flag) {
  ForChannels(channel, [flag](ProcessObjChannel& c) { c.SetSkipIfft(flag); });
}

void FftProcessObj16::SetSkipSynthesis(int channel, bool flag) {
  ForChannels(channel, [flag](ProcessObjChannel& c) { c.SetSkipSynthesis(flag); });
}

void FftProcessObj16::SetHalfSpectrum(int channel, bool flag) {
  ForChannels(channel, [flag](ProcessObjChannel& c) { c.SetHalfSpectrum(flag); });
}

int FftProcessObj16::CopyInputs(const BufferList& inputs) {
  const int count = std::min(static_cast<int>(inputs.size()), GetNumChannels());
  // Only the first count copies belong to this call. Later entries keep what an earlier call left,
  // so callers must pass the returned count along.
  for (int i = 0; i < count; i++) inputCopies[i].Set(inputs[i].Get(), inputs[i].GetSize());
  return count;
}

void FftProcessObj16::AddSamples(const BufferList& inputs, const BufferList& scInputs) {
  // The arguments are evaluated before the body runs, so the copies are already filled when it
  // starts. No frame pass follows: the samples wait in the queues for the next Process.
  AddCopiedSamples(inputCopies, CopyInputs(inputs), scInputs);
}

// The processors see (and may change) the copies before they are queued.
void FftProcessObj16::AddCopiedSamples(BufferList& copies, int count, const BufferList& scInputs) {
  for (int i = 0; i < count; i++) {
    ProcessObj* obj = channels[i]->GetProcessObj();
    if (obj == nullptr) continue;
    // The side-chain block is matched strictly by index, without the fallback to side-chain 0 that
    // the channel pairing has: with 2 main channels and 1 side-chain block, processor 1 gets null
    // here.
    obj->AddInputSamples(&copies[i],
                         i < static_cast<int>(scInputs.size()) ? &scInputs[i] : nullptr);
  }
  for (int i = 0; i < count; i++)
    channels[i]->AddInputSamples(copies[i].Get(), copies[i].GetSize());

  const int numMain = NumMainChannels();
  const int numSc = std::min(numScInputs, static_cast<int>(scInputs.size()));
  for (int j = 0; j < numSc; j++)
    channels[numMain + j]->AddInputSamples(scInputs[j].Get(), scInputs[j].GetSize());
}

void FftProcessObj16::AddChannelSamples(int firstChannel, const BufferList& buffers) {
  for (int j = 0; j < static_cast<int>(buffers.size()); j++) {
    const int i = firstChannel + j;
    // Buffers that fall outside the channels are skipped, not shifted: with firstChannel -1,
    // buffer 0 is ignored and buffer 1 goes to channel 0. Processors do not see these blocks
    // before they are queued.
    if (i < 0 || i >= GetNumChannels()) continue;
    channels[i]->AddInputSamples(buffers[j].Get(), buffers[j].GetSize());
  }
}

bool FftProcessObj16::Process(const BufferList& inputs, const BufferList& scInputs,
                              BufferList* outputs) {
  int count = 0;
  if (!inputs.empty()) {
    count = CopyInputs(inputs);
  } else if (outputs != nullptr) {
    // Synthesis only: silence of the outputs' lengths drives the frame passes.
    count = std::min(static_cast<int>(outputs->size()), GetNumChannels());
    for (int i = 0; i < count; i++) inputCopies[i].Set(nullptr, (*outputs)[i].GetSize());
  }
  return ProcessQueued(inputCopies, count, scInputs, outputs);
}

bool FftProcessObj16::ProcessInPlace(BufferList& inputs, const BufferList& scInputs,
                                     BufferList* outputs) {
  // Without inputs there are no caller buffers to work in, so the synthesis-only case goes through
  // Process and its private copies.
  if (inputs.empty()) return Process(inputs, scInputs, outputs);
  const int count = std::min(static_cast<int>(inputs.size()), GetNumChannels());
  return ProcessQueued(inputs, count, scInputs, outputs);
}

bool FftProcessObj16::ProcessQueued(BufferList& copies, int count, const BufferList& scInputs,
                                    BufferList* outputs) {
  AddCopiedSamples(copies, count, scInputs);
  ProcessFrames(outputs);

  bool delivered = true;
  if (outputs != nullptr) {
    // The first buffer's length is the number of samples asked of every output; with no buffers it
    // is 0.
    const int n = count > 0 ? copies[0].GetSize() : 0;
    if (!GetOutputs(*outputs, n)) {
      for (WDL_TypedBuf<double>& out : *outputs) std::fill(out.begin(), out.end(), 0.0);
      delivered = false;
    }
  }

  // Nothing ever reads the output queue of a channel that has no output buffer in this call
  // (side-chain channels never have one): empty it so that it cannot grow without bound.
  const int numOutputs = outputs != nullptr ? static_cast<int>(outputs->size()) : 0;
  const int numDrained = std::min(NumMainChannels(), numOutputs);
  // With 2 main channels, 1 side-chain channel and 2 outputs, only channel 2 is emptied; with
  // outputs null, all three are.
  for (int i = numDrained; i < GetNumChannels(); i++) channels[i]->DropOutput();
  return delivered;
}

void FftProcessObj16::ProcessFrames(const BufferList* outputs) {
  // A frame length of 0 would keep the loop condition true forever, because a queue's size is
  // never below 0.
  if (channels.empty() || bufferSize <= 0) return;
  const int numOutputs = outputs != nullptr ? static_cast<int>(outputs->size()) : 0;
  const int numDrained = std::min(NumMainChannels(), numOutputs);
  const int last = GetNumChannels() - 1;

  // Each stage runs on every channel, last to first, so that a main channel's hooks find its
  // side-chain channel's buffers already at the same stage.
  while (channels[0]->GetInputFifo().GetSize() >= bufferSize) {
    for (int i = last; i >= 0; i--) channels[i]->TakeFrame();
    // Runs once every channel has finished the stage, so a multi-channel processor finds them all
    // at the same point. The same holds for each later hook.
    MultichannelProcessSamples();
    for (int i = last; i >= 0; i--) channels[i]->ApplyAnalysisWindow();
    MultichannelProcessSamplesWin();
    for (int i = last; i >= 0; i--) channels[i]->ComputeFft();
    MultichannelProcessFft();
    for (int i = last; i >= 0; i--) channels[i]->ProcessFft();
    MultichannelProcessFftHook();
    for (int i = last; i >= 0; i--) channels[i]->ComputeIfft();
    MultichannelProcessIfft();
    for (int i = last; i >= 0; i--) channels[i]->ApplySynthesisWindow();
    MultichannelProcessSamplesResult();
    for (int i = last; i >= 0; i--) channels[i]->OverlapAdd();
    // The flag is true just for main channels with an output buffer in this call, the same bound
    // by which ProcessQueued decides whose output to drop. A pass has to consume samples from
    // channel 0's queue, or the loop would not end.
    for (int i = last; i >= 0; i--) channels[i]->AdvanceHop(i < numDrained);
  }
}

bool FftProcessObj16::GetOutputs(BufferList& outputs, int n) {
  const int count = std::min(NumMainChannels(), static_cast<int>(outputs.size()));
  bool delivered = true;
  // Every channel is asked, even after a failure, so that all latency counters advance
  // together. A channel whose last pass found no frame counts as success.
  for (int i = 0; i < count; i++) {
    const bool ok = channels[i]->GetOutput(outputs[i], n);
    if (!ok && !channels[i]->GetNoFrame()) delivered = false;
  }
  return delivered;
}

void FftProcessObj16::MultichannelProcessSamples() {
  // Processors run in list order, so each one sees the channels as those before it left them.
  for (MultichannelProcess* p : multichannelProcesses) p->ProcessSamples(channels);
}

void FftProcessObj16::MultichannelProcessSamplesWin() {
  for (MultichannelProcess* p : multichannelProcesses) p->ProcessSamplesWin(channels);
}

void FftProcessObj16::MultichannelProcessFft() {
  for (MultichannelProcess* p : multichannelProcesses) p->ProcessFft(channels);
}

void FftProcessObj16::MultichannelProcessFftHook() {
  for (MultichannelProcess* p : multichannelProcesses) p->ProcessFftHook(channels);
}

void FftProcessObj16::MultichannelProcessSamplesResult() {
  for (MultichannelProcess* p : multichannelProcesses) p->ProcessSamplesResult(channels);
}

void FftProcessObj16::MultichannelProcessIfft() {
  for (MultichannelProcess* p : multichannelProcesses) p->ProcessIfft(channels);
}

long FftProcessObj16::GetBufferCapacityBytes() const {
  // Capacities are summed, not sizes: a copy with room for 512 samples that holds 64 counts as
  // 4096 bytes. The total therefore moves when a buffer reallocates, not when block lengths vary
  // within the reserved room.
  long bytes = static_cast<long>(inputCopies.capacity() * sizeof(WDL_TypedBuf<double>));
  for (const WDL_TypedBuf<double>& copy : inputCopies)
    bytes += static_cast<long>(copy.GetCapacity()) * static_cast<long>(sizeof(double));
  for (const ProcessObjChannel* channel : channels) bytes += channel->GetBufferCapacityBytes();
  return bytes;
}

}  // namespace analysis
