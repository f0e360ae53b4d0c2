/*
 * Joins the PNG reader to the bitmap type, passing the bitmap's own side limit so that both accept
 * the same sizes.
 */
#include "framework/vector/LICE_PNG.h"

#include <algorithm>

#include "framework/png/PngFile.h"

bool LICE_ReadPNGSize(const char* filename, int* width, int* height, std::string* error) {
  return pngfile::ReadSize(filename, LICE_MemBitmap::kMaxSide, width, height, error);
}

bool LICE_LoadPNG(const char* filename, LICE_MemBitmap* bmp, std::string* error) {
  if (!filename || !bmp) {
    if (error) *error = "no file name or bitmap";
    return false;
  }
  pngfile::Picture picture;
  if (!pngfile::Read(filename, LICE_MemBitmap::kMaxSide, &picture, error)) return false;
  LICE_MemBitmap decoded(picture.width, picture.height);
  // Read has bounded the sides to 1..kMaxSide, so decoded holds exactly as many words as picture,
  // in the same layout.
  std::copy(picture.pixels.begin(), picture.pixels.end(), decoded.getBits());
  *bmp = std::move(decoded);
  return true;
}
