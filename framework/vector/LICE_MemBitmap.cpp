/*
 * Sizes, fills and gives bounds-checked access to a packed pixel vector whose length is kept equal
 * to width times height.
 */
#include "framework/vector/LICE_MemBitmap.h"

#include <algorithm>

bool LICE_MemBitmap::resize(int w, int h) {
  if (w > kMaxSide || h > kMaxSide) return false;
  // One side at or below zero clears both, so 0 x 50 becomes 0 x 0 and the stored size agrees with
  // the empty vector.
  if (w <= 0 || h <= 0) w = h = 0;
  width = w;
  height = h;
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return true;
}

LICE_pixel LICE_MemBitmap::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void LICE_MemBitmap::setPixel(int x, int y, LICE_pixel p) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = p;
}

void LICE_MemBitmap::Fill(LICE_pixel p) {
  std::fill(pixels.begin(), pixels.end(), p);
}
