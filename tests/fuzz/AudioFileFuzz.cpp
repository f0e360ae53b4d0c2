// Fuzz target: the command line's audio input. The bytes are written to a file and read as
// `duoscope analyze` reads its inputs (libsndfile: any container, channel count, rate and
// length); what reads is fitted as a side-chain to main files of several lengths.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/duoscope-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  app::AudioFile audio;
  std::string error;
  if (!app::ReadAudioFile(path, &audio, &error)) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  for (const auto& channel : audio.channels)
    if (static_cast<int>(channel.size()) != audio.NumFrames()) __builtin_trap();
  for (const int frames : {0, 1, audio.NumFrames(), audio.NumFrames() + 4096})
    if (static_cast<int>(app::SideChainFor(audio, frames).size()) != frames) __builtin_trap();
  return 0;
}
