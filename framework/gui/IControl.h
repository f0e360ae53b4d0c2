// Base of every editor control: a rectangle on the editor surface, optionally bound to one of
// the effect's parameters, with the framework's default mouse and value handling.
// User-interface thread, except where a subclass says otherwise.
#pragma once

#include "framework/base/IGraphicsStructs.h"

class IGraphics;
class IPlugBase;
class LICE_GL_SysBitmap;
struct LICE_WrapperBitmap;

class IControl {
 public:
  // Seconds on a monotonic clock; the double-click test reads it.
  using Clock = double (*)();
  static constexpr double kDoubleClickSeconds = 0.25;
  // Share of the blend weight a grayed-out control draws with.
  static constexpr float kGrayedWeight = 0.25f;

  IControl(IPlugBase* owner, const IRECT& r, int idx = -1, IChannelBlend b = IChannelBlend());
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- Virtual operations, in slot order: the framework's control hooks, kept whole for the
  // controls that override them, even those no control of this editor overrides.
  virtual ~IControl() = default;
  // Stamps the click time; with the option key, resets the value to its default.
  virtual void OnMouseDown(int x, int y, int modifiers);
  virtual void OnMouseUp(int x, int y, int modifiers) { (void)x, (void)y, (void)modifiers; }
  virtual void OnMouseDrag(int x, int y, int dX, int dY, int modifiers) {
    (void)x, (void)y, (void)dX, (void)dY, (void)modifiers;
  }
  // A double click within 250 ms of the last click resets the value to its default; returns
  // true when consumed.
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
  // Draws into the surface's backing store through GetGUI(); true on success. The surface
  // calls it with its mutex held, clipped to the region being redrawn.
  virtual bool Draw() { return true; }
  // The control's OpenGL image for the surface to compose, or nullptr when it has none.
  // Called twice per frame with the GL context current: render false before the bitmap
  // layer is drawn, true after it.
  virtual LICE_GL_SysBitmap* GLDraw(bool render) {
    (void)render;
    return nullptr;
  }
  // Frees the control's GL objects, e.g. before its context goes away. GL context current.
  virtual void GLReset() {}
  // A file dropped on the control.
  virtual void OnDrop(const char* path) { (void)path; }
  // Value pushed by the effect (normalised), e.g. after a state restore; marks the control
  // dirty without pushing back. Any thread holding the effect's mutex.
  virtual void SetValueFromPlug(double value);
  // Value set by the user: stored, then pushed to the effect through SetDirty(true).
  virtual void SetValueFromUserInput(double value);
  // Text typed into the surface's text entry on the control's behalf.
  virtual void TextFromTextEntry(const char* text) { (void)text; }
  virtual void Hide(bool hide);
  // Grayed out, the control draws with kGrayedWeight of its blend weight.
  virtual void GrayOut(bool gray);
  virtual void SetIgnoreMouse(bool ignore) { ignoreMouse = ignore; }
  virtual bool IsHit(int x, int y) { return targetRect.Contains(x, y); }
  // Marks the control for redraw; with pushToPlug, clamps the value to [0, 1] and hands it to
  // the effect's SetParameterFromGUI.
  virtual void SetDirty(bool pushToPlug = true);
  virtual void SetClean() { dirty = false; }
  // Asked by the surface on every timer call and before drawing.
  virtual bool IsDirty() { return dirty; }
  // Every second timer call (80 ms at 25 frames per second); true when the control changed,
  // which marks it for redraw.
  virtual bool OnTimerTick() { return false; }
  virtual void SetAuxParamValueFromPlug(int auxParamIdx, double auxValue) {
    (void)auxParamIdx, (void)auxValue;
  }
  // For a surface that composes without OpenGL: draws the pixels GLDraw's image would hold at
  // the control's place in picture (the editor's size), which holds the editor as it was last
  // composed there. Unless force, a control whose image did not change since it last drew
  // there draws nothing. Returns the rectangle drawn, empty when none.
  virtual IRECT DrawInMemory(const LICE_WrapperBitmap& picture, bool force) {
    (void)picture, (void)force;
    return IRECT();
  }

  // ---- State.
  IPlugBase* GetPlug() const { return plug; }
  // The surface the control is attached to, or nullptr.
  IGraphics* GetGUI() const { return gui; }
  const IRECT& GetRECT() const { return rect; }
  const IRECT& GetTargetRECT() const { return targetRect; }
  // The area the last Draw painted, which may reach beyond the rectangle (text does): the
  // surface repaints it when the control changes.
  const IRECT& GetDrawRECT() const { return drawRect; }
  int ParamIdx() const { return paramIdx; }
  double GetValue() const { return value; }
  void SetDefaultValue(double v) { defaultValue = v; }
  double GetDefaultValue() const { return defaultValue; }
  bool IsHidden() const { return hidden; }
  bool IsGrayed() const { return grayed; }
  bool GetIgnoreMouse() const { return ignoreMouse; }
  const IChannelBlend& GetBlend() const { return blend; }
  // The blend to draw with: the control's, its weight reduced while grayed out.
  IChannelBlend GetDrawBlend() const;

  // Clock of every control; nullptr restores the steady clock. Tests hand in their own.
  static void SetClock(Clock clock);
  static double Now();

 protected:
  IPlugBase* plug;
  IRECT rect;
  IRECT targetRect;
  IRECT drawRect;
  int paramIdx;
  double value = 0.0;
  double defaultValue = -1.0;
  bool dirty = true;
  bool hidden = false;
  bool grayed = false;
  bool ignoreMouse = false;
  IChannelBlend blend;
  double lastClickTime = -1.0;

 private:
  friend class IGraphics;
  IGraphics* gui = nullptr;
};
