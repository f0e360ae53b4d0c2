// Whole byte strings through a host's CLAP streams, which may take or give fewer bytes per call
// than asked for. Main thread.
#pragma once

#include <clap/stream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clap_bridge {

// The longest state read: far beyond any chunk the effect writes, so that a stream without end
// fails instead of filling the memory.
inline constexpr size_t kMaxStateBytes = size_t{1} << 24;

// Writes all of bytes; false when the stream reports an error or stops taking bytes.
bool WriteAll(const clap_ostream_t* stream, const std::vector<uint8_t>& bytes);

// Reads the stream to its end into *bytes; false (and *bytes empty) when it reports an error,
// claims more bytes than asked for, or holds more than kMaxStateBytes.
bool ReadAll(const clap_istream_t* stream, std::vector<uint8_t>* bytes);

}  // namespace clap_bridge
