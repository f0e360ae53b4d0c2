// Audio files through libsndfile: whole files read as 32-bit float samples, one vector per
// channel, and written back in a file's own format.
#pragma once

#include <string>
#include <vector>

namespace app {

using Channels = std::vector<std::vector<float>>;

struct AudioFile {
  double sampleRate = 0.0;
  int format = 0;  // libsndfile's container | subtype | endianness of the file read
  Channels channels;
  long long declaredFrames = 0;  // what the header promised; more than read when the file is cut

  int NumFrames() const { return channels.empty() ? 0 : static_cast<int>(channels[0].size()); }
};

// The file's first channel as a side-chain that follows a main file of the given length: cut at
// its end, or followed by silence.
std::vector<float> SideChainFor(const AudioFile& sideChain, int frames);

// Reads the whole file; false with a one-line reason naming the file in *error when it cannot.
// A file cut inside its audio data reads up to the cut.
bool ReadAudioFile(const std::string& path, AudioFile* file, std::string* error);

// Writes channels in the given format to path (OutputBatch gives it a temporary file); false
// with a one-line reason when it cannot. Samples that came from a file of that format are
// written back unchanged, except those of lossy codecs and of 32-bit integer files, whose low
// bits a float cannot hold.
bool WriteAudioFile(const std::string& path, const Channels& channels, double sampleRate,
                    int format, std::string* error);

}  // namespace app
