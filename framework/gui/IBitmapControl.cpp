/*
 * Shows one frame of a bitmap by turning the control's value into a frame number for the surface's
 * DrawBitmap.
 */
#include "framework/gui/IBitmapControl.h"

#include <algorithm>
#include <cmath>

#include "framework/gui/IGraphics.h"

IBitmapControl::IBitmapControl(IPlugBase* plugArg, int x, int y, int paramIdxArg,
                               const IBitmap& bitmapArg, IChannelBlend blendArg)
    : IControl(plugArg, IRECT(x, y, x + bitmapArg.FrameWidth(), y + bitmapArg.FrameHeight()),
               paramIdxArg, blendArg),
      bitmap(bitmapArg) {}

bool IBitmapControl::Draw() {
  if (!GetGUI()) return false;
  const IChannelBlend b = GetDrawBlend();
  return GetGUI()->DrawBitmap(bitmap, rect, FrameForValue(value, bitmap.N), &b);
}

int IBitmapControl::FrameForValue(double v, int frames) {
  if (frames < 2 || !std::isfinite(v)) return 1;
  // With 5 frames, 0.5 gives trunc(2.5) = 2, so frame 3. Clamping before the cast keeps huge
  // values from overflowing int.
  const double index = std::trunc(0.5 + v * (frames - 1));
  return 1 + static_cast<int>(std::clamp(index, 0.0, static_cast<double>(frames - 1)));
}
