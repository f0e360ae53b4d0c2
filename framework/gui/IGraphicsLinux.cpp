#include "framework/gui/IGraphicsLinux.h"

#include <cstdio>
#include <cstring>

#include "framework/gl/GLCompose.h"
#include "framework/gl/GLOffscreenContext.h"
#include "framework/gl/LICE_GL_SysBitmap.h"
#include "framework/vector/LICE_MemBitmap.h"

IGraphicsLinux::IGraphicsLinux(IPlugBase* owner, int w, int h, int frameRate)
    : IGraphics(owner, w, h, frameRate) {}

// The controls' GL objects must go while their context is current, before IGraphics destroys
// the controls.
IGraphicsLinux::~IGraphicsLinux() {
  DiscardGL();
}

bool IGraphicsLinux::MakeContextCurrent() {
  if (glUnavailable) return false;
  if (!gl) {
    gl = GLOffscreenContext::Create();
    if (!gl || !gl->MakeCurrent() || !InitGlew()) {
      glUnavailable = true;
      gl.reset();
      std::fprintf(stderr, "duoscope: no offscreen OpenGL here; the editor is not drawn\n");
      return false;
    }
    return true;
  }
  return gl->MakeCurrent();
}

bool IGraphicsLinux::ComposeOffscreen() {
  WDL_MutexLock lock(&GetMutex());
  CatchUp();
  if (!MakeContextCurrent()) return false;
  DrawControls();
  const IRECT repainted = glPending;
  glPending = IRECT();
  const LICE_MemBitmap& store = GetBackingStore();
  const int w = store.getWidth();
  const int h = store.getHeight();
  if (!backing) backing = std::make_unique<LICE_GL_SysBitmap>(0, 0);
  if (!view) view = std::make_unique<LICE_GL_SysBitmap>(0, 0);
  // The uploaded store stays valid until the controls repaint part of it: then only the rows
  // repainted go up again.
  bool upload = !backingCurrent;
  if (backing->getWidth() != w || backing->getHeight() != h) {
    backing->resize(w, h);
    upload = true;
  }
  if (view->getWidth() != w || view->getHeight() != h) view->resize(w, h);
  bool ok = backing->IsComplete() && view->IsComplete();
  if (ok) {
    // The backing store is 0xAARRGGBB: the byte order the effect sets for every upload.
    if (upload) {
      backing->Upload(store.getBits(), store.Stride());
    } else if (repainted.HasArea()) {
      backing->UploadRows(store.getBits(), store.Stride(), repainted.T, repainted.H());
    }
    backingCurrent = true;
    // Each control's GL image first (rendered where something changed); blending is off when
    // they are drawn, so an image replaces what lies under it.
    images.clear();
    for (int i = 0; i < NControls(); ++i) {
      IControl* control = GetControl(i);
      if (control == nullptr || control->IsHidden()) continue;
      if (LICE_GL_SysBitmap* image = control->GLDraw(true)) images.push_back({control, image});
    }
    // Where no control has drawn, the editor is black.
    view->Clear(0, 0, 0, 255);
    DrawTextureRect(backing->GetTexture(), w, h, 0, 0, w, h, true);
    for (const auto& [control, image] : images) {
      const IRECT& r = control->GetRECT();
      DrawTextureRect(image->GetTexture(), image->getWidth(), image->getHeight(), r.L, r.T,
                      image->getWidth(), image->getHeight(), false);
    }
    glFinish();
  }
  gl->ReleaseCurrent();
  return ok;
}

void IGraphicsLinux::DrawControls() {
  const IRECT repainted = DrawDirtyControls();
  glPending = glPending.Union(repainted);
  memoryPending = memoryPending.Union(repainted);
}

void IGraphicsLinux::Changes::Add(const IRECT& r) {
  if (!r.HasArea()) return;
  for (int i = 0; i < count; ++i)
    if (rects[i].Intersect(r) == r) return;
  if (count < kMax) {
    rects[count++] = r;
  } else {
    rects[kMax - 1] = rects[kMax - 1].Union(r);
  }
}

IGraphicsLinux::Changes IGraphicsLinux::ComposeInMemory(const LICE_WrapperBitmap& picture,
                                                        bool whole) {
  WDL_MutexLock lock(&GetMutex());
  CatchUp();
  DrawControls();
  Changes changes;
  const LICE_MemBitmap& store = GetBackingStore();
  const IRECT editor(0, 0, store.getWidth(), store.getHeight());
  const IRECT region = whole ? editor : memoryPending.Intersect(editor);
  memoryPending = IRECT();
  if (picture.bits == nullptr || picture.width != editor.W() || picture.height != editor.H())
    return changes;
  // The backing store composed over the black ground of the GL view: every alpha 255.
  for (int row = region.T; row < region.B; ++row) {
    const LICE_pixel* from = store.getBits() + static_cast<ptrdiff_t>(row) * store.getRowSpan();
    LICE_pixel* to = picture.Row(row);
    for (int i = region.L; i < region.R; ++i) to[i] = from[i] | 0xff000000u;
  }
  changes.Add(region);
  // Then each control's image at its place, where it changed or was painted over.
  for (int i = 0; i < NControls(); ++i) {
    IControl* control = GetControl(i);
    if (control == nullptr || control->IsHidden()) continue;
    changes.Add(control->DrawInMemory(picture, region.Intersects(control->GetRECT())));
  }
  return changes;
}

bool IGraphicsLinux::ReadComposed(uint32_t* pixels, int capacity) {
  WDL_MutexLock lock(&GetMutex());
  if (!view || !gl) return false;
  if (pixels == nullptr || capacity < view->getWidth() * view->getHeight()) return false;
  if (!gl->MakeCurrent()) return false;
  view->ReadBack(pixels);
  gl->ReleaseCurrent();
  return true;
}

void IGraphicsLinux::DiscardGL() {
  WDL_MutexLock lock(&GetMutex());
  if (!gl) return;
  if (gl->MakeCurrent()) {
    for (int i = 0; i < NControls(); ++i)
      if (IControl* control = GetControl(i)) control->GLReset();
    backing.reset();
    view.reset();
    backingCurrent = false;
    gl->ReleaseCurrent();
  }
  gl.reset();
}
