// CPU image of the editor: premultiplied 32-bit pixels in Cairo's ARGB32 layout (one
// native-endian 0xAARRGGBB word per pixel, rows packed, row 0 at the top), so Cairo draws
// into it directly and OpenGL uploads it as BGRA. Used for the surface's backing store and
// for decoded PNG resources. Any thread; one writer at a time.
#pragma once

#include <cstdint>
#include <vector>

using LICE_pixel = uint32_t;

constexpr LICE_pixel LICE_RGBA(int r, int g, int b, int a) {
  return (static_cast<LICE_pixel>(a & 0xff) << 24) | (static_cast<LICE_pixel>(r & 0xff) << 16) |
         (static_cast<LICE_pixel>(g & 0xff) << 8) | static_cast<LICE_pixel>(b & 0xff);
}
constexpr int LICE_GETA(LICE_pixel p) {
  return static_cast<int>(p >> 24);
}
constexpr int LICE_GETR(LICE_pixel p) {
  return static_cast<int>((p >> 16) & 0xff);
}
constexpr int LICE_GETG(LICE_pixel p) {
  return static_cast<int>((p >> 8) & 0xff);
}
constexpr int LICE_GETB(LICE_pixel p) {
  return static_cast<int>(p & 0xff);
}

// Pixels that belong to someone else, seen as an image of the same layout: width x height
// words, rows rowSpan words apart, row 0 at the top. Copies share the pixels.
struct LICE_WrapperBitmap {
  LICE_pixel* bits = nullptr;
  int width = 0;
  int height = 0;
  int rowSpan = 0;
  LICE_pixel* Row(int y) const { return bits + static_cast<long>(y) * rowSpan; }
};

class LICE_MemBitmap {
 public:
  // Largest width or height; larger sizes are refused.
  static constexpr int kMaxSide = 16384;

  LICE_MemBitmap() = default;
  LICE_MemBitmap(int w, int h) { resize(w, h); }

  // New size with every pixel transparent black. A side at or below zero gives an empty
  // bitmap; a side above kMaxSide leaves the bitmap unchanged and returns false.
  bool resize(int w, int h);

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  bool IsEmpty() const { return pixels.empty(); }
  // Pixels per row, and bytes per row (Cairo's stride).
  int getRowSpan() const { return width; }
  int Stride() const { return width * static_cast<int>(sizeof(LICE_pixel)); }
  // nullptr when empty.
  LICE_pixel* getBits() { return pixels.empty() ? nullptr : pixels.data(); }
  const LICE_pixel* getBits() const { return pixels.empty() ? nullptr : pixels.data(); }

  // 0 outside the bitmap.
  LICE_pixel getPixel(int x, int y) const;
  // Ignored outside the bitmap.
  void setPixel(int x, int y, LICE_pixel p);
  void Fill(LICE_pixel p);
  // The bitmap's pixels as a wrapper (empty for an empty bitmap).
  LICE_WrapperBitmap Wrap() { return {getBits(), width, height, width}; }

 private:
  int width = 0;
  int height = 0;
  std::vector<LICE_pixel> pixels;
};
