/*
 * Shows a key with centred text whose lit state comes from a callback. A click stores the
 * callback's answer in lit instead of flipping it here, so the key follows the real outcome even
 * when nothing changed. The pointer handlers keep hovered, and Draw chooses the frame from both
 * flags.
 */
#include "editor/IHoldButtonControl.h"

#include <utility>

#include "editor/KeyFrames.h"
#include "framework/gui/IGraphics.h"

IHoldButtonControl::IHoldButtonControl(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg,
                                       std::string textArg, const IText& textStyle, bool held,
                                       std::function<bool()> toggleArg)
    : IBitmapControl(plugArg, x, y, bitmapArg, IChannelBlend(IChannelBlend::kBlendNone, 1.0f)),
      text(std::move(textArg)),
      style(textStyle),
      lit(held),
      toggle(std::move(toggleArg)) {}

void IHoldButtonControl::OnMouseDown(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  lastClickTime = Now();
  if (!toggle) return;
  lit = toggle();
  SetDirty(false);
}

bool IHoldButtonControl::OnMouseDblClick(int x, int y, int modifiers) {
  OnMouseDown(x, y, modifiers);
  return true;
}

void IHoldButtonControl::OnMouseOver(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  // Repeated moves over the key stop here, so only entering it asks for a redraw.
  if (hovered) return;
  hovered = true;
  SetDirty(false);
}

void IHoldButtonControl::OnMouseOut() {
  if (!hovered) return;
  hovered = false;
  SetDirty(false);
}

bool IHoldButtonControl::Draw() {
  IGraphics* surface = GetGUI();
  if (!surface) return false;
  // Lit wins over hovered: a lit key looks the same under the pointer.
  const int frame =
      lit ? editor::kKeyLitFrame : (hovered ? editor::kKeyHoverFrame : editor::kKeyRestFrame);
  const IChannelBlend b = GetDrawBlend();
  bool ok = surface->DrawBitmap(bitmap, rect, frame, &b);
  int lineHeight = 0;
  // If the text cannot be measured, its nominal size stands in for the line height.
  if (!surface->MeasureIText(style, text.c_str(), nullptr, &lineHeight)) lineHeight = style.size;
  // A key 40 high at 100 with a 16-pixel line puts the text at 112.
  const int top = rect.T + (rect.H() - lineHeight) / 2;
  const IRECT textRect(rect.L, top, rect.R, top + lineHeight);
  drawRect = rect.Union(surface->GetITextBox(style, text.c_str(), textRect));
  // The text is drawn first in the expression, so a failed bitmap does not suppress it.
  ok = surface->DrawIText(style, text.c_str(), textRect) && ok;
  return ok;
}
