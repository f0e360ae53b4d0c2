// Fuzz target: state restore and compare with any bytes at any start position. The audio must
// still pass, and a state saved after a restore compares equal to itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "effect/Duoscope.h"
#include "framework/base/ByteChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static effect::Duoscope* fx = [] {
    auto* made = new effect::Duoscope();
    made->SelectChannelConfig(1);
    return made;
  }();
  if (size < 2) return 0;
  // The first two bytes pick the start position, the rest is the state.
  const int start = data[0] | (data[1] << 8);
  const uint8_t* bytes = data + 2;
  const int n = static_cast<int>(size - 2);
  const auto id = static_cast<uint32_t>(fx->GetUniqueID());

  ByteChunk chunk;
  chunk.PutBytes(bytes, n);
  fx->LoadState(&chunk, start);
  fx->SetChunk(id, bytes, static_cast<uint32_t>(n));
  fx->CompareChunk(id, bytes, static_cast<uint32_t>(n));
  fx->CompareState(bytes, n, start);

  uint32_t stateSize = 0;
  if (fx->GetChunkSize(id, &stateSize)) {
    std::vector<uint8_t> saved(stateSize);
    if (fx->GetChunk(id, saved.data(), stateSize, nullptr) &&
        !fx->CompareChunk(id, saved.data(), stateSize))
      __builtin_trap();
  }
  return 0;
}
