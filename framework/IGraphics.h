// The editor surface: owns every attached control for the effect's whole life, whether or not
// a window shows it, and routes parameter values from the effect to the bound controls.
// User-interface thread; its own recursive mutex guards drawing and resizing.
#pragma once

#include <memory>
#include <vector>

#include "framework/IControl.h"
#include "framework/WDL_Mutex.h"

class IPlugBase;

class IGraphics {
 public:
  static constexpr int kDefaultFPS = 25;

  // frameRate 0 means the default of 25 frames per second.
  IGraphics(IPlugBase* owner, int w, int h, int frameRate = 0);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // Appends a control (drawn later, hit first) and takes ownership.
  void AttachControl(IControl* control);
  // Removes a control without destroying it; the caller owns it again.
  void DetachControl(IControl* control);
  // Destroys every attached control.
  void DetachAndDeleteAllControls();
  int NControls() const { return static_cast<int>(controls.size()); }
  IControl* GetControl(int idx) const;

  // Updates the controls bound to paramIdx. Any thread holding the effect's mutex.
  void SetParameterFromPlug(int paramIdx, double value, bool normalized);

  int Width() const { return width; }
  int Height() const { return height; }
  int FPS() const { return fps; }
  IPlugBase* GetPlug() const { return plug; }
  WDL_Mutex& GetMutex() { return mutex; }

 protected:
  void SetSize(int w, int h) {
    width = w;
    height = h;
  }

 private:
  IPlugBase* plug;
  int width;
  int height;
  int fps;
  std::vector<std::unique_ptr<IControl>> controls;
  WDL_Mutex mutex;
};
