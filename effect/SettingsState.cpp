/*
 * Writes the settings block field by field to the end of a chunk, and reads it back from raw bytes
 * at a given position, checking the lengths before it touches the values.
 */
#include "effect/SettingsState.h"

#include <cmath>
#include <cstring>

namespace effect {

namespace {

constexpr char kTag[4] = {'D', 'S', 'E', 'T'};

uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool AppendSettingsState(ByteChunk& chunk, const SettingDoubles& values) {
  chunk.Reserve(chunk.Size() + kSettingsStateSize);
  const uint32_t header[2] = {kSettingsStateVersion, static_cast<uint32_t>(values.size())};
  // Nothing is rolled back on failure: fields already put stay in the chunk.
  if (chunk.PutBytes(kTag, sizeof(kTag)) == 0) return false;
  for (const uint32_t word : header)
    if (chunk.Put(&word) == 0) return false;
  for (const double v : values)
    if (chunk.Put(&v) == 0) return false;
  return true;
}

std::optional<SettingDoubles> ReadSettingsState(const unsigned char* bytes, int size, int pos) {
  if (bytes == nullptr || pos < 0 || size - pos < 12) return std::nullopt;
  const unsigned char* p = bytes + pos;
  if (std::memcmp(p, kTag, sizeof(kTag)) != 0) return std::nullopt;
  const uint32_t version = ReadU32(p + 4);
  const uint32_t count = ReadU32(p + 8);
  // A larger count passes and its extra values are ignored, so a block with values appended still
  // loads.
  if (version == 0 || count < analysis::kNumSettings) return std::nullopt;
  // Compared in 64 bits: in 32, a count of 0x20000000 times 8 would wrap to 0 and pass.
  if (static_cast<uint64_t>(size - pos - 12) < 8ull * count) return std::nullopt;
  SettingDoubles values{};
  for (size_t i = 0; i < values.size(); ++i) {
    // Copied, as the address may not be aligned for a double.
    std::memcpy(&values[i], p + 12 + 8 * i, sizeof(double));
    if (std::isnan(values[i])) return std::nullopt;
  }
  return values;
}

}  // namespace effect
