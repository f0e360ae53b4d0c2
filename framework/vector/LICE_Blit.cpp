/*
 * Clips rectangles to the bitmaps, then works row by row on premultiplied pixels in integer
 * arithmetic. A blit moves its source and destination starts together while clipping, turns the
 * weight into 0..256, and from that and the mode bit picks one of four row operations: copy, mix,
 * source-over, or source-over with a scaled source. A fill overwrites its clipped rectangle
 * without blending.
 */
#include "framework/vector/LICE_Blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Weight in 1/256 steps, so that per-channel mixing stays in integers.
int Weight256(float weight) {
  // Written as a negation so that NaN also gives 0. Full weight is 256, not 255, which makes the
  // later shift by 8 exact; 0.5 gives 128.
  if (!(weight > 0.0f)) return 0;
  return std::min(256, static_cast<int>(std::lround(weight * 256.0f)));
}

LICE_pixel Scale(LICE_pixel p, int w256) {
  // Alpha is scaled with the colours, so the pixel stays premultiplied; 128 is half a step, for
  // rounding.
  return LICE_RGBA((LICE_GETR(p) * w256 + 128) >> 8, (LICE_GETG(p) * w256 + 128) >> 8,
                   (LICE_GETB(p) * w256 + 128) >> 8, (LICE_GETA(p) * w256 + 128) >> 8);
}

LICE_pixel Mix(LICE_pixel s, LICE_pixel d, int w256) {
  // The two weights sum to 256, so equal inputs come out unchanged. With w256 = 64, 200 over 100
  // gives 32128 >> 8 = 125.
  const auto mix = [w256](int a, int b) { return (a * w256 + b * (256 - w256) + 128) >> 8; };
  return LICE_RGBA(mix(LICE_GETR(s), LICE_GETR(d)), mix(LICE_GETG(s), LICE_GETG(d)),
                   mix(LICE_GETB(s), LICE_GETB(d)), mix(LICE_GETA(s), LICE_GETA(d)));
}

// Premultiplied source-over: d' = s + d * (1 - alpha(s)).
LICE_pixel Over(LICE_pixel s, LICE_pixel d) {
  const int inv = 255 - LICE_GETA(s);
  if (inv == 0) return s;
  // Source 100 with alpha 128 over 200 gives 100 + 25527 / 255 = 200. The sum stays within 255
  // because no source channel exceeds its alpha.
  const auto over = [inv](int a, int b) { return a + (b * inv + 127) / 255; };
  return LICE_RGBA(over(LICE_GETR(s), LICE_GETR(d)), over(LICE_GETG(s), LICE_GETG(d)),
                   over(LICE_GETB(s), LICE_GETB(d)), over(LICE_GETA(s), LICE_GETA(d)));
}

// Shortens a span of len pixels starting at a in one bitmap and at b in the other so that it
// lies inside both, moving both starts together.
void ClipSpan(int& a, int& b, int& len, int limitA, int limitB) {
  // Example: a = -3, b = 5, len = 10 shifts by 3 to a = 0, b = 8, len = 7; a limitB of 12 then
  // cuts len to 4. Without overlap len ends at zero or below, which the caller must test.
  const int shift = std::max({0, -a, -b});
  a += shift;
  b += shift;
  len = std::min({len - shift, limitA - a, limitB - b});
}

}  // namespace

void LICE_Blit(LICE_MemBitmap* dest, const LICE_MemBitmap& src, int dstx, int dsty, int srcx,
               int srcy, int w, int h, float weight, int mode) {
  if (!dest || dest->IsEmpty() || src.IsEmpty()) return;
  ClipSpan(srcx, dstx, w, src.getWidth(), dest->getWidth());
  ClipSpan(srcy, dsty, h, src.getHeight(), dest->getHeight());
  const int w256 = Weight256(weight);
  if (w <= 0 || h <= 0 || w256 == 0) return;

  const bool useAlpha = (mode & LICE_BLIT_USE_ALPHA) != 0;
  for (int row = 0; row < h; ++row) {
    const LICE_pixel* s = src.getBits() + static_cast<size_t>(srcy + row) * src.getRowSpan() + srcx;
    LICE_pixel* d = dest->getBits() + static_cast<size_t>(dsty + row) * dest->getRowSpan() + dstx;
    if (!useAlpha && w256 == 256) {
      std::memcpy(d, s, static_cast<size_t>(w) * sizeof(LICE_pixel));
    } else if (!useAlpha) {
      for (int i = 0; i < w; ++i) d[i] = Mix(s[i], d[i], w256);
    } else if (w256 == 256) {
      for (int i = 0; i < w; ++i) d[i] = Over(s[i], d[i]);
    } else {
      for (int i = 0; i < w; ++i) d[i] = Over(Scale(s[i], w256), d[i]);
    }
  }
}

void LICE_FillRect(LICE_MemBitmap* dest, int x, int y, int w, int h, LICE_pixel color) {
  if (!dest || dest->IsEmpty()) return;
  const int l = std::max(x, 0), t = std::max(y, 0);
  const int r = std::min(x + w, dest->getWidth()), b = std::min(y + h, dest->getHeight());
  for (int row = t; row < b; ++row) {
    LICE_pixel* d = dest->getBits() + static_cast<size_t>(row) * dest->getRowSpan();
    // A rectangle left of the bitmap gives r < l (x = -10, w = 4: l = 0, r = -6); the max makes
    // that an empty range instead of a reversed one.
    std::fill(d + l, d + std::max(l, r), color);
  }
}
