/*
 * Runs an action on a click, but only while a followed parameter stands at one chosen value.
 * SetValueFromPlug turns the incoming value into an index and sets the grayed state from it; the
 * click handler and Draw both go by that state. Nothing here writes the parameter.
 */
#include "editor/IResetButtonControl.h"

#include <cmath>
#include <utility>

#include "framework/gui/IGraphics.h"

// At least two values are assumed, so numValues - 1 is never zero. Until a value arrives the index
// counts as 0, so only an activeIndex of 0 starts enabled.
IResetButtonControl::IResetButtonControl(IPlugBase* plugArg, int x, int y, int paramIdxArg,
                                         const IBitmap& bitmapArg, std::string textArg,
                                         const IText& textStyle, int numValuesArg,
                                         int activeIndexArg, std::function<void()> actionArg)
    : IBitmapControl(plugArg, x, y, paramIdxArg, bitmapArg,
                     IChannelBlend(IChannelBlend::kBlendNone, 1.0f)),
      text(std::move(textArg)),
      style(textStyle),
      numValues(numValuesArg < 2 ? 2 : numValuesArg),
      activeIndex(activeIndexArg),
      action(std::move(actionArg)) {
  // Dimmed until the averaging's value arrives.
  grayed = activeIndex != 0;
}

void IResetButtonControl::OnMouseDown(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  lastClickTime = Now();
  if (!grayed && action) action();
}

bool IResetButtonControl::OnMouseDblClick(int x, int y, int modifiers) {
  // Goes through the same grayed test as a single click.
  OnMouseDown(x, y, modifiers);
  return true;
}

void IResetButtonControl::OnMouseOver(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  if (hovered) return;
  hovered = true;
  SetDirty(false);
}

void IResetButtonControl::OnMouseOut() {
  if (!hovered) return;
  hovered = false;
  SetDirty(false);
}

void IResetButtonControl::SetValueFromPlug(double v) {
  IControl::SetValueFromPlug(v);
  // With 5 values, 0.75 gives index 3. Rounding absorbs small floating-point errors, and a
  // non-finite value becomes -1, which matches no index from 0 up.
  const long index = std::isfinite(v) ? std::lround(v * (numValues - 1)) : -1;
  GrayOut(index != activeIndex);
}

bool IResetButtonControl::Draw() {
  IGraphics* surface = GetGUI();
  if (!surface) return false;
  const IChannelBlend b = GetDrawBlend();
  // A grayed key keeps its rest frame under the pointer, as a click would do nothing.
  bool ok = surface->DrawBitmap(bitmap, rect, hovered && !grayed ? 2 : 1, &b);
  // Dimming works on a copy; scaling style itself would fade the text further at each draw.
  IText drawn = style;
  if (grayed) drawn.color.A = static_cast<int>(drawn.color.A * kGrayedWeight);
  int lineHeight = 0;
  if (!surface->MeasureIText(drawn, text.c_str(), nullptr, &lineHeight)) lineHeight = drawn.size;
  const int top = rect.T + (rect.H() - lineHeight) / 2;
  const IRECT textRect(rect.L, top, rect.R, top + lineHeight);
  // Includes the text's box, so text wider than the key still lies within drawRect.
  drawRect = rect.Union(surface->GetITextBox(drawn, text.c_str(), textRect));
  ok = surface->DrawIText(drawn, text.c_str(), textRect) && ok;
  return ok;
}
