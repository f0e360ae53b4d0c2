// The frames of a key image drawn by the resource tool, from the top, as IBitmapControl counts
// them (from 1): at rest, under the pointer, lit.
#pragma once

namespace editor {

inline constexpr int kKeyRestFrame = 1;
inline constexpr int kKeyHoverFrame = 2;
inline constexpr int kKeyLitFrame = 3;

}  // namespace editor
