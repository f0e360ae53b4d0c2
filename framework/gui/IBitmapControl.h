// Control that shows one frame of a multi-frame bitmap, chosen by its value: a knob strip, a
// button's states or a plain image. User-interface thread.
#pragma once

#include "framework/gui/IControl.h"

class IBitmapControl : public IControl {
 public:
  // The rectangle is one frame of the bitmap with its top-left corner at (x, y).
  IBitmapControl(IPlugBase* plugArg, int x, int y, int paramIdxArg, const IBitmap& bitmapArg,
                 IChannelBlend blendArg = IChannelBlend());
  IBitmapControl(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg,
                 IChannelBlend blendArg = IChannelBlend())
      : IBitmapControl(plugArg, x, y, -1, bitmapArg, blendArg) {}

  // Draws the frame of the current value into the rectangle.
  bool Draw() override;

  // Frame counted from 1 for a value of a bitmap with the given number of frames:
  // 1 + trunc(0.5 + value * (frames - 1)), limited to 1..frames; 1 when frames < 2.
  static int FrameForValue(double v, int frames);

  const IBitmap& GetBitmap() const { return bitmap; }

 protected:
  IBitmap bitmap;
};
