// Sample-rate and FFT-bin arithmetic shared by the analysis and the graph's frequency axis.
// Any thread; stateless.
#pragma once

namespace utils {

// size scaled by sampleRate / 44100 rounded half away from zero, at least 1x; at most the
// largest int, for rates no host uses.
int SampleRateScaledSize(int size, double sampleRate);

struct FftBinInfo {
  double hzPerBin = 0.0;
  double maxHz = 0.0;
};

// Width of one bin and the frequency of bin size / 2 for a transform of size samples.
FftBinInfo GetFftBinInfo(int size, double sampleRate);

}  // namespace utils
