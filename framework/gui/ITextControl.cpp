/*
 * Shows one line of text that may overhang its rectangle, widening drawRect on a text change so
 * the repaint covers both the old and the new text.
 */
#include "framework/gui/ITextControl.h"

#include "framework/gui/IGraphics.h"

ITextControl::ITextControl(IPlugBase* plugArg, const IRECT& rectArg, const IText& textArg,
                           const char* strArg)
    : IControl(plugArg, rectArg), text(textArg), str(strArg ? strArg : "") {}

bool ITextControl::Draw() {
  if (str.empty()) {
    drawRect = rect;
    return true;
  }
  if (!GetGUI()) return false;
  IText drawn = text;
  // Fades a copy, since scaling the member itself would compound at every draw.
  if (grayed) drawn.color.A = static_cast<int>(drawn.color.A * kGrayedWeight);
  drawRect = rect.Union(GetGUI()->GetITextBox(drawn, str.c_str(), rect));
  return GetGUI()->DrawIText(drawn, str.c_str(), rect);
}

void ITextControl::SetTextFromPlug(const char* newStr) {
  const std::string next = newStr ? newStr : "";
  // Null has become empty text by here; an unchanged text leaves without marking the control
  // dirty.
  if (next == str) return;
  // The new text may reach further than the old one: its box joins the area to repaint.
  if (GetGUI()) drawRect = drawRect.Union(GetGUI()->GetITextBox(text, next.c_str(), rect));
  str = next;
  SetDirty(false);
}
