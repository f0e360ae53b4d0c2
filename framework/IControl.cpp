/*
 * Turns clicks and value changes into a stored value, a redraw mark and, for user input, a call to
 * the effect. Both click handlers share the last click time and reset through the user-input path.
 * Values from the effect take the other path, which asks for no push, so they do not echo back.
 */
#include "framework/IControl.h"

#include <algorithm>
#include <chrono>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"

namespace {

constexpr double kDoubleClickSeconds = 0.25;
constexpr int kModifierOption = 1 << 2;

double NowSeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace

IControl::IControl(IPlugBase* owner, const IRECT& r, int idx, IChannelBlend b)
    : plug(owner), rect(r), targetRect(r), paramIdx(idx), blend(b) {}

void IControl::OnMouseDown(int x, int y, int modifiers) {
  (void)x, (void)y;
  lastClickTime = NowSeconds();
  // A negative default, as at construction, means there is none to return to.
  if ((modifiers & kModifierOption) && defaultValue >= 0.0) SetValueFromUserInput(defaultValue);
}

bool IControl::OnMouseDblClick(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  const double now = NowSeconds();
  // With no earlier click the time is still -1, so the first cannot be quick.
  const bool quick = lastClickTime >= 0.0 && now - lastClickTime <= kDoubleClickSeconds;
  lastClickTime = now;
  if (quick && defaultValue >= 0.0) {
    SetValueFromUserInput(defaultValue);
    return true;
  }
  return false;
}

void IControl::SetValueFromPlug(double v) {
  if (value != v) {
    value = v;
    SetDirty(false);
  }
}

void IControl::SetValueFromUserInput(double v) {
  if (value != v) {
    value = v;
    SetDirty(true);
  }
}

void IControl::SetDirty(bool pushToPlug) {
  dirty = true;
  if (pushToPlug && plug && paramIdx >= 0) {
    // Clamped only when pushed: 1.2 becomes 1.0 on a bound control but stays 1.2 on an unbound
    // one.
    value = std::clamp(value, 0.0, 1.0);
    plug->SetParameterFromGUI(paramIdx, value);
  }
}
