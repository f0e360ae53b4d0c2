// Base of every editor control: a rectangle on the editor surface, optionally bound to one of
// the effect's parameters, with the framework's default mouse and value handling.
// User-interface thread, except where a subclass says otherwise.
#pragma once

#include "framework/IGraphicsStructs.h"

class IPlugBase;

class IControl {
 public:
  IControl(IPlugBase* owner, const IRECT& r, int idx = -1, IChannelBlend b = IChannelBlend());
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Stamps the click time; with the option key, resets the value to its default.
  virtual void OnMouseDown(int x, int y, int modifiers);
  virtual void OnMouseUp(int x, int y, int modifiers) { (void)x, (void)y, (void)modifiers; }
  virtual void OnMouseDrag(int x, int y, int dX, int dY, int modifiers) {
    (void)x, (void)y, (void)dX, (void)dY, (void)modifiers;
  }
  // A double click within 250 ms resets the value to its default; returns true when consumed.
  virtual bool OnMouseDblClick(int x, int y, int modifiers);
  virtual void OnMouseWheel(int x, int y, int modifiers, int delta) {
    (void)x, (void)y, (void)modifiers, (void)delta;
  }
  virtual bool OnKeyDown(int x, int y, int key) {
    (void)x, (void)y, (void)key;
    return false;
  }
  virtual void OnMouseOver(int x, int y, int modifiers) { (void)x, (void)y, (void)modifiers; }
  virtual void OnMouseOut() {}

  // Draws into the editor's bitmap layer; true on success.
  virtual bool Draw() { return true; }

  // Value pushed by the effect (normalised), e.g. after a state restore.
  virtual void SetValueFromPlug(double value);
  // Value set by the user: stored, then pushed to the effect through SetDirty(true).
  virtual void SetValueFromUserInput(double value);
  // Marks the control for redraw; with pushToPlug, clamps the value to [0, 1] and hands it to
  // the effect's SetParameterFromGUI.
  virtual void SetDirty(bool pushToPlug = true);
  virtual void SetClean() { dirty = false; }
  virtual bool IsDirty() { return dirty; }
  virtual void Hide(bool hide) { hidden = hide; }
  virtual bool IsHit(int x, int y) { return targetRect.Contains(x, y); }
  virtual bool OnTimerTick() { return false; }

  IPlugBase* GetPlug() const { return plug; }
  const IRECT& GetRECT() const { return rect; }
  const IRECT& GetTargetRECT() const { return targetRect; }
  int ParamIdx() const { return paramIdx; }
  double GetValue() const { return value; }
  void SetDefaultValue(double v) { defaultValue = v; }
  double GetDefaultValue() const { return defaultValue; }
  bool IsHidden() const { return hidden; }
  void SetIgnoreMouse(bool ignore) { ignoreMouse = ignore; }
  bool GetIgnoreMouse() const { return ignoreMouse; }

 protected:
  IPlugBase* plug;
  IRECT rect;
  IRECT targetRect;
  int paramIdx;
  double value = 0.0;
  double defaultValue = -1.0;
  bool dirty = true;
  bool hidden = false;
  bool ignoreMouse = false;
  IChannelBlend blend;
  double lastClickTime = -1.0;
};
