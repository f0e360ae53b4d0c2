// Encodes a picture as an 8-bit RGBA PNG (libpng), from 0xAARRGGBB pixels with premultiplied
// alpha, row 0 at the top. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// Fast: quick compression for pictures written once (the command line's --out). Small: the
// smallest file, for resources that are read far more often than written.
enum class PngCompression { kFast, kSmall };

// The PNG file's bytes; empty when libpng fails.
std::vector<unsigned char> EncodePng(const uint32_t* pixels, int width, int height,
                                     PngCompression compression = PngCompression::kFast);

}  // namespace app
