// Audio files read with libsndfile as 32-bit float samples, one vector per channel.
#pragma once

#include <string>
#include <vector>

namespace app {

struct AudioFile {
  double sampleRate = 0.0;
  std::vector<std::vector<float>> channels;

  int NumFrames() const { return channels.empty() ? 0 : static_cast<int>(channels[0].size()); }
};

// Reads the whole file; false with a one-line reason in *error when it cannot.
bool ReadAudioFile(const std::string& path, AudioFile* file, std::string* error);

}  // namespace app
