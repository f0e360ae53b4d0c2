#include "plugin/clap/StateStreams.h"

#include <algorithm>

namespace clap_bridge {

namespace {

// Bytes asked for per read call.
constexpr size_t kReadPiece = 4096;

}  // namespace

bool WriteAll(const clap_ostream_t* stream, const std::vector<uint8_t>& bytes) {
  if (!stream || !stream->write) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t left = bytes.size() - done;
    const int64_t written = stream->write(stream, bytes.data() + done, left);
    // Nothing taken is no progress: a stream that never takes a byte would loop for ever.
    if (written <= 0 || static_cast<uint64_t>(written) > left) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(const clap_istream_t* stream, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!stream || !stream->read) return false;
  for (;;) {
    const size_t at = bytes->size();
    if (at >= kMaxStateBytes) {
      // One more byte tells a chunk of exactly the limit from a longer one.
      uint8_t probe = 0;
      const int64_t got = stream->read(stream, &probe, 1);
      if (got == 0) return true;
      bytes->clear();
      return false;
    }
    const size_t piece = std::min(kReadPiece, kMaxStateBytes - at);
    bytes->resize(at + piece);
    const int64_t got = stream->read(stream, bytes->data() + at, piece);
    if (got < 0 || static_cast<uint64_t>(got) > piece) {
      bytes->clear();
      return false;
    }
    bytes->resize(at + static_cast<size_t>(got));
    if (got == 0) return true;
  }
}

}  // namespace clap_bridge
