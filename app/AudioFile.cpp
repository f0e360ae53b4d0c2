/*
 * Converts between libsndfile's interleaved frames and one float vector per channel. ReadAudioFile
 * looks at the path first, to give common mistakes a plain message, then loads the file in one go
 * and asks DeclaredFrames whether the header promised more. WriteAudioFile goes the other way in
 * slices, using the float or the integer interface according to the format. In both, a unique_ptr
 * closes the file on early returns.
 */
#include "app/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace app {

namespace {

using SndFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// Integer samples go through libsndfile's int interface, which is exact for 8 to 24 bits both
// ways; its float writer scales by 2^(bits-1)-1 where the reader divides by 2^(bits-1).
bool WritesFloat(int format) {
  // Only the subtype decides; the mask removes the container and endianness bits.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

// The reader's float for an integer sample is the sample over 2^31 once left-justified.
int32_t ToInt(float sample) {
  // A 16-bit sample of 16384 was read as 0.5; it becomes 1073741824 here, whose upper 16 bits are
  // 16384 again. The product is taken in double because a float cannot hold every 32-bit integer.
  const double scaled = std::nearbyint(static_cast<double>(sample) * 2147483648.0);
  // A sample of 1.0 scales to 2147483648, one more than int32_t can hold, and converting that
  // without the clamp would be undefined.
  return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

}  // namespace

std::vector<float> SideChainFor(const AudioFile& sideChain, int frames) {
  // A negative length is raised to 0 first; cast to size_t it would ask for an enormous vector.
  std::vector<float> channel(static_cast<size_t>(std::max(frames, 0)), 0.0f);
  if (sideChain.channels.empty()) return channel;
  const auto& first = sideChain.channels[0];
  std::copy_n(first.begin(), std::min(first.size(), channel.size()), channel.begin());
  return channel;
}

// The frames the header of a cut file promised: libsndfile counts only what is there, and its
// log keeps the data chunk's declared length ("data : 3840000 (should be 32000)").
long long DeclaredFrames(SNDFILE* sf, const SF_INFO& info) {
  int bytesPerSample = 0;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      bytesPerSample = 1;
      break;
    case SF_FORMAT_PCM_16:
      bytesPerSample = 2;
      break;
    case SF_FORMAT_PCM_24:
      bytesPerSample = 3;
      break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      bytesPerSample = 4;
      break;
    case SF_FORMAT_DOUBLE:
      bytesPerSample = 8;
      break;
    default:
      // The other subtypes have no size per sample listed here, so a byte count could not be
      // turned into frames.
      return info.frames;
  }
  std::string log(16384, '\0');
  sf_command(sf, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  // The leading newline ties the name to the start of a log line, so the same text in the middle
  // of a line does not match.
  for (const char* chunk : {"\ndata : ", "\nSSND : "}) {
    const size_t at = log.find(chunk);
    if (at == std::string::npos) continue;
    const size_t end = log.find('\n', at + 1);
    const std::string line = log.substr(at + 1, end - at - 1);
    if (line.find("(should be") == std::string::npos) continue;
    // The offset skips the chunk name without its newline, which the substring has already
    // dropped. atoll then stops at the space: 3840000 bytes of 16-bit stereo make 960000 frames,
    // where the 32000 bytes present make 8000.
    const long long bytes = std::atoll(line.c_str() + std::strlen(chunk) - 1);
    const long long frames = bytes / (static_cast<long long>(bytesPerSample) * info.channels);
    if (frames > info.frames) return frames;
  }
  return info.frames;
}

bool ReadAudioFile(const std::string& path, AudioFile* file, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    *error = path + ": no such file";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    *error = path + ": is a folder, not an audio file";
    return false;
  }
  // The size is asked only of regular files, since a pipe or device has no meaningful one.
  if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) == 0) {
    *error = path + ": empty file, not audio";
    return false;
  }
  SF_INFO info{};
  SndFile sf(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  // There is no handle to ask after a failed open; passing null to sf_strerror gives the reason of
  // that failure.
  if (!sf) {
    *error = path + ": not a readable audio file (" + sf_strerror(nullptr) + ")";
    return false;
  }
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
  // The caller's AudioFile is first touched here, so a failed read leaves it as it was.
  file->sampleRate = info.samplerate;
  file->format = info.format;
  file->declaredFrames = DeclaredFrames(sf.get(), info);
  // Sized by the frames really read, which can be fewer than info.frames.
  file->channels.assign(channels, std::vector<float>(static_cast<size_t>(read)));
  for (size_t i = 0; i < static_cast<size_t>(read); ++i)
    for (size_t c = 0; c < channels; ++c) file->channels[c][i] = interleaved[i * channels + c];
  return true;
}

bool WriteAudioFile(const std::string& path, const Channels& channels, double sampleRate,
                    int format, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    *error = path + ": " + reason;
    return false;
  };

  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  // The empty test also protects the access to channels[0] below. The other channels must be at
  // least as long as the first, whose length is used for all of them.
  if (channels.empty() || !sf_format_check(&info))
    return fail("libsndfile cannot write this format");
  const size_t frames = channels[0].size();
  const size_t n = channels.size();
  {
    SndFile sf(sf_open(path.c_str(), SFM_WRITE, &info), sf_close);
    if (!sf) return fail(std::string("cannot write (") + sf_strerror(nullptr) + ")");
    // Interleaved in slices, to keep the extra memory small for long files.
    constexpr size_t kSlice = 65536;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    // 150000 frames go out as slices of 65536, 65536 and 18928. With no frames the loop does not
    // run and a file without samples is still made.
    for (size_t start = 0; start < frames; start += kSlice) {
      const size_t count = std::min(kSlice, frames - start);
      sf_count_t written = 0;
      if (WritesFloat(format)) {
        floats.resize(count * n);
        for (size_t i = 0; i < count; ++i)
          for (size_t c = 0; c < n; ++c) floats[i * n + c] = channels[c][start + i];
        written = sf_writef_float(sf.get(), floats.data(), static_cast<sf_count_t>(count));
      } else {
        ints.resize(count * n);
        for (size_t i = 0; i < count; ++i)
          for (size_t c = 0; c < n; ++c) ints[i * n + c] = ToInt(channels[c][start + i]);
        written = sf_writef_int(sf.get(), ints.data(), static_cast<sf_count_t>(count));
      }
      if (written != static_cast<sf_count_t>(count))
        return fail(std::string("cannot write (") + sf_strerror(sf.get()) + ")");
    }
    // Closed by hand because closing can still fail while the last data and the header are
    // written, and the deleter would drop that result. release() keeps the deleter from closing
    // the file a second time.
    if (sf_close(sf.release()) != 0) return fail("cannot write");
  }
  return true;
}

}  // namespace app
