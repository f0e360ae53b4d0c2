/*
 * Makes the editor's controls and hands them to the surface in one step. The Make methods work out
 * a position from the surface, the bitmap or the caller's coordinates, and put the control in one
 * of three groups through Keep. The pointer they return does not own the control: the group does
 * until AttachAll, and the surface after that. AttachAll must therefore be called once the
 * controls are made, and before the helper goes out of scope. The corner numbers are read by each
 * method in its own way.
 */
#include "editor/GUIHelper9.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "editor/EditorLayout.h"
#include "editor/IBitmapControlAnim2.h"
#include "editor/IGUIResizeButtonControl2.h"
#include "editor/IHelpButtonControl.h"
#include "editor/IHoldButtonControl.h"
#include "editor/IResetButtonControl.h"
#include "editor/ISettingButtonControl.h"
#include "framework/gui/IBitmapControl.h"
#include "framework/gui/IGraphics.h"
#include "framework/gui/ITextControl.h"
#include "framework/plugin/IParam.h"
#include "framework/plugin/IPlugBase.h"
#include "graph/GraphControl10.h"

namespace {

constexpr const char* kTextFont = "Tahoma";
constexpr int kLogoFrames = 31;
constexpr double kLogoSpeed = 0.5;
// Setting, reset and hold keys are loaded with this frame count, so their images must all hold
// three frames.
constexpr int kKeyFrames = 3;

// The part of a path after its last "/", or the whole path.
std::string LastComponent(const char* path) {
  const std::string s = path ? path : "";
  const size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Stores a new control in its group and returns it; the group owns it until AttachAll.
template <typename Control>
Control* Keep(std::vector<std::unique_ptr<IControl>>& group, std::unique_ptr<Control> control) {
  // Read before the move, which leaves control empty.
  Control* raw = control.get();
  group.push_back(std::move(control));
  return raw;
}

}  // namespace

GUIHelper9::GUIHelper9() = default;

// Controls still in the groups were never attached (the editor's construction failed): they go
// with the helper. Attached ones belong to the surface.
GUIHelper9::~GUIHelper9() = default;

// Corner 1 is the bottom centre, 2 the bottom left, 3 the bottom right, and other values leave the
// text at the top left. On a 464 x 266 surface corner 1 gives x = 232 and y = 251.
ITextControl* GUIHelper9::MakeVersionText(IPlugBase* plug, IGraphics* surface, const char* version,
                                          int corner) {
  const std::string str = std::string("v") + (version ? version : "");
  const int w = surface->Width();
  const int h = surface->Height();
  IText text(12, versionColor, kTextFont, IText::kStyleNormal, IText::kAlignNear);
  int x = 0, y = 0;
  switch (corner) {
    case 1:
      text.align = IText::kAlignCenter;
      x = w / 2;
      y = h - 15;
      break;
    case 2:
      y = h - 15;
      break;
    case 3:
      // The text is not measured here; its width is estimated at 6 pixels a character. Six
      // characters on a 464 wide surface give x = 464 - 36 + 9 = 437.
      x = w - 6 * static_cast<int>(str.size()) + 9;
      y = h - 15;
      break;
    default:
      break;
  }
  return MakeText(plug, surface, text, str.c_str(), x, y);
}

ITextControl* GUIHelper9::MakeText(IPlugBase* plug, IGraphics* surface, const IText& text,
                                   const char* str, int x, int y) {
  (void)surface;
  // The rectangle is 12 wide around x and has no height, so x is its middle and not its left edge:
  // x = 232 spans 226 to 238.
  auto* control =
      Keep(textGroup, std::make_unique<ITextControl>(plug, IRECT(x - 6, y, x + 6, y), text, str));
  return control;
}

// Corner 0 is the top right and 1 the bottom right, one pixel above the edge; other values give
// the top left.
IControl* GUIHelper9::MakeAnimatedLogo(IPlugBase* plug, IGraphics* surface, int id,
                                       const char* file, int corner) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, kLogoFrames);
  int x = 0, y = 0;
  if (corner == 0) {
    x = surface->Width() - bitmap.W;
  } else if (corner == 1) {
    x = surface->Width() - bitmap.W;
    // Uses the height of one frame, since the bitmap was loaded with kLogoFrames frames and only
    // one of them takes up room on the surface.
    y = surface->Height() - 1 - bitmap.FrameHeight();
  }
  auto* control = Keep(imageGroup, std::make_unique<IBitmapControlAnim2>(plug, x, y, bitmap,
                                                                         kLogoSpeed, true, true));
  return control;
}

