/*
 * Converts between premultiplied 0xAARRGGBB words and the straight-alpha RGBA bytes of a PNG,
 * using libpng. Encoding goes through the row-by-row write interface, with a callback collecting
 * the bytes in a vector and errors arriving by longjmp. Reading uses the simplified png_image
 * interface: both readers pass the same header and size check, and only the full one goes on to
 * decode pixels. Calls share no state, since the libpng structures live and end within one call.
 */
#include "framework/png/PngFile.h"

#include <png.h>

namespace pngfile {

namespace {

// The io pointer is the vector handed to png_set_write_fn, so it must outlive the writing.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Straight alpha, as PNG stores it.
unsigned char Unpremultiply(uint32_t channel, uint32_t alpha) {
  // A transparent pixel has no recoverable colour, and dividing by its alpha would be a division
  // by zero.
  if (alpha == 0) return 0;
  if (alpha == 255) return static_cast<unsigned char>(channel);
  // Half the divisor is added to round to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  // The result fits a byte as long as channel <= alpha, which premultiplied pixels keep.
  return static_cast<unsigned char>((channel * 255 + alpha / 2) / alpha);
}

uint32_t Premultiply(uint32_t channel, uint32_t alpha) {
  // Rounds to nearest and never exceeds alpha: 200 at alpha 128 gives 25727 / 255 = 100, and 255
  // gives alpha itself.
  return (channel * alpha + 127) / 255;
}

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Opens the file's header; false with the reason when it cannot be read or a side is out of
// range (the image is then freed).
bool BeginRead(const char* filename, int maxSide, png_image* image, std::string* error) {
  if (!filename) return Fail(error, "no file name");
  // libpng checks the version before it opens anything, so it has to be set first.
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(image, filename)) return Fail(error, image->message);
  const auto side = static_cast<png_uint_32>(maxSide);
  if (image->width == 0 || image->height == 0 || image->width > side || image->height > side) {
    // Freeing releases only libpng's internal state; width and height are plain fields and can
    // still go into the message.
    png_image_free(image);
    return Fail(error, "image size " + std::to_string(image->width) + " x " +
                           std::to_string(image->height) + " is out of range");
  }
  return true;
}

}  // namespace

std::vector<unsigned char> Encode(const uint32_t* pixels, int width, int height,
                                  Compression compression) {
  std::vector<unsigned char> out;
  if (pixels == nullptr || width <= 0 || height <= 0) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  // libpng reports its errors by longjmp; nothing with a destructor is created past here.
  if (!info || setjmp(png_jmpbuf(png))) {
    // Also reached without a jump when info could not be created, hence the null choice.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Drops the bytes of a partly written file, so that failure shows as an empty result.
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  if (compression == Compression::kFast) {
    // The lowest effort, with one fixed filter so that libpng need not try several on each row.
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
    const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      unsigned char* d = &row[static_cast<size_t>(x) * 4];
      // Example: 0x80402010 has alpha 128, and its channels 64, 32, 16 become the bytes 128, 64,
      // 32, 128.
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

bool ReadSize(const char* filename, int maxSide, int* width, int* height, std::string* error) {
  png_image image{};
  if (!BeginRead(filename, maxSide, &image, error)) return false;
  // The header is all that is needed; this closes the file that the begin call left open.
  png_image_free(&image);
  if (width) *width = static_cast<int>(image.width);
  if (height) *height = static_cast<int>(image.height);
  return true;
}

bool Read(const char* filename, int maxSide, Picture* picture, std::string* error) {
  if (!picture) return Fail(error, "no picture");
  png_image image{};
  if (!BeginRead(filename, maxSide, &image, error)) return false;
  // libpng's simplified reader: it expands palettes, grey, 16-bit and tRNS to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  // The buffer size follows from image.format, so the format must be chosen before this line.
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A stride of 0 means packed rows. libpng releases its read state on success and failure alike,
  // so no png_image_free follows.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return Fail(error, image.message);

  Picture decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < decoded.pixels.size(); ++i) {
    const uint8_t* p = &rgba[4 * i];
    const uint32_t a = p[3];
    // Example: bytes 200, 100, 50 with alpha 128 become 100, 50, 25, packed as 0x80643219.
    decoded.pixels[i] =
        a << 24 | Premultiply(p[0], a) << 16 | Premultiply(p[1], a) << 8 | Premultiply(p[2], a);
  }
  *picture = std::move(decoded);
  return true;
}

}  // namespace pngfile
