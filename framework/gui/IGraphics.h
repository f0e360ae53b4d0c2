// The editor surface: owns every attached control for the effect's whole life, whether or not
// a window shows it; routes parameter values from the effect to the bound controls; loads the
// bundle's bitmaps; draws the controls into its CPU backing store; runs the editor timer and
// resizes. User-interface thread unless an operation says otherwise. Its recursive mutex
// guards drawing, the timer and resizing, and is taken before the effect's, never after.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/WDL_Mutex.h"
#include "framework/gui/IControl.h"
#include "framework/vector/LICE_MemBitmap.h"

class IPlugBase;
class LICE_FTFont;

class IGraphics {
 public:
  static constexpr int kDefaultFPS = 25;
  // Folder of the image resources inside the resource folder.
  static constexpr const char* kImageDir = "resources/img/";
  static constexpr const char* kFontResource = "font.ttf";
  // The face an IText names "Tahoma": its regular and its bold file among the resources.
  static constexpr const char* kTahomaFace = "Tahoma";
  static constexpr const char* kTahomaResource = "tahoma.ttf";
  static constexpr const char* kTahomaBoldResource = "tahomabd.ttf";
  static constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  // Hears every size the surface takes, e.g. to tell the host's view container.
  using ViewSizeCallback = std::function<void(int width, int height)>;

  // frameRate 0 means the default of 25 frames per second.
  IGraphics(IPlugBase* owner, int w, int h, int frameRate = 0);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- Controls.
  // Appends a control (drawn later, hit first) and takes ownership, also when storing it fails
  // (the exception then finds it deleted).
  void AttachControl(IControl* control);
  // The same for a control that DetachControl gave back, except that ownership passes only on
  // success: when storing it fails, the caller still owns it.
  void AttachDetachedControl(IControl* control);
  // An opaque bitmap control at (0, 0) of the image's size, placed before every other one.
  void AttachBackground(int id, const char* fileName);
  // Removes a control without destroying it; the caller owns it again.
  void DetachControl(IControl* control);
  // Destroys every attached control.
  void DetachAndDeleteAllControls();
  int NControls() const { return static_cast<int>(controls.size()); }
  IControl* GetControl(int idx) const;

  // Updates the controls bound to paramIdx. Any thread holding the effect's mutex; while
  // another thread holds the surface's (drawing, a resize), the controls take the parameter's
  // value at the next CatchUp instead.
  void SetParameterFromPlug(int paramIdx, double value, bool normalized);
  // Every bound control takes its parameter's normalised value and default. Takes the
  // effect's mutex.
  void SyncControls();

  // ---- Mouse. User-interface thread; each event is handled under the surface's mutex. The
  // control an event goes to is the last attached one that is visible, takes the mouse and
  // contains the point.
  void OnMouseDown(int x, int y, int modifiers);
  void OnMouseUp(int x, int y, int modifiers);
  // True when the control consumed the double click.
  bool OnMouseDblClick(int x, int y, int modifiers);
  // With tracking on, the pointer's moves tell the control it enters OnMouseOver and the one
  // it leaves OnMouseOut. Off by default.
  void HandleMouseOver(bool canHandle);
  void OnMouseOver(int x, int y, int modifiers);
  // The pointer left the surface.
  void OnMouseOut();
  // Index of the control an event at (x, y) goes to, or -1.
  int GetMouseControlIdx(int x, int y) const;
  // Takes a detached control, e.g. one whose own handler is running, and destroys it once the
  // event being handled has returned (without an event, at the next timer call).
  void ReleaseAfterEvent(IControl* control);

  // ---- Resources. Any thread.
  // The bitmap of resource id: the PNG named by the last component of fileName in the
  // resource folder's kImageDir, read once per process and kept until it exits (later calls
  // with the same id get the same image, whatever their file name). Only its size is read
  // here; the pixels are decoded when first drawn. frames below 1 count as 1. A file whose
  // header cannot be read gives the empty record and one line on stderr.
  IBitmap LoadIBitmap(int id, const char* fileName, int frames = 1,
                      bool framesAreHorizontal = false);
  // The bitmap's pixels, decoded now if they were not yet; nullptr (and one line on stderr, the
  // first time) when the file cannot be decoded after all. Any thread.
  static const LICE_MemBitmap* DecodedPixels(const IBitmap& bitmap);
  // The folder holding "dummy.txt" (see framework/ResourceDir.h); empty when there is none.
  std::string GetResourceDir() const;
  // The path of a resource in that folder; empty when there is none.
  std::string GetResourcePath(const char* name) const;

