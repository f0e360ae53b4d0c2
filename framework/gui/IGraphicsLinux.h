// The editor surface of this platform: the IGraphics that the effect creates on Linux. It
// composes the editor in OpenGL on an offscreen Mesa context of its own (made on first use):
// the backing store with the controls' bitmap drawing, then each control's GL image over its
// rectangle; pictures are read back from it. A window composes the same pixels in memory,
// without OpenGL, and only where they changed. User-interface thread (or any one thread at a
// time), like IGraphics.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/gui/IGraphics.h"
#include "framework/vector/LICE_MemBitmap.h"

class GLOffscreenContext;
class LICE_GL_SysBitmap;

class IGraphicsLinux : public IGraphics {
 public:
  // frameRate 0 means the default of 25 frames per second.
  IGraphicsLinux(IPlugBase* owner, int w, int h, int frameRate = 0);
  ~IGraphicsLinux() override;

  // Composes the editor as it stands: dirty controls drawn into the backing store, the store
  // uploaded, every visible control's GL image drawn over its rectangle (rendering first when
  // it changed). Under the surface's mutex; controls take the effect's only briefly. False when
  // no OpenGL can be had here (said once on stderr); the effect goes on without an editor.
  bool ComposeOffscreen();
  // The last composition: width x height pixels, row 0 at the top, in the process's upload
  // byte order (0xAARRGGBB, as the effect sets it).
  // Fails when no composition exists or capacity is short of Width() x Height().
  bool ReadComposed(uint32_t* pixels, int capacity);
  // Frees every GL object of the surface and its controls, and the context.
  void DiscardGL();

  // Where a composition in memory changed the picture: a few rectangles, in the editor's
  // pixels; one within another is left out, and more are united into the last.
  struct Changes {
    static constexpr int kMax = 4;
    IRECT rects[kMax];
    int count = 0;
    void Add(const IRECT& r);
  };
  // Composes the editor in memory, without OpenGL, into picture (the editor's size), which
  // holds what the last composition in memory left there unless whole: the pixels
  // ComposeOffscreen and ReadComposed give, each control's image drawn where its GL image would
  // lie (DrawInMemory). Draws only what changed since then, or everything when whole, and says
  // where. Nothing is drawn into a picture of another size. Under the surface's mutex.
  Changes ComposeInMemory(const LICE_WrapperBitmap& picture, bool whole);

 private:
  bool MakeContextCurrent();
  // The controls' repainting, for both compositions: each keeps the area it has yet to take.
  void DrawControls();

  std::unique_ptr<GLOffscreenContext> gl;
  bool glUnavailable = false;
  std::unique_ptr<LICE_GL_SysBitmap> backing;  // the backing store, uploaded
  bool backingCurrent = false;                 // backing holds the store as it is
  // Scratch of one composition.
  std::vector<std::pair<IControl*, LICE_GL_SysBitmap*>> images;
  std::unique_ptr<LICE_GL_SysBitmap> view;  // the composed editor
  IRECT glPending;                          // repainted, not yet uploaded

  IRECT memoryPending;  // repainted, not yet composed in memory
};
