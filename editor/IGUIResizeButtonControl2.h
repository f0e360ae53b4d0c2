// A size button of the editor: selecting it sets its parameter to 1 (the effect then drops the
// other sizes to 0) and resizes the editor to its target size. User-interface thread.
#pragma once

#include <atomic>

#include "editor/IRolloverButtonControl.h"

class IGUIResizeButtonControl2 : public IRolloverButtonControl {
 public:
  IGUIResizeButtonControl2(IPlugBase* plugArg, int x, int y, int paramIdxArg,
                           const IBitmap& bitmapArg, IChannelBlend blendArg, int targetWidth,
                           int targetHeight);

  // Any button, any modifier: the option key is ignored (a click never resets the button to
  // its default); the value becomes 1, and when that changed it, the surface is resized to
  // the target size once the parameter change has returned.
  void OnMouseDown(int x, int y, int modifiers) override;
  // Consumed without effect: a double click never resets a size button.
  bool OnMouseDblClick(int x, int y, int modifiers) override;

  // True only while OnMouseDown runs: the effect then leaves the resize to the button and
  // keeps the button alive across it. Read by a state restore on another thread too.
  bool IsInHandler() const { return inHandler.load(std::memory_order_relaxed); }

 private:
  int targetWidth;
  int targetHeight;
  std::atomic<bool> inHandler{false};
};
