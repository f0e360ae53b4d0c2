// Plain records of the editor side: rectangles, colours, text styles, blend modes, mouse
// modifiers and bitmap records. Any thread; plain data.
#pragma once

#include <algorithm>
#include <string>

class LICE_MemBitmap;

// Left, top, right, bottom in pixels; right and bottom are exclusive.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  IRECT() = default;
  IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  int W() const { return R - L; }
  int H() const { return B - T; }
  // All four edges at zero: the "no rectangle" value that Union skips.
  bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  // Covers at least one pixel.
  bool HasArea() const { return R > L && B > T; }
  bool Contains(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
  // Shares at least one pixel with r.
  bool Intersects(const IRECT& r) const {
    return HasArea() && r.HasArea() && L < r.R && r.L < R && T < r.B && r.T < B;
  }
  // The shared pixels, or the empty rectangle when there are none.
  IRECT Intersect(const IRECT& r) const {
    if (!Intersects(r)) return IRECT();
    return IRECT(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
  }
  // The bounding box of both; an empty rectangle on either side gives the other one.
  IRECT Union(const IRECT& r) const {
    if (Empty()) return r;
    if (r.Empty()) return *this;
    return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
  }
  bool operator==(const IRECT&) const = default;
};

// Alpha, red, green, blue, each 0 to 255.
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor&) const = default;
};

// How a text is drawn. The font name is the family asked for; this surface draws every text
// with the bundle's font file, synthesising bold and italic from it.
struct IText {
  enum EStyle { kStyleNormal = 0, kStyleBold = 1, kStyleItalic = 2 };
  // Horizontal placement in the rectangle; the text's top is at the rectangle's top.
  enum EAlign { kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2 };
  enum EQuality {
    kQualityDefault = 0,
    kQualityNonAntiAliased = 1,
    kQualityAntiAliased = 2,
    kQualityClearType = 3
  };
  static constexpr int kDefaultSize = 14;
  static constexpr const char* kDefaultFont = "Arial";

  std::string font = kDefaultFont;
  int size = kDefaultSize;  // pixels per em
  IColor color;
  IColor textEntryBGColor = IColor(255, 255, 255, 255);
  IColor textEntryFGColor = IColor(255, 0, 0, 0);
  int style = kStyleNormal;
  int align = kAlignCenter;
  int orientation = 0;  // degrees counter-clockwise about the start of the baseline
  int quality = kQualityDefault;

  IText() = default;
  IText(int sizeArg, const IColor& colorArg, const char* fontArg = kDefaultFont,
        int styleArg = kStyleNormal, int alignArg = kAlignCenter, int orientationArg = 0,
        int qualityArg = kQualityDefault)
      : font(fontArg ? fontArg : kDefaultFont),
        size(sizeArg),
        color(colorArg),
        style(styleArg),
        align(alignArg),
        orientation(orientationArg),
        quality(qualityArg) {}
};

// Clobber copies the source pixels over the destination (opaque copy); none blends the
// source over the destination by its alpha. The weight scales the source's contribution.
struct IChannelBlend {
  enum EBlendMethod { kBlendNone = 0, kBlendClobber = 1 };
  int method = kBlendNone;
  float weight = 1.0f;

  IChannelBlend() = default;
  IChannelBlend(int m, float w = 1.0f) : method(m), weight(w) {}
};

// Bits of the modifiers argument of the mouse handlers.
struct IMouseMod {
  static constexpr int kLeft = 1 << 0;
  static constexpr int kRight = 1 << 1;
  static constexpr int kOption = 1 << 2;  // alt
  static constexpr int kShift = 1 << 3;
  static constexpr int kControl = 1 << 4;  // control, or command on a Mac keyboard
};

// An image of N equal frames, stacked vertically unless framesAreHorizontal. The pixels
// belong to the process-wide bitmap cache; a null bitmap is the empty record.
struct IBitmap {
  const LICE_MemBitmap* bitmap = nullptr;
  int W = 0, H = 0, N = 0;
  bool framesAreHorizontal = false;

  int FrameWidth() const { return framesAreHorizontal && N > 1 ? W / N : W; }
  int FrameHeight() const { return !framesAreHorizontal && N > 1 ? H / N : H; }
};
