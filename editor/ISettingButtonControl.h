// A button bound to one of the analysis settings: it shows the text of the setting's current
// value over a key image and steps through the values when clicked. User-interface thread,
// except SetValueFromPlug (any thread holding the effect's mutex).
#pragma once

#include <string>
#include <vector>

#include "framework/gui/IBitmapControl.h"

class ISettingButtonControl : public IBitmapControl {
 public:
  // bitmap holds three frames from the top: at rest, under the pointer, lit. texts holds one
  // text per value (at least two); a toggle shows its lit frame while its value is not the
  // first.
  ISettingButtonControl(IPlugBase* plugArg, int x, int y, int paramIdxArg, const IBitmap& bitmapArg,
                        std::vector<std::string> texts, const IText& textStyle, bool toggle);

  // A click steps to the next value, a right or shift click to the previous one, each wrapping
  // around; the option key resets to the default. The effect hears the change through
  // SetParameterFromGUI and the other controls bound to the parameter follow.
  void OnMouseDown(int x, int y, int modifiers) override;
  // A second click in quick succession steps again, as the first did.
  bool OnMouseDblClick(int x, int y, int modifiers) override;
  void OnMouseOver(int x, int y, int modifiers) override;
  void OnMouseOut() override;
  // The key's frame, then the value's text centred on it.
  bool Draw() override;

  // The index of the value shown, 0 to NumValues() - 1.
  int ValueIndex() const;
  int NumValues() const { return static_cast<int>(texts.size()); }
  const std::string& GetShownText() const;
  bool IsToggle() const { return toggle; }

 private:
  void Step(int delta);

  std::vector<std::string> texts;
  IText style;
  bool toggle;
  bool hovered = false;
};
