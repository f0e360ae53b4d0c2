#include "editor/IGUIResizeButtonControl2.h"

#include <cmath>

#include "framework/gui/IGraphics.h"
#include "framework/plugin/IPlugBase.h"

IGUIResizeButtonControl2::IGUIResizeButtonControl2(IPlugBase* plugArg, int x, int y,
                                                   int paramIdxArg, const IBitmap& bitmapArg,
                                                   IChannelBlend blendArg, int targetWidthArg,
                                                   int targetHeightArg)
    : IRolloverButtonControl(plugArg, x, y, paramIdxArg, bitmapArg, blendArg),
      targetWidth(targetWidthArg),
      targetHeight(targetHeightArg) {}

void IGUIResizeButtonControl2::OnMouseDown(int x, int y, int modifiers) {
  modifiers &= ~IMouseMod::kOption;
  inHandler = true;
  const double before = value;
  // Taken now: the parameter change or the resize may detach this button from the surface.
  IGraphics* surface = GetGUI();
  if (!surface && plug) surface = plug->GetGUI();
  IRolloverButtonControl::OnMouseDown(x, y, modifiers);
  // The effect keeps this button alive across the resize even when it detaches it, so the
  // members stay usable; the surface pointer is not read from the button again.
  if (std::fabs(value - before) > 1e-15 && surface)
    surface->ResizeEditor(targetWidth, targetHeight);
  inHandler = false;
}

bool IGUIResizeButtonControl2::OnMouseDblClick(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  return true;
}
