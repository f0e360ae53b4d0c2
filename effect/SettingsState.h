// The saved state's extension after the five parameter values: a tag, a version and the
// settings' values, which a reader of the five values alone never looks at.
// Layout: "DSET", version (uint32), count (uint32), count doubles; all little-endian. Later
// versions only append values.
#pragma once

#include <array>
#include <optional>

#include "analysis/AnalysisSettings.h"
#include "framework/base/ByteChunk.h"

namespace effect {

using SettingDoubles = std::array<double, analysis::kNumSettings>;

inline constexpr uint32_t kSettingsStateVersion = 1;
inline constexpr int kSettingsStateSize = 12 + 8 * analysis::kNumSettings;

// Appends the extension; false when memory ran out.
bool AppendSettingsState(ByteChunk& chunk, const SettingDoubles& values);
// The values of the extension at pos in bytes[0, size); none when there is none, or when it is
// cut short, of another tag, version 0, holds too few values or a value that is not a number.
std::optional<SettingDoubles> ReadSettingsState(const unsigned char* bytes, int size, int pos);

}  // namespace effect
