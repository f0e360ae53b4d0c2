// Whole byte strings through a host's VST3 streams, which may move fewer bytes per call than
// asked for. Host thread.
#pragma once

#include <travesty/bstream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3_bridge {

// The longest state read: far beyond any chunk the effect writes, so that a stream without end
// fails instead of filling the memory.
inline constexpr size_t kMaxStateBytes = size_t{1} << 24;

// Writes all of bytes; false when the stream reports an error or stops taking bytes.
bool WriteAll(v3_bstream** stream, const std::vector<uint8_t>& bytes);

// Reads the stream to its end (a read that gives no byte) into *bytes; false (and *bytes
// empty) when it reports an error, claims more bytes than asked for, or holds more than
// kMaxStateBytes.
bool ReadAll(v3_bstream** stream, std::vector<uint8_t>* bytes);

}  // namespace vst3_bridge
