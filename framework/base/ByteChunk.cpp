/*
 * Appends raw bytes to a vector and copies them back out by position, a successful read returning
 * the position where the next one can start.
 */
#include "framework/base/ByteChunk.h"

#include <bit>
#include <new>

// Chunks are stored little-endian; values are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little,
              "state chunks assume a little-endian CPU");

int ByteChunk::PutBytes(const void* src, int size) {
  if (size <= 0) return Size();
  try {
    const auto* p = static_cast<const uint8_t*>(src);
    bytes.insert(bytes.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return 0;
  }
  return Size();
}

int ByteChunk::GetBytes(void* dst, int size, int startPos) const {
  if (startPos < 0 || size < 0) return -1;
  // Summed in 64 bits, so a startPos near the int limit cannot wrap around and pass the check.
  const long long end = static_cast<long long>(startPos) + size;
  if (end > Size()) return -1;
  std::memcpy(dst, bytes.data() + startPos, static_cast<size_t>(size));
  return static_cast<int>(end);
}
