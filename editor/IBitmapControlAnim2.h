// The animated logo: a vertical strip of frames shown in turn from the wall clock, so that every
// instance shows the same frame at the same moment; redrawn only when the frame changes.
// User-interface thread.
#pragma once

#include <cstdint>

#include "framework/gui/IBitmapControl.h"

class IBitmapControlAnim2 : public IBitmapControl {
 public:
  // Milliseconds of wall-clock time (since the epoch).
  using WallClock = int64_t (*)();

  // speed: cycles per second of one pass; backAndForth plays the strip forward then backward;
  // eased slows the ends of each pass. Ignores the mouse.
  IBitmapControlAnim2(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg, double speed,
                      bool backAndForth, bool eased);

  // Draws the current frame (counted from 0) and remembers it as drawn.
  bool Draw() override;
  LICE_GL_SysBitmap* GLDraw(bool render) override;
  void GLReset() override;
  // Works out the frame for the wall clock now (the first while the surface's animations are at
  // rest); dirty (and true) only when it differs from the frame last drawn.
  bool IsDirty() override;

  // The frame (0 to frames - 1) shown at wall-clock time ms.
  static int FrameAt(int64_t ms, int frames, double speed, bool backAndForth, bool eased);
  // Clock of every logo; nullptr restores the system clock. Tests hand in their own.
  static void SetWallClock(WallClock clock);

  int GetCurrentFrame() const { return currentFrame; }

 private:
  double speed;
  bool backAndForth;
  bool eased;
  int currentFrame = 0;
  int lastDrawnFrame = 0;
};
