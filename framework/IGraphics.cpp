/*
 * Keeps the controls in a vector of owning pointers, where position is the index, and passes a
 * parameter's value to each control bound to it.
 */
#include "framework/IGraphics.h"

#include <algorithm>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"

IGraphics::IGraphics(IPlugBase* owner, int w, int h, int frameRate)
    : plug(owner), width(w), height(h), fps(frameRate > 0 ? frameRate : kDefaultFPS) {}

IGraphics::~IGraphics() = default;

void IGraphics::AttachControl(IControl* control) {
  if (control) controls.emplace_back(control);
}

void IGraphics::DetachControl(IControl* control) {
  auto it = std::find_if(controls.begin(), controls.end(),
                         [control](const auto& c) { return c.get() == control; });
  if (it == controls.end()) return;
  (void)it->release();
  // The slot is empty after the release, so erasing it destroys nothing; later controls move down
  // one index.
  controls.erase(it);
}

void IGraphics::DetachAndDeleteAllControls() {
  controls.clear();
}

IControl* IGraphics::GetControl(int idx) const {
  if (idx < 0 || idx >= NControls()) return nullptr;
  return controls[static_cast<size_t>(idx)].get();
}

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized) {
  if (!normalized && plug) {
    const IParam* param = plug->GetParam(paramIdx);
    // Converted once, before the loop, as controls hold normalised values; with no effect or
    // parameter the value goes on unchanged.
    if (param) value = param->GetNormalized(value);
  }
  for (const auto& control : controls)
    if (control->ParamIdx() == paramIdx) control->SetValueFromPlug(value);
}