// Here corner 1 is the bottom left and 0 the top left, unlike the logo, which uses the same
// numbers for the right side. The image has a single frame, so its full height H can be used for
// the position.
IControl* GUIHelper9::MakeNameBitmap(IPlugBase* plug, IGraphics* surface, int id, const char* file,
                                     int corner) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, 1);
  int x = 0, y = 0;
  if (corner == 1) {
    x = 5;
    y = surface->Height() - 13 - bitmap.H;
  } else if (corner == 0) {
    x = 5;
    y = 6;
  }
  auto* control = Keep(imageGroup, std::make_unique<IBitmapControl>(plug, x, y, bitmap));
  control->SetIgnoreMouse(true);
  return control;
}

// Declares the graph's parameter before making the control bound to it. The parameter is an
// integer from 0 to 1 that ignores changes from the host. A null plug, or an index without a
// parameter, skips the declaration.
graph::GraphControl10* GUIHelper9::MakeGraph(IPlugBase* plug, IGraphics* surface, int paramIdx,
                                             const char* paramName, int id, const char* file,
                                             int frames, int x, int y, int numCurves,
                                             int numValues) {
  if (IParam* param = plug ? plug->GetParam(paramIdx) : nullptr) {
    param->InitInt(paramName, 0, 0, 1, "", "");
    param->SetIgnoreHostChanges(true);
  }
  // The bitmap only supplies the graph's width and height; the image itself is not passed to the
  // control.
  const IBitmap bitmap = surface->LoadIBitmap(id, file, frames);
  // Without its size image the graph keeps the smallest layout's size.
  const int w = bitmap.bitmap ? bitmap.W : kDefaultGraphWidth;
  const int h = bitmap.bitmap ? bitmap.H : kDefaultGraphHeight;
  const std::string font = editor::GraphFontPath();
  return Keep(activeGroup,
              std::make_unique<graph::GraphControl10>(plug, IRECT(x, y, x + w, y + h), paramIdx,
                                                      numCurves, numValues, font.c_str()));
}

// Keeps two controls, the button in activeGroup and its label in textGroup, but returns just the
// button. The label is made even for an empty text, then with no width.
IGUIResizeButtonControl2* GUIHelper9::MakeSizeButton(IPlugBase* plug, IGraphics* surface, int id,
                                                     const char* file, int frames, int x, int y,
                                                     int paramIdx, int targetWidth,
                                                     int targetHeight, const char* label) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, frames);
  auto* button = Keep(
      activeGroup, std::make_unique<IGUIResizeButtonControl2>(
                       plug, x, y, paramIdx, bitmap, IChannelBlend(IChannelBlend::kBlendNone, 1.0f),
                       targetWidth, targetHeight));
  // H covers all frames, so H / frames is the height of one, and the label is placed from one and
  // a half of them. With H = 60, 3 frames and y = 208 this is 30 + 208 + 3 = 241; MakeLabel then
  // applies the offset of -15, so the text spans 206 to 226. The max keeps a frame count of 0 from
  // dividing by zero.
  const int labelY = static_cast<int>(bitmap.H * 1.5 / std::max(1, frames) + y + 3);
  MakeLabel(plug, surface, bitmap, label, x + 3, -15.0, labelY, 0, 0);
  return button;
}

// The y given here plus offsetY is the bottom of the text, and the top lies one text size higher.
// x is the left edge of the bitmap that the text is aligned to.
ITextControl* GUIHelper9::MakeLabel(IPlugBase* plug, IGraphics* surface, const IBitmap& bitmap,
                                    const char* text, int x, double offsetY, int y, int align,
                                    int sizeClass) {
  IText style(20, labelColor, kTextFont, IText::kStyleBold, align);
  // The offset shrinks or grows in the same ratio as the text size: 24 / 20 = 1.2, 11 / 20 = 0.55
  // and 13 / 20 = 0.65. A new size class should keep that ratio, so that an offset of -15 becomes
  // -18 at size 24.
  switch (sizeClass) {
    case 3:
      style.size = 24;
      offsetY *= 1.2;
      break;
    case 2:
      style.size = 11;
      offsetY *= 0.55;
      break;
    case 1:
      style.size = 13;
      offsetY *= 0.65;
      break;
    default:
      break;
  }
  const char* str = text ? text : "";
  int tw = 0;
  // An empty text is not measured, and a failed measurement counts as width 0, so tw never holds a
  // half-written value.
  if (*str != '\0' && !surface->MeasureIText(style, str, &tw, nullptr)) tw = 0;
  int shift = 0;
  // Aligns the text within the bitmap's width. For W = 80 and a text 30 wide, align 2 shifts by 50
  // to end at the right edge, align 1 by 40 - 15 = 25 to centre it, and other values start at the
  // left edge.
  if (align == 2) shift = bitmap.W - tw;
  if (align == 1) shift = bitmap.W / 2 - tw / 2;
  const IRECT rect(x + shift, static_cast<int>(y + offsetY - style.size), x + shift + tw,
                   static_cast<int>(y + offsetY));
  auto* control = Keep(textGroup, std::make_unique<ITextControl>(plug, rect, style, str));
  control->SetIgnoreMouse(true);
  return control;
}

