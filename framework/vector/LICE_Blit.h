// Rectangle operations on LICE_MemBitmap pixels: copies, alpha blends and fills, clipped to
// both bitmaps. Any thread; the caller serialises writers of the destination.
#pragma once

#include "framework/vector/LICE_MemBitmap.h"

// Copy writes the source pixels (alpha included) over the destination, mixed by the weight
// when it is below 1. Use-alpha composes the premultiplied source over the destination, its
// alpha scaled by the weight.
enum { LICE_BLIT_MODE_COPY = 0, LICE_BLIT_USE_ALPHA = 0x10000 };

// Source rectangle (srcx, srcy, w, h) onto the destination at (dstx, dsty).
void LICE_Blit(LICE_MemBitmap* dest, const LICE_MemBitmap& src, int dstx, int dsty, int srcx,
               int srcy, int w, int h, float weight, int mode);

// Sets every pixel of the rectangle to color.
void LICE_FillRect(LICE_MemBitmap* dest, int x, int y, int w, int h, LICE_pixel color);
