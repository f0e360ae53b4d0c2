/*
 * Turns premultiplied 32-bit pixels into the bytes of a PNG file held in memory. libpng hands its
 * output to AppendBytes, which grows the result vector, while EncodePng feeds it one converted row
 * at a time. An error inside libpng jumps back to the setjmp, where its structures are freed and
 * the result is emptied.
 */
#include "app/PngFile.h"

#include <png.h>

namespace app {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Straight alpha, as PNG stores it.
unsigned char Unpremultiply(uint32_t channel, uint32_t alpha) {
  if (alpha == 0) return 0;
  if (alpha == 255) return static_cast<unsigned char>(channel);
  // Adding alpha / 2 rounds to the nearest value: channel 64 at alpha 128 gives (16320 + 64) / 128
  // = 128. The result fits a byte only while channel is at most alpha, as premultiplied pixels
  // have it.
  return static_cast<unsigned char>((channel * 255 + alpha / 2) / alpha);
}

}  // namespace

std::vector<unsigned char> EncodePng(const uint32_t* pixels, int width, int height,
                                     PngCompression compression) {
  std::vector<unsigned char> out;
  if (pixels == nullptr || width <= 0 || height <= 0) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  // libpng reports its errors by longjmp; nothing with a destructor is created past here.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Bytes appended before the error are dropped, because an empty result is how the caller
    // learns of a failure.
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  if (compression == PngCompression::kFast) {
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  } else {
    png_set_compression_level(png, 9);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Multiplied as size_t, since the pixel offset of a large picture can exceed an int.
    const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      unsigned char* d = &row[static_cast<size_t>(x) * 4];
      d[0] = Unpremultiply((p >> 16) & 0xff, a);
      d[1] = Unpremultiply((p >> 8) & 0xff, a);
      d[2] = Unpremultiply(p & 0xff, a);
      d[3] = static_cast<unsigned char>(a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace app
