// Helpers shared by the engine's tests: noise blocks and one channel's full frame pass.
#pragma once

#include <random>

#include "analysis/ProcessObjChannel.h"
#include "framework/base/WDL_TypedBuf.h"

namespace analysis_test {

inline WDL_TypedBuf<double> Noise(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  WDL_TypedBuf<double> buf(n);
  for (double& x : buf) x = dist(rng);
  return buf;
}

// Every stage of a frame pass on one channel, in the engine's order.
inline void RunFramePass(analysis::ProcessObjChannel& channel) {
  channel.TakeFrame();
  channel.ApplyAnalysisWindow();
  channel.ComputeFft();
  channel.ProcessFft();
  channel.ComputeIfft();
  channel.ApplySynthesisWindow();
  channel.OverlapAdd();
  channel.AdvanceHop();
}

}  // namespace analysis_test
