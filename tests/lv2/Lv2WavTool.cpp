// Test helper for the lv2apply checks: writes a float WAV file of test signals, and tells whether
// an output file holds, sample for sample, the main channels of an input file.
//   Lv2WavTool write FILE MAIN_CHANNELS SIDECHAIN(silent|noise) FRAMES RATE
//   Lv2WavTool compare IN OUT MAIN_CHANNELS
#include <sndfile.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Audio {
  int channels = 0;
  int rate = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved
  // A default Audio has no channels, and the check keeps it from dividing by zero.
  sf_count_t Frames() const { return channels ? sf_count_t(samples.size()) / channels : 0; }
};

bool Read(const char* path, Audio& audio) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file) {
    // A failed open leaves no handle to ask, so the null pointer fetches the library's error of
    // the last open.
    std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  audio.channels = info.channels;
  audio.rate = info.samplerate;
  audio.format = info.format;
  audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
  sf_close(file);
  // A short read would leave zeros at the end of samples, so it counts as a failure.
  return read == info.frames;
}

// Main channels: noise, a sine, exact silence and values near the smallest floats, so that
// any rounding or flushing on the way through shows. Side-chain: silence or other noise.
int Write(const char* path, int mainChannels, bool sideChainNoise, int frames, int rate) {
  const int channels = mainChannels + 1;
  std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  // The fixed seed makes every run write the same signal. Side-chain noise draws from the same
  // sequence, so the main channels' noise differs between silent and noise.
  uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
  };
  const float tiny = std::numeric_limits<float>::denorm_min();
  for (int i = 0; i < frames; ++i) {
    // The quarter of the file: of 1000 frames, 0 to 249 are section 0 and 750 to 999 section 3.
    // Section 2 matches no case below, which leaves v at exact zero.
    const int section = 4 * i / frames;
    for (int c = 0; c < mainChannels; ++c) {
      float v = 0.0f;
      if (section == 0) v = 0.7f * noise();
      // The factor c + 1 gives each channel its own frequency, so swapped channels show.
      if (section == 1) v = 0.5f * static_cast<float>(std::sin(0.05 * (c + 1) * i));
      if (section == 3) v = tiny * static_cast<float>(i % 200 - 100) + 1e-30f * noise();
      samples[static_cast<size_t>(i) * channels + c] = v;
    }
    samples[static_cast<size_t>(i) * channels + mainChannels] =
        sideChainNoise ? 0.3f * noise() : 0.0f;
  }
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return written == frames ? 0 : 1;
}

int Compare(const char* inPath, const char* outPath, int mainChannels) {
  Audio in, out;
  if (!Read(inPath, in) || !Read(outPath, out)) return 1;
  // Only the sample encoding is compared, not the container. An integer encoding would have
  // rounded the samples before they got here.
  if ((out.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
    std::fprintf(stderr, "%s is not a float file\n", outPath);
    return 1;
  }
  // The input may have more channels than are compared, as Write puts the side-chain last. The
  // output must have exactly the main ones.
  if (out.channels != mainChannels || in.channels < mainChannels || out.rate != in.rate ||
      out.Frames() != in.Frames()) {
    std::fprintf(stderr, "%s: %d channels, %lld frames at %d Hz; %s: %d, %lld at %d Hz\n", inPath,
                 in.channels, static_cast<long long>(in.Frames()), in.rate, outPath, out.channels,
                 static_cast<long long>(out.Frames()), out.rate);
    return 1;
  }
  for (sf_count_t i = 0; i < in.Frames(); ++i) {
    for (int c = 0; c < mainChannels; ++c) {
      // Each file is indexed with its own channel count. With 2 main channels, frame 5, channel 1
      // is sample 16 of a 3-channel input and sample 11 of the output.
      const float a = in.samples[static_cast<size_t>(i * in.channels + c)];
      const float b = out.samples[static_cast<size_t>(i * out.channels + c)];
      // Comparing bits tells -0.0 from 0.0 and lets equal NaNs match, neither of which == on
      // floats does.
      if (std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(b)) {
        std::fprintf(stderr, "frame %lld, channel %d: in %.9g, out %.9g\n",
                     static_cast<long long>(i), c, a, b);
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

// The exit code is the result for the calling script: 0 for success, 1 for a failed write or a
// difference, 2 for wrong arguments.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 7) {
    const std::string sideChain = argv[4];
    if (sideChain != "silent" && sideChain != "noise") return 2;
    return Write(argv[2], std::atoi(argv[3]), sideChain == "noise", std::atoi(argv[5]),
                 std::atoi(argv[6]));
  }
  if (command == "compare" && argc == 5) return Compare(argv[2], argv[3], std::atoi(argv[4]));
  std::fprintf(stderr,
               "usage: %s write FILE MAIN_CHANNELS silent|noise FRAMES RATE\n"
               "       %s compare IN OUT MAIN_CHANNELS\n",
               argv[0], argv[0]);
  return 2;
}
