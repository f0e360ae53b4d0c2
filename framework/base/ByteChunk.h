// Growable byte buffer of a saved state: values are appended in little-endian order and read
// back from a position.
// Any thread; not synchronised.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class ByteChunk {
 public:
  // Appends the bytes of *value; returns the new size, or 0 when memory ran out (the chunk is
  // then empty).
  template <typename T>
  int Put(const T* value) {
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }
  // Reads *value at startPos; returns the position after it, or -1 when it does not fit.
  template <typename T>
  int Get(T* value, int startPos) const {
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  int PutBytes(const void* src, int size);
  int GetBytes(void* dst, int size, int startPos) const;
  void PutChunk(const ByteChunk& other) { PutBytes(other.GetBytes(), other.Size()); }

  int Size() const { return static_cast<int>(bytes.size()); }
  const uint8_t* GetBytes() const { return bytes.data(); }
  uint8_t* GetBytes() { return bytes.data(); }
  void Resize(int size) { bytes.resize(static_cast<size_t>(size > 0 ? size : 0)); }
  // Makes room for size bytes, so that later appends do not allocate.
  void Reserve(int size) { bytes.reserve(static_cast<size_t>(size > 0 ? size : 0)); }
  void Clear() { bytes.clear(); }

 private:
  std::vector<uint8_t> bytes;
};
