// The help button: a click opens a file (the manual) with the desktop's default viewer.
// User-interface thread.
#pragma once

#include <string>

#include "framework/gui/IBitmapControl.h"

class IHelpButtonControl : public IBitmapControl {
 public:
  IHelpButtonControl(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg,
                     std::string filePath);

  // Opens the file, then the base mouse down. A viewer that cannot be started changes nothing.
  void OnMouseDown(int x, int y, int modifiers) override;

  const std::string& GetFilePath() const { return filePath; }

  // Starts "xdg-open" (found on PATH) with the path as its one argument, never through a shell,
  // and reaps it in the background. False, with one line on stderr, when it cannot be started.
  static bool OpenWithDefaultViewer(const std::string& path);

 private:
  std::string filePath;  // whole, however long
};
