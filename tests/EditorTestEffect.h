// Helpers of the editor tests that drive a whole effect: finding its controls by kind, clicking
// them through the surface, rendering audio blocks and reading the composed editor back.
// Test thread unless a helper says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "editor/IGUIResizeButtonControl2.h"
#include "effect/Duoscope.h"
#include "framework/gui/IGraphics.h"
#include "framework/gui/IGraphicsLinux.h"
#include "framework/plugin/AcfInterface.h"
#include "framework/plugin/IParam.h"
#include "tests/GLTestHelpers.h"

namespace editortest {

// The attached controls of kind T, in attach order.
template <typename T>
std::vector<T*> ControlsOf(IGraphics& surface) {
  std::vector<T*> found;
  for (int i = 0; i < surface.NControls(); ++i)
    if (auto* control = dynamic_cast<T*>(surface.GetControl(i))) found.push_back(control);
  return found;
}

inline std::vector<IControl*> AllControls(IGraphics& surface) {
  std::vector<IControl*> all;
  all.reserve(static_cast<size_t>(surface.NControls()));
  for (int i = 0; i < surface.NControls(); ++i) all.push_back(surface.GetControl(i));
  return all;
}

// A click at the middle of the control, as the window would deliver it. A size button is gone
// once its click has resized the editor: the point is taken first.
inline void Click(IGraphics& surface, const IControl& control, int modifiers = IMouseMod::kLeft) {
  const IRECT r = control.GetRECT();
  const int x = (r.L + r.R) / 2, y = (r.T + r.B) / 2;
  surface.OnMouseDown(x, y, modifiers);
  surface.OnMouseUp(x, y, modifiers);
}

// The size button of index 0 (small), 1 (medium) or 2 (big) now attached.
inline IGUIResizeButtonControl2* SizeButton(IGraphics& surface, int index) {
  for (IGUIResizeButtonControl2* button : ControlsOf<IGUIResizeButtonControl2>(surface))
    if (button->ParamIdx() == editor::kSizes[static_cast<size_t>(index)].paramIdx) return button;
  return nullptr;
}

// The values of the size parameters, smallest size first.
inline std::vector<double> SizeParams(effect::Duoscope& fx) {
  std::vector<double> values;
  values.reserve(editor::kSizes.size());
  for (const editor::EditorSize& size : editor::kSizes)
    values.push_back(fx.GetParam(size.paramIdx)->Value());
  return values;
}

// The index of the size whose parameter is 1 when exactly one is, otherwise -1.
inline int SelectedSize(effect::Duoscope& fx) {
  const std::vector<double> params = SizeParams(fx);
  int selected = -1, ones = 0;
  for (int i = 0; i < static_cast<int>(params.size()); ++i)
    if (params[static_cast<size_t>(i)] == 1.0) selected = i, ++ones;
  return ones == 1 ? selected : -1;
}

// Renders frames of the signals (stereo main, one-channel side-chain) from offset.
inline void RenderStereo(effect::Duoscope& fx, const std::vector<float>& left,
                         const std::vector<float>& right, const std::vector<float>& sc,
                         size_t offset, int frames, std::vector<float>& outL,
                         std::vector<float>& outR) {
  const float* in[2] = {left.data() + offset, right.data() + offset};
  float* out[2] = {outL.data(), outR.data()};
  const AcfRenderContext context =
      AcfMakeRenderContext(in, 2, sc.data() + offset, out, 2, frames, 1);
  fx.RenderAudio(context);
}

// A stereo render of no frames, playing: it analyses the blocks that renders which found the
// effect's mutex taken kept.
inline void FlushKeptBlocks(effect::Duoscope& fx) {
  const AcfRenderContext context = AcfMakeRenderContext(nullptr, 2, nullptr, nullptr, 2, 0, 1);
  fx.RenderAudio(context);
}

// The composed editor, read back as 0xAARRGGBB (row 0 at the top); empty without OpenGL.
inline gltest::Picture ComposedEditor(effect::Duoscope& fx) {
  // Composed as a window shows it, the logo at its clock's frame (the interface's still
  // picture, GetEditorPicture, rests it at its first).
  auto* surface = dynamic_cast<IGraphicsLinux*>(fx.GetGUI());
  if (surface == nullptr || !surface->ComposeOffscreen()) return {};
  const int w = surface->Width(), h = surface->Height();
  gltest::Picture picture{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  if (!surface->ReadComposed(picture.argb.data(), w * h)) return {};
  return picture;
}

}  // namespace editortest
