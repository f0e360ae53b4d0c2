#include "framework/vector/LICE_PNG.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

int Premultiply(int c, int a) {
  return (c * a + 127) / 255;
}

}  // namespace

bool LICE_ReadPNGSize(const char* filename, int* width, int* height, std::string* error) {
  if (!filename) return Fail(error, "no file name");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, filename)) return Fail(error, image.message);
  png_image_free(&image);
  if (image.width == 0 || image.height == 0 || image.width > LICE_MemBitmap::kMaxSide ||
      image.height > LICE_MemBitmap::kMaxSide)
    return Fail(error, "image size " + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " is out of range");
  if (width) *width = static_cast<int>(image.width);
  if (height) *height = static_cast<int>(image.height);
  return true;
}

bool LICE_LoadPNG(const char* filename, LICE_MemBitmap* bmp, std::string* error) {
  if (!filename || !bmp) return Fail(error, "no file name or bitmap");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // libpng's simplified reader: it expands palettes, grey, 16-bit and tRNS to 8-bit RGBA.
  if (!png_image_begin_read_from_file(&image, filename)) return Fail(error, image.message);
  if (image.width == 0 || image.height == 0 || image.width > LICE_MemBitmap::kMaxSide ||
      image.height > LICE_MemBitmap::kMaxSide) {
    png_image_free(&image);
    return Fail(error, "image size " + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " is out of range");
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return Fail(error, image.message);

  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  LICE_MemBitmap decoded(w, h);
  LICE_pixel* out = decoded.getBits();
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
    const uint8_t* p = &rgba[4 * i];
    const int a = p[3];
    out[i] = LICE_RGBA(Premultiply(p[0], a), Premultiply(p[1], a), Premultiply(p[2], a), a);
  }
  *bmp = std::move(decoded);
  return true;
}
