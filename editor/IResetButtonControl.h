// The button that restarts the infinite averaging: bound to the averaging parameter only to
// follow it, it is active while the averaging is infinite and dimmed otherwise, and a click on
// it while active calls the action it was given. User-interface thread, except
// SetValueFromPlug (any thread holding the effect's mutex).
#pragma once

#include <functional>
#include <string>

#include "framework/gui/IBitmapControl.h"

class IResetButtonControl : public IBitmapControl {
 public:
  // bitmap holds three frames from the top: at rest, under the pointer, lit (unused).
  // activeIndex is the averaging value (of numValues) that enables the button.
  IResetButtonControl(IPlugBase* plugArg, int x, int y, int paramIdxArg, const IBitmap& bitmapArg,
                      std::string text, const IText& textStyle, int numValues, int activeIndex,
                      std::function<void()> action);

  // While active, calls the action; the parameter is never changed, whatever the modifiers.
  void OnMouseDown(int x, int y, int modifiers) override;
  // A quick second click restarts again.
  bool OnMouseDblClick(int x, int y, int modifiers) override;
  void OnMouseOver(int x, int y, int modifiers) override;
  void OnMouseOut() override;
  // Takes the averaging's value and dims the button unless it is the active one.
  void SetValueFromPlug(double value) override;
  bool Draw() override;

  bool IsActive() const { return !grayed; }
  const std::string& GetShownText() const { return text; }

 private:
  std::string text;
  IText style;
  int numValues;
  int activeIndex;
  std::function<void()> action;
  bool hovered = false;
};
