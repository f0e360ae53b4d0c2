/*
 * Treats the parameter's value, 0 to 1, as an index into the list of texts. ValueIndex does the
 * conversion for stepping, the shown text and the lit frame, so they agree on the current setting.
 * A plain click goes through Step, which stores the new value before passing it to the surface.
 */
#include "editor/ISettingButtonControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/KeyFrames.h"
#include "framework/gui/IGraphics.h"

ISettingButtonControl::ISettingButtonControl(IPlugBase* plugArg, int x, int y, int paramIdxArg,
                                             const IBitmap& bitmapArg,
                                             std::vector<std::string> textsArg,
                                             const IText& textStyle, bool toggleArg)
    : IBitmapControl(plugArg, x, y, paramIdxArg, bitmapArg,
                     IChannelBlend(IChannelBlend::kBlendNone, 1.0f)),
      texts(std::move(textsArg)),
      style(textStyle),
      toggle(toggleArg) {
  // At least two texts keep the divisor n - 1 in Step above zero.
  if (texts.size() < 2) texts.resize(2);
}

int ISettingButtonControl::ValueIndex() const {
  const int last = NumValues() - 1;
  if (!std::isfinite(value)) return 0;
  // With three texts, 0.5 gives lround(1.0) = 1; the clamp holds values outside 0 to 1 at the
  // first or last text.
  return std::clamp(static_cast<int>(std::lround(value * last)), 0, last);
}

const std::string& ISettingButtonControl::GetShownText() const {
  return texts[static_cast<size_t>(ValueIndex())];
}

void ISettingButtonControl::Step(int delta) {
  const int n = NumValues();
  // A negative remainder stays negative in C++, hence the added n: from index 0 of 3, a step of -1
  // gives -1, then 2.
  const int next = ((ValueIndex() + delta) % n + n) % n;
  SetValueFromUserInput(static_cast<double>(next) / (n - 1));
  // Other controls bound to the parameter (the reset button follows the averaging) take the
  // new value; the surface's mutex is already held by the event.
  if (GetGUI()) GetGUI()->SetParameterFromPlug(paramIdx, value, true);
}

void ISettingButtonControl::OnMouseDown(int x, int y, int modifiers) {
  if (modifiers & IMouseMod::kOption) {
    IControl::OnMouseDown(x, y, modifiers);
    if (GetGUI()) GetGUI()->SetParameterFromPlug(paramIdx, value, true);
    return;
  }
  // This path skips the base mouse down, so it records the click time itself.
  lastClickTime = Now();
  Step((modifiers & (IMouseMod::kRight | IMouseMod::kShift)) ? -1 : 1);
}

bool ISettingButtonControl::OnMouseDblClick(int x, int y, int modifiers) {
  OnMouseDown(x, y, modifiers);
  return true;
}

void ISettingButtonControl::OnMouseOver(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  if (hovered) return;
  hovered = true;
  SetDirty(false);
}

void ISettingButtonControl::OnMouseOut() {
  if (!hovered) return;
  hovered = false;
  SetDirty(false);
}

bool ISettingButtonControl::Draw() {
  IGraphics* surface = GetGUI();
  if (!surface) return false;
  const bool lit = toggle && ValueIndex() != 0;
  const int frame =
      lit ? editor::kKeyLitFrame : (hovered ? editor::kKeyHoverFrame : editor::kKeyRestFrame);
  const IChannelBlend b = GetDrawBlend();
  bool ok = surface->DrawBitmap(bitmap, rect, frame, &b);
  // Dimming a copy keeps it from accumulating in style over repeated draws.
  IText drawn = style;
  if (grayed) drawn.color.A = static_cast<int>(drawn.color.A * kGrayedWeight);
  const std::string& str = GetShownText();
  int lineHeight = 0;
  if (!surface->MeasureIText(drawn, str.c_str(), nullptr, &lineHeight)) lineHeight = drawn.size;
  const int top = rect.T + (rect.H() - lineHeight) / 2;
  const IRECT textRect(rect.L, top, rect.R, top + lineHeight);
  drawRect = rect.Union(surface->GetITextBox(drawn, str.c_str(), textRect));
  // DrawIText stands before the && so that a failed bitmap does not skip the text.
  ok = surface->DrawIText(drawn, str.c_str(), textRect) && ok;
  return ok;
}
