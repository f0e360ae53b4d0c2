// Processor that sees every channel of an FftProcessObj16 at once, after a stage has run on all
// of them. The engine's list of such processors is empty in this system; the interface keeps
// the notification points in place.
// Audio thread; no locks.
#pragma once

#include <vector>

namespace analysis {

class ProcessObjChannel;

class MultichannelProcess {
 public:
  using Channels = std::vector<ProcessObjChannel*>;

  virtual ~MultichannelProcess() = default;

  virtual void ProcessSamples(const Channels&) {}
  virtual void ProcessSamplesWin(const Channels&) {}
  virtual void ProcessFft(const Channels&) {}
  virtual void ProcessFftHook(const Channels&) {}
  virtual void ProcessSamplesResult(const Channels&) {}
  virtual void ProcessIfft(const Channels&) {}
};

}  // namespace analysis
