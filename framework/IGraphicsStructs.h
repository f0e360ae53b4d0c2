// Plain records of the editor side: rectangles, colours, text styles and blend modes.
// Any thread; plain data.
#pragma once

struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  IRECT() = default;
  IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  int W() const { return R - L; }
  int H() const { return B - T; }
  bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  bool Contains(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
  bool operator==(const IRECT&) const = default;
};

// Alpha, red, green, blue, each 0 to 255.
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor&) const = default;
};

struct IChannelBlend {
  enum EBlendMethod { kBlendNone = 0, kBlendClobber = 1 };
  int method = kBlendNone;
  float weight = 1.0f;

  IChannelBlend() = default;
  IChannelBlend(int m, float w = 1.0f) : method(m), weight(w) {}
};
