/*
 * Maps pointer events to three values: 0 at rest, 0.5 under the pointer and 1 after a click.
 */
#include "editor/IRolloverButtonControl.h"

IRolloverButtonControl::IRolloverButtonControl(IPlugBase* plugArg, int x, int y, int paramIdxArg,
                                               const IBitmap& bitmapArg, IChannelBlend blendArg)
    : IBitmapControl(plugArg, x, y, paramIdxArg, bitmapArg, blendArg) {}

void IRolloverButtonControl::OnMouseDown(int x, int y, int modifiers) {
  IControl::OnMouseDown(x, y, modifiers);
  if (modifiers & IMouseMod::kOption) return;
  SetValueFromUserInput(1.0);
}

// Hover only changes the image: the effect's parameter keeps its value, so SetDirty(false).
void IRolloverButtonControl::OnMouseOver(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  if (value < 0.5) {
    value = 0.5;
    SetDirty(false);
  }
}

void IRolloverButtonControl::OnMouseOut() {
  // A clicked button holds 1.0, fails this test and stays on; 0.5 is exact in binary, so the hover
  // value always passes.
  if (value <= 0.5) {
    value = 0.0;
    SetDirty(false);
  }
}
