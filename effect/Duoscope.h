// The effect the host instantiates: passes its main input to its output unchanged and
// analyses the main input against the side-chain for the editor's graph.
// Threads: ProcessBlock on the audio thread with the effect mutex held; Reset and
// ParameterChanged take the mutex themselves and run on host, audio or user-interface threads.
#pragma once

#include "framework/IPlugAAX.h"
#include "utils/BufferList.h"

namespace effect {

class Duoscope : public IPlugAAX {
 public:
  static constexpr int kNumParams = 5;
  static constexpr int kEditorWidth = 464;
  static constexpr int kEditorHeight = 266;

  Duoscope();
  ~Duoscope() override;

  void Reset() override;
  void ParameterChanged(int paramIdx) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void AfterEditorResize() override;
  void BeforeEditorResize() override;

  // Copies nFrames samples of each connected main input (at most 2), of the side-chain (at
  // most 1) and of each connected output (what it holds on entry, at most 2) into the lists.
  // Nulls inputs[1] when only one main input was gathered (in mono it is the side-chain) and
  // outputs[1] when only one output was. Buffers the lists no longer need are parked in
  // spare and taken back later, so the audio path keeps their storage.
  static void GetPlugIOBuffers(IPlugBase* plug, double** inputs, double** outputs, int nFrames,
                               BufferList& mainIns, BufferList& scIns, BufferList& outs,
                               BufferList& spare);
  // Whether a block can be skipped as silent: only the first pair, and the second pair when
  // both lists have two buffers, are examined; an empty list is never silent.
  static bool AllBuffersSilent(const BufferList& a, const BufferList& b);
  // Channels 0 and 1: copies nFrames doubles where both pointers are non-null.
  static void CopyInputsToOutputs(double** inputs, double** outputs, int nFrames);

 private:
  // Per-block copies, reused so that the audio path does not allocate.
  BufferList mainIns;
  BufferList scIns;
  BufferList outs;
  BufferList spareBuffers;
};

}  // namespace effect
