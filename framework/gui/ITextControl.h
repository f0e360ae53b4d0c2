// Control that draws one line of text with an IText in its rectangle: aligned left, centred
// or right, with the text's top at the rectangle's top. An empty text draws nothing.
// User-interface thread.
#pragma once

#include <string>

#include "framework/gui/IControl.h"

class ITextControl : public IControl {
 public:
  ITextControl(IPlugBase* plugArg, const IRECT& rectArg, const IText& textArg,
               const char* strArg = "");

  bool Draw() override;

  // New text, redrawn at the next draw when it differs.
  void SetTextFromPlug(const char* newStr);
  const std::string& GetTextString() const { return str; }
  const IText& GetIText() const { return text; }

 protected:
  IText text;
  std::string str;
};
