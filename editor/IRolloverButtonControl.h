// A bitmap button that takes the value 1 when clicked and shows its middle image while the
// pointer is over it (value 0.5) when it is not on. Base of the editor's size buttons.
// User-interface thread.
#pragma once

#include "framework/gui/IBitmapControl.h"

class IRolloverButtonControl : public IBitmapControl {
 public:
  IRolloverButtonControl(IPlugBase* plugArg, int x, int y, int paramIdxArg,
                         const IBitmap& bitmapArg, IChannelBlend blendArg = IChannelBlend());

  // The base mouse down (click time); without the option key the value then becomes 1 through
  // SetValueFromUserInput, which tells the effect when it changed.
  void OnMouseDown(int x, int y, int modifiers) override;
  // A button at most half on shows its hover image (0.5), and returns to 0 when the pointer
  // leaves; both mark it dirty.
  void OnMouseOver(int x, int y, int modifiers) override;
  void OnMouseOut() override;
};
