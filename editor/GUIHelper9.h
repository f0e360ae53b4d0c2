// Builds the editor's controls in one style: places them by corner codes relative to the
// surface's size, collects them in three groups and attaches the groups in a fixed order
// (images, then active controls, then texts). One short-lived instance per build; once
// attached, the controls belong to the surface. User-interface thread, or the effect's
// constructor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/IGraphicsStructs.h"

class IControl;
class ITextControl;
class IGraphics;
class IPlugBase;
class IGUIResizeButtonControl2;
class IHoldButtonControl;
class IResetButtonControl;
class ISettingButtonControl;
namespace graph {
class GraphControl10;
}

class GUIHelper9 {
 public:
  // Base size of a graph whose size image cannot be read.
  static constexpr int kDefaultGraphWidth = 464;
  static constexpr int kDefaultGraphHeight = 200;

  GUIHelper9();
  virtual ~GUIHelper9();
  GUIHelper9(const GUIHelper9&) = delete;
  GUIHelper9& operator=(const GUIHelper9&) = delete;

  // "v" + version in 12-pixel text: corner 1 centred at the bottom, 2 bottom left, 3 bottom
  // right; its top 15 pixels above the bottom edge.
  ITextControl* MakeVersionText(IPlugBase* plug, IGraphics* surface, const char* version,
                                int corner);
  // One line of text centred on x (or starting there), its top at y.
  ITextControl* MakeText(IPlugBase* plug, IGraphics* surface, const IText& text, const char* str,
                         int x, int y);
  // The 31-frame logo strip, corner 0 top right, 1 bottom right.
  IControl* MakeAnimatedLogo(IPlugBase* plug, IGraphics* surface, int id, const char* file,
                             int corner);
  // A one-frame image, corner 0 top left, 1 bottom left.
  IControl* MakeNameBitmap(IPlugBase* plug, IGraphics* surface, int id, const char* file,
                           int corner);
  // Declares the graph's parameter and makes the graph at (x, y), sized by the image (its pixels
  // are not used), with the bundle's font.
  graph::GraphControl10* MakeGraph(IPlugBase* plug, IGraphics* surface, int paramIdx,
                                   const char* paramName, int id, const char* file, int frames,
                                   int x, int y, int numCurves, int numValues);
  // A size button of frames images at (x, y) with its label under it.
  IGUIResizeButtonControl2* MakeSizeButton(IPlugBase* plug, IGraphics* surface, int id,
                                           const char* file, int frames, int x, int y, int paramIdx,
                                           int targetWidth, int targetHeight, const char* label);
  // A bold label placed against the bitmap's width by alignment (0 left, 1 centred, 2 right);
  // sizeClass picks its size (3: 24, 2: 11, 1: 13, other: 20) and scales the offset.
  ITextControl* MakeLabel(IPlugBase* plug, IGraphics* surface, const IBitmap& bitmap,
                          const char* text, int x, double offsetY, int y, int align, int sizeClass);
  // The help button, corner 1 bottom right (left of the logo), opening the file named by the
  // manual path's last component in the resource folder.
  IControl* MakeHelpButton(IPlugBase* plug, IGraphics* surface, int id, const char* file,
                           const char* manualPath, int corner);

  // A key of three frames at (x, y) bound to a setting's parameter, showing texts[value] in
  // bold text of textSize pixels; a toggle lights while on.
  ISettingButtonControl* MakeSettingButton(IPlugBase* plug, IGraphics* surface, int id,
                                           const char* file, int x, int y, int paramIdx,
                                           std::vector<std::string> texts, int textSize,
                                           bool toggle);
  // A key of three frames at (x, y) following the parameter paramIdx (numValues values), active
  // at activeIndex, calling action when clicked then.
  IResetButtonControl* MakeResetButton(IPlugBase* plug, IGraphics* surface, int id,
                                       const char* file, int x, int y, int paramIdx,
                                       const char* text, int textSize, int numValues,
                                       int activeIndex, std::function<void()> action);
  // A key of three frames at (x, y) bound to no parameter, lit while held, calling toggle when
  // clicked and showing what it returns.
  IHoldButtonControl* MakeHoldButton(IPlugBase* plug, IGraphics* surface, int id, const char* file,
                                     int x, int y, const char* text, int textSize, bool held,
                                     std::function<bool()> toggle);

  // Attaches the image group, then the active group, then the text group, each in creation
  // order, and forgets them.
  void AttachAll(IGraphics* surface);

 private:
  IColor labelColor{255, 110, 110, 110};
  IColor versionColor{255, 110, 110, 110};
  // The settings' keys are darker than the background: their text is a lighter grey.
  IColor keyTextColor{255, 170, 170, 170};
  std::vector<std::unique_ptr<IControl>> imageGroup;
  std::vector<std::unique_ptr<IControl>> activeGroup;
  std::vector<std::unique_ptr<IControl>> textGroup;
};
