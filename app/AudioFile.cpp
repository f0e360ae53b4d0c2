#include "app/AudioFile.h"

#include <sndfile.h>

#include <memory>

namespace app {

bool ReadAudioFile(const std::string& path, AudioFile* file, std::string* error) {
  SF_INFO info{};
  SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
  if (!raw) {
    *error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> sf(raw, sf_close);
  if (info.channels < 1 || info.frames < 0 || info.samplerate <= 0) {
    *error = path + ": not a readable audio file";
    return false;
  }
  const auto channels = static_cast<size_t>(info.channels);
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * channels);
  const sf_count_t read = sf_readf_float(sf.get(), interleaved.data(), info.frames);
  if (read < 0 || sf_error(sf.get()) != SF_ERR_NO_ERROR) {
    *error = path + ": " + sf_strerror(sf.get());
    return false;
  }
  file->sampleRate = info.samplerate;
  file->channels.assign(channels, std::vector<float>(static_cast<size_t>(read)));
  for (size_t i = 0; i < static_cast<size_t>(read); ++i)
    for (size_t c = 0; c < channels; ++c) file->channels[c][i] = interleaved[i * channels + c];
  return true;
}

}  // namespace app
