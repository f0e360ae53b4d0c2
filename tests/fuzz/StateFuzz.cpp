// Fuzz target: state restore and compare with any bytes at any start position. A state saved
// after a restore compares equal to itself, and restored and saved again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "effect/Duoscope.h"
#include "framework/base/ByteChunk.h"

namespace {

// The effect's state as getChunk gives it; false when it cannot be had (out of memory).
bool Save(effect::Duoscope& fx, uint32_t id, std::vector<uint8_t>& bytes) {
  uint32_t size = 0;
  if (!fx.GetChunkSize(id, &size)) return false;
  bytes.assign(size, 0);
  return fx.GetChunk(id, bytes.data(), size, nullptr);
}

}  // namespace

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

  std::vector<uint8_t> saved;
  if (!Save(*fx, id, saved)) return 0;
  if (!fx->CompareChunk(id, saved.data(), static_cast<uint32_t>(saved.size()))) __builtin_trap();
  std::vector<uint8_t> again;
  if (!fx->SetChunk(id, saved.data(), static_cast<uint32_t>(saved.size())) || !Save(*fx, id, again))
    return 0;
  if (again != saved) __builtin_trap();
  return 0;
}