// Only corner 1 is placed, 44 pixels from the right edge and 4 from the bottom; other values leave
// the button at the top left.
IControl* GUIHelper9::MakeHelpButton(IPlugBase* plug, IGraphics* surface, int id, const char* file,
                                     const char* manualPath, int corner) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, 1);
  int x = 0, y = 0;
  if (corner == 1) {
    x = surface->Width() - 44 - bitmap.W;
    y = surface->Height() - 4 - bitmap.H;
  }
  // The folders in manualPath are dropped, so the manual must lie directly in the resource
  // directory.
  const std::string path = surface->GetResourceDir() + "/" + LastComponent(manualPath);
  return Keep(imageGroup, std::make_unique<IHelpButtonControl>(plug, x, y, bitmap, path));
}

// The caller gives texts in value order and hands over the vector, which is moved on into the
// control.
ISettingButtonControl* GUIHelper9::MakeSettingButton(IPlugBase* plug, IGraphics* surface, int id,
                                                     const char* file, int x, int y, int paramIdx,
                                                     std::vector<std::string> texts, int textSize,
                                                     bool toggle) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, kKeyFrames);
  const IText style(textSize, keyTextColor, kTextFont, IText::kStyleBold, IText::kAlignCenter);
  return Keep(activeGroup, std::make_unique<ISettingButtonControl>(
                               plug, x, y, paramIdx, bitmap, std::move(texts), style, toggle));
}

// The averaging parameter's index, its number of values and the index of the infinite mode come
// from the caller, so this method knows nothing of the analysis settings. A null text becomes an
// empty one.
IResetButtonControl* GUIHelper9::MakeResetButton(IPlugBase* plug, IGraphics* surface, int id,
                                                 const char* file, int x, int y, int paramIdx,
                                                 const char* text, int textSize, int numValues,
                                                 int activeIndex, std::function<void()> action) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, kKeyFrames);
  const IText style(textSize, keyTextColor, kTextFont, IText::kStyleBold, IText::kAlignCenter);
  return Keep(activeGroup, std::make_unique<IResetButtonControl>(plug, x, y, paramIdx, bitmap,
                                                                 text ? text : "", style, numValues,
                                                                 activeIndex, std::move(action)));
}

// Takes no parameter index: the state comes in through held when the button is built and is
// changed through toggle, so a rebuilt button needs the current state from its caller.
IHoldButtonControl* GUIHelper9::MakeHoldButton(IPlugBase* plug, IGraphics* surface, int id,
                                               const char* file, int x, int y, const char* text,
                                               int textSize, bool held,
                                               std::function<bool()> toggle) {
  const IBitmap bitmap = surface->LoadIBitmap(id, file, kKeyFrames);
  const IText style(textSize, keyTextColor, kTextFont, IText::kStyleBold, IText::kAlignCenter);
  return Keep(activeGroup,
              std::make_unique<IHoldButtonControl>(plug, x, y, bitmap, text ? text : "", style,
                                                   held, std::move(toggle)));
}

void GUIHelper9::AttachAll(IGraphics* surface) {
  // The order is fixed: images first, then the controls that act on parameters or the held curve,
  // then texts. Within a group the order of creation is kept.
  for (auto* group : {&imageGroup, &activeGroup, &textGroup}) {
    // The surface owns each control from its attach call on, also when the call fails.
    for (std::unique_ptr<IControl>& control : *group) surface->AttachControl(control.release());
    // Removes the pointers that release has emptied, so a second call attaches nothing twice. If
    // attaching throws midway, the controls not yet released stay in their groups and are freed
    // with the helper.
    group->clear();
  }
}
