/*
 * Carries a control's value between the user and the effect: user input is stored and pushed on
 * through SetDirty(true), while values from the effect only mark the control for redraw, so they
 * do not echo back. Clicks share one timestamp and one replaceable clock to recognise a double
 * click.
 */
#include "framework/gui/IControl.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "framework/plugin/IParam.h"
#include "framework/plugin/IPlugBase.h"

namespace {

double SteadySeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::atomic<IControl::Clock> clockSource{&SteadySeconds};

}  // namespace

IControl::IControl(IPlugBase* owner, const IRECT& r, int idx, IChannelBlend b)
    : plug(owner), rect(r), targetRect(r), drawRect(r), paramIdx(idx), blend(b) {}

void IControl::OnMouseDown(int x, int y, int modifiers) {
  (void)x, (void)y;
  lastClickTime = Now();
  if ((modifiers & IMouseMod::kOption) && defaultValue >= 0.0) SetValueFromUserInput(defaultValue);
}

bool IControl::OnMouseDblClick(int x, int y, int modifiers) {
  (void)x, (void)y, (void)modifiers;
  const double now = Now();
  // A negative time means no click yet. A click at 10.0 s followed by this call at 10.2 s counts
  // as quick; at 10.3 s it does not.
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

void IControl::Hide(bool hide) {
  if (hidden == hide) return;
  hidden = hide;
  SetDirty(false);
}

void IControl::GrayOut(bool gray) {
  if (grayed == gray) return;
  grayed = gray;
  SetDirty(false);
}

void IControl::SetDirty(bool pushToPlug) {
  dirty = true;
  if (pushToPlug && plug && paramIdx >= 0) {
    // Only a bound control's value is clamped, and it is stored clamped so that control and effect
    // agree.
    value = std::clamp(value, 0.0, 1.0);
    plug->SetParameterFromGUI(paramIdx, value);
  }
}

IChannelBlend IControl::GetDrawBlend() const {
  IChannelBlend b = blend;
  if (grayed) b.weight *= kGrayedWeight;
  return b;
}

void IControl::SetClock(Clock clock) {
  clockSource.store(clock ? clock : &SteadySeconds, std::memory_order_relaxed);
}

double IControl::Now() {
  return clockSource.load(std::memory_order_relaxed)();
}
