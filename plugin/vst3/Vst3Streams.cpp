#include "plugin/vst3/Vst3Streams.h"

#include <algorithm>

#include "plugin/vst3/Vst3Com.h"

namespace vst3_bridge {

namespace {

struct StreamTable {
  v3_funknown unknown;
  v3_bstream stream;
};

constexpr int32_t kPiece = 4096;

}  // namespace

bool WriteAll(v3_bstream** stream, const std::vector<uint8_t>& bytes) {
  if (!stream) return false;
  StreamTable* table = TableOf<StreamTable>(stream);
  size_t done = 0;
  while (done < bytes.size()) {
    const auto n = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, kPiece));
    int32_t written = 0;
    // The interface takes a mutable buffer; it only reads from it.
    if (table->stream.write(stream, const_cast<uint8_t*>(bytes.data() + done), n, &written) !=
            V3_OK ||
        written <= 0 || written > n)
      return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(v3_bstream** stream, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!stream) return false;
  StreamTable* table = TableOf<StreamTable>(stream);
  uint8_t piece[kPiece];
  for (;;) {
    int32_t got = 0;
    const v3_result result = table->stream.read(stream, piece, kPiece, &got);
    // Some hosts answer a read at the end with "false" and no byte: that is the end too.
    if (result == V3_FALSE && got == 0) return true;
    if (result != V3_OK || got < 0 || got > kPiece ||
        bytes->size() + static_cast<size_t>(got) > kMaxStateBytes) {
      bytes->clear();
      return false;
    }
    if (got == 0) return true;
    bytes->insert(bytes->end(), piece, piece + got);
  }
}

}  // namespace vst3_bridge
