// PNG files through libpng: pictures of premultiplied 0xAARRGGBB pixels, row 0 at the top,
// encoded to a file's bytes and decoded from a file. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngfile {

// Fast: quick compression for pictures written once (the command line's --out). Small: the
// smallest file, for resources that are read far more often than written.
enum class Compression { kFast, kSmall };

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The PNG file's bytes, 8-bit RGBA; empty when libpng fails.
std::vector<unsigned char> Encode(const uint32_t* pixels, int width, int height,
                                  Compression compression = Compression::kFast);

// Reads only the file's header: its width and height, each at most maxSide.
bool ReadSize(const char* filename, int maxSide, int* width, int* height,
              std::string* error = nullptr);

// Decodes the file, accepting every PNG colour type, bit depth and transparency form, and
// sides of at most maxSide. On failure *picture is left unchanged, false is returned and *error
// (when given) holds the reason.
bool Read(const char* filename, int maxSide, Picture* picture, std::string* error = nullptr);

}  // namespace pngfile
