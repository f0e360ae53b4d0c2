// The button that holds the difference curve: a click keeps the graph's current "diff" as a
// faint second line, the next click drops it, and its lit frame shows while a curve is held.
// Bound to no parameter: the held curve is the editor's alone. User-interface thread.
#pragma once

#include <functional>
#include <string>

#include "framework/gui/IBitmapControl.h"

class IHoldButtonControl : public IBitmapControl {
 public:
  // bitmap holds three frames from the top: at rest, under the pointer, lit. held is whether a
  // curve is held as the button is made (the graph keeps it across rebuilds of the editor);
  // toggle holds or drops it and returns whether one is held afterwards.
  IHoldButtonControl(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg, std::string text,
                     const IText& textStyle, bool held, std::function<bool()> toggle);

  // Calls the toggle and shows what it returns; without one a click changes nothing. The
  // modifiers change nothing either.
  void OnMouseDown(int x, int y, int modifiers) override;
  // A quick second click toggles again.
  bool OnMouseDblClick(int x, int y, int modifiers) override;
  void OnMouseOver(int x, int y, int modifiers) override;
  void OnMouseOut() override;
  // The key's frame (lit while a curve is held), then the text centred on it.
  bool Draw() override;

  bool IsLit() const { return lit; }
  const std::string& GetShownText() const { return text; }

 private:
  std::string text;
  IText style;
  bool lit;
  std::function<bool()> toggle;
  bool hovered = false;
};
