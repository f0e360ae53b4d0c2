/*
 * Turns a clock reading into a frame of an image strip, so that a redraw is asked for only when
 * the picture changes. IsDirty picks the frame and stores it in currentFrame; Draw paints that
 * stored frame and records it in lastDrawnFrame, which the next IsDirty compares against. Draw
 * reads no clock itself, so it shows whatever the latest IsDirty chose.
 */
#include "editor/IBitmapControlAnim2.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "framework/gui/IGraphics.h"

namespace {

int64_t SystemMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::atomic<IBitmapControlAnim2::WallClock> wallClock{&SystemMilliseconds};

// Longest pass in milliseconds: keeps the cycle, twice as long, within int64_t.
constexpr double kMaxPeriodMs = 1e15;

}  // namespace

IBitmapControlAnim2::IBitmapControlAnim2(IPlugBase* plugArg, int x, int y, const IBitmap& bitmapArg,
                                         double speedArg, bool backAndForthArg, bool easedArg)
    : IBitmapControl(plugArg, x, y, bitmapArg),
      speed(speedArg),
      backAndForth(backAndForthArg),
      eased(easedArg) {
  ignoreMouse = true;
}

int IBitmapControlAnim2::FrameAt(int64_t ms, int frames, double speed, bool backAndForth,
                                 bool eased) {
  // One frame would make the eased formula below divide by zero, and a zero speed the period.
  if (frames < 2 || !std::isfinite(speed) || speed <= 0.0) return 0;
  // A speed of 0.5 gives 2000 ms; a tiny speed whose inverse overflows to infinity ends at the
  // cap.
  const double periodMs = std::min(std::trunc(1.0 / speed * 1000.0), kMaxPeriodMs);
  // Faster than one pass per millisecond: no frame lasts long enough to be shown.
  if (!(periodMs >= 1.0)) return 0;
  const int64_t period = static_cast<int64_t>(periodMs);
  const int64_t cycle = backAndForth ? 2 * period : period;
  int64_t t = ms % cycle;
  // The remainder takes the sign of ms, so a time before the epoch is moved up into the cycle.
  if (t < 0) t += cycle;

  // Position in passes: 0 to 1 forward, 1 to 2 on the way back.
  const double p = static_cast<double>(t) / static_cast<double>(period);
  double f = std::trunc(p * frames);
  if (eased) {
    const double last = frames - 1;
    // The cosine runs from -1 to 1 over the pass: of 31 frames, linear frame 5 becomes 2. Past the
    // last frame it falls again, so the way back needs no mirroring.
    f = std::trunc((std::cos(f / last * std::numbers::pi + std::numbers::pi) + 1.0) * 0.5 * last);
  }
  // Mirrors the way back: of 31 frames, 31 becomes 30 and 61 becomes 0.
  if (f >= frames) f = 2.0 * frames - f - 1.0;
  return static_cast<int>(std::clamp(f, 0.0, static_cast<double>(frames - 1)));
}

void IBitmapControlAnim2::SetWallClock(WallClock clock) {
  // Null is replaced before storing, so IsDirty can call the pointer unchecked.
  wallClock.store(clock ? clock : &SystemMilliseconds, std::memory_order_relaxed);
}

bool IBitmapControlAnim2::IsDirty() {
  const WallClock clock = wallClock.load(std::memory_order_relaxed);
  const IGraphics* surface = GetGUI();
  currentFrame = surface != nullptr && surface->AnimationsAtRest()
                     ? 0
                     : FrameAt(clock(), bitmap.N, speed, backAndForth, eased);
  dirty = false;
  if (currentFrame != lastDrawnFrame) {
    dirty = true;
    return true;
  }
  return false;
}

bool IBitmapControlAnim2::Draw() {
  if (!GetGUI()) return false;
  const IChannelBlend b = GetDrawBlend();
  GetGUI()->DrawBitmap(bitmap, rect, currentFrame + 1, &b);
  // Without a surface this is not reached, and IsDirty goes on reporting the change.
  lastDrawnFrame = currentFrame;
  return true;
}

LICE_GL_SysBitmap* IBitmapControlAnim2::GLDraw(bool render) {
  (void)render;
  return nullptr;
}

void IBitmapControlAnim2::GLReset() {}