  // ---- Drawing into the backing store. Takes the surface's mutex; clipped to the region
  // being redrawn while DrawDirtyControls runs.
  // Frame (counted from 1, limited to the bitmap's frames) into dest's top-left corner, at
  // most one frame's size; without a blend, composed by alpha.
  bool DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame = 1,
                  const IChannelBlend* blend = nullptr);
  // Advance width and line height of str in pixels, rounded up; false without a font.
  bool MeasureIText(const IText& text, const char* str, int* width, int* height);
  // The pixels DrawIText covers for these arguments.
  IRECT GetITextBox(const IText& text, const char* str, const IRECT& rect);
  // One line placed in rect by text.align, its top at rect.T, not clipped to rect; false
  // without a font. The face: for "Tahoma" the resource kTahomaResource, and for bold text
  // kTahomaBoldResource, drawn as it is rather than emboldened; for any other name, or when
  // those files cannot be read (said once), the resource kFontResource, else kFallbackFont.
  bool DrawIText(const IText& text, const char* str, const IRECT& rect);

  // Repaints the pending region and the areas of the dirty controls (the whole surface at the
  // first call and after a resize): clears it, draws every visible control that is dirty or
  // overlaps it in attach order, clipped to it, and cleans the controls. Returns the region
  // repainted (empty when nothing was).
  IRECT DrawDirtyControls();
  // Read by the composition after DrawDirtyControls, under the surface's mutex.
  const LICE_MemBitmap& GetBackingStore() const { return backingStore; }

  // ---- Timer, called every TimerPeriodMs() by whoever drives the editor.
  // Carries out a resize left waiting; every second call, each control's OnTimerTick (a true
  // result marks it dirty); then adds the dirty controls' areas to the pending region.
  void OnTimer();
  int TimerPeriodMs() const { return 1000 / fps; }
  // What the next DrawDirtyControls repaints at least; empty when nothing waits.
  IRECT GetPendingRegion() const;

  // ---- Size.
  // An effect operation. When the size differs: the effect's BeforeEditorResize, every
  // attached control destroyed, the backing store rebuilt at the new size, the view-size
  // callback, the effect's AfterEditorResize; all under the surface's mutex. A caller that
  // holds the effect's mutex (a state restore) never takes the surface's, which is always
  // taken first: its resize is carried out by the next OnTimer or composition, on the editor's
  // thread. Sides outside 1..LICE_MemBitmap::kMaxSide are ignored. Any thread.
  void ResizeEditor(int w, int h);
  // Carries out on the editor's thread what other threads left waiting: a resize that
  // ResizeEditor deferred, and parameter values that reached the surface while it was busy.
  // Under the surface's mutex; nothing happens when the caller holds the effect's mutex. Every
  // OnTimer and composition starts with it.
  void CatchUp();
  bool HasRequestedResize() const { return requestedSize.load() != 0; }
  void SetViewSizeCallback(ViewSizeCallback callback) { viewSizeCallback = std::move(callback); }

  // While set, animations show their first frame: a still picture of the editor is then the
  // same for the same state, whatever the clock. Under the surface's mutex.
  void SetAnimationsAtRest(bool atRest) { animationsAtRest = atRest; }
  bool AnimationsAtRest() const { return animationsAtRest; }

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
  void ApplyResize(int w, int h);
  void CatchUpLocked();
  void UpdateBoundControls(int paramIdx, double normalizedValue);
  // Destroys the controls given to ReleaseAfterEvent, unless an event is being handled.
  void ReleaseRetired();
  // Runs one mouse event under the surface's mutex, then releases what it retired.
  template <typename Handler>
  auto DispatchMouse(Handler handler);
  IRECT Whole() const { return IRECT(0, 0, width, height); }
  // The font an IText is drawn with, and the IText as that font draws it (a bold face's own
  // weight takes the place of an emboldened one).
  struct Face {
    const LICE_FTFont* font = nullptr;
    IText text;
  };
  Face FaceFor(const IText& text);
  const LICE_FTFont* Font();
  // The resource file name as a font, looked up once; nullptr when it cannot be read.
  const LICE_FTFont* ResourceFont(const char* name, const LICE_FTFont*& cached, bool& lookedUp);

  IPlugBase* plug;
  int width;
  int height;
  int fps;
  std::vector<std::unique_ptr<IControl>> controls;
  WDL_Mutex mutex;

  LICE_MemBitmap backingStore;
  IRECT clipRect;
  IRECT pendingRegion;
  bool drawnOnce = false;
  bool animationsAtRest = false;
  std::vector<char> dirtyScratch;
  unsigned timerCalls = 0;

  const LICE_FTFont* font = nullptr;
  bool fontLookedUp = false;
  const LICE_FTFont* tahoma = nullptr;
  bool tahomaLookedUp = false;
  const LICE_FTFont* tahomaBold = nullptr;
  bool tahomaBoldLookedUp = false;

  bool handleMouseOver = false;
  IControl* mouseOverControl = nullptr;
  int eventDepth = 0;
  std::vector<std::unique_ptr<IControl>> retired;

  ViewSizeCallback viewSizeCallback;
  // A resize waiting for the next timer call: width << 32 | height, 0 when none.
  std::atomic<uint64_t> requestedSize{0};
  // Parameters (bit i: index i) whose bound controls missed a value.
  std::atomic<uint64_t> pendingParams{0};
};
