/*
 * Owns an editor's controls, routes mouse events to the topmost one hit and draws them into a
 * backing store in memory. OnTimer gathers the areas of dirty controls and DrawDirtyControls
 * repaints them, clipped to their union. Parameter changes and resizes that arrive when a lock
 * cannot be waited for are left in atomics, and CatchUp or the timer carries them out. Where this
 * code nests the two mutexes, the surface's is taken before the effect's; keep that order. Bitmaps
 * come from a cache shared by the whole process.
 */
#include "framework/gui/IGraphics.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <numbers>
#include <set>

#include "framework/base/ResourceDir.h"
#include "framework/gui/IBitmapControl.h"
#include "framework/plugin/IParam.h"
#include "framework/plugin/IPlugBase.h"
#include "framework/vector/LICE_Blit.h"
#include "framework/vector/LICE_FTFont.h"
#include "framework/vector/LICE_PNG.h"

namespace {

// Resources by ID: read by their header when first loaded, decoded when first drawn (a
// constructor pays for none of the pixels, and an image only measured is never decoded).
// Never freed: controls of any effect instance may point at the pixels until the process exits.
struct CachedImage {
  std::string path;
  // Size from the file's header, known before decoding, so that controls can be laid out without
  // the pixels.
  int w = 0, h = 0;
  LICE_MemBitmap pixels;  // 0 x 0 until decoded
  // Set before the attempt, so a file that fails to decode is not read again at each redraw.
  bool decodeTried = false;
};

struct BitmapCache {
  std::mutex lock;
  std::map<int, std::unique_ptr<CachedImage>> images;
  // Finds the entry for the pixel pointer an IBitmap carries. The addresses hold because entries
  // sit behind unique_ptr and are not erased.
  std::map<const LICE_MemBitmap*, CachedImage*> byPixels;
  // Loads that failed, by ID and path (empty without a resource folder): the user is told
  // once, and the file is not read again.
  std::set<std::pair<int, std::string>> failed;
};

BitmapCache& Cache() {
  static auto* cache = new BitmapCache();
  return *cache;
}

// "img/knob.png" gives "knob.png"; a null path or one ending in a slash gives an empty name, which
// CachedBitmap reports as a failure.
std::string LastComponent(const char* path) {
  const std::string s = path ? path : "";
  const size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

const CachedImage* CachedBitmap(int id, const char* fileName) {
  BitmapCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  // The ID alone decides: once loaded, a later call with the same ID and another file name gets
  // the first image.
  if (auto it = cache.images.find(id); it != cache.images.end()) return it->second.get();

  const std::string dir = framework::ResourceDir();
  const std::string name = LastComponent(fileName);
  const std::string path = dir.empty() ? std::string() : dir + "/" + IGraphics::kImageDir + name;
  // Recorded as failed before trying, so one insert serves as both the test for an earlier failure
  // and the note for the exits below; success erases it again.
  if (!cache.failed.insert({id, path}).second) return nullptr;
  if (dir.empty()) {
    std::fprintf(stderr, "IGraphics: bitmap %d (%s) not loaded: no resource folder holding %s\n",
                 id, name.c_str(), framework::kResourceMarker);
    return nullptr;
  }
  auto image = std::make_unique<CachedImage>();
  image->path = path;
  std::string error;
  if (name.empty() || !LICE_ReadPNGSize(image->path.c_str(), &image->w, &image->h, &error)) {
    std::fprintf(stderr, "IGraphics: bitmap %d not loaded from %s: %s\n", id, image->path.c_str(),
                 name.empty() ? "no file name" : error.c_str());
    return nullptr;
  }
  cache.failed.erase({id, path});
  CachedImage* kept = cache.images.emplace(id, std::move(image)).first->second.get();
  cache.byPixels.emplace(&kept->pixels, kept);
  return kept;
}

// Pen position (x, baseline) that places text in rect by its alignment, top at rect.T, on
// whole pixels so that glyphs stay sharp.
void PenPosition(const IText& text, const LICE_FTFont::Metrics& m, const IRECT& rect, double* x,
                 double* baseline) {
  switch (text.align) {
    // For a rectangle from 10 to 110 and an advance of 41, 60 - 20.5 = 39.5 rounds to pen position
    // 40.
    case IText::kAlignCenter:
      *x = std::round(0.5 * (rect.L + rect.R) - 0.5 * m.advance);
      break;
    case IText::kAlignFar:
      *x = std::round(rect.R - m.advance);
      break;
    default:
      *x = rect.L;
      break;
  }
  *baseline = rect.T + std::round(m.ascent);
}

// Packs both sides into one word, width in the upper half, so that a single atomic exchange cannot
// mix the sides of two requests. Zero can stand for "no request" because ResizeEditor rejects
// sides below 1.
uint64_t PackSize(int w, int h) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(w)) << 32) | static_cast<uint32_t>(h);
}

}  // namespace

IGraphics::IGraphics(IPlugBase* owner, int w, int h, int frameRate)
    : plug(owner), width(w), height(h), fps(frameRate > 0 ? frameRate : kDefaultFPS) {
  backingStore.resize(w, h);
  clipRect = Whole();
}

IGraphics::~IGraphics() {
  DetachAndDeleteAllControls();
  retired.clear();
}

// The surface owns the control from the call on, also when storing it fails.
void IGraphics::AttachControl(IControl* control) {
  std::unique_ptr<IControl> owned(control);
  if (!owned) return;
  owned->gui = this;
  controls.push_back(std::move(owned));
}

void IGraphics::AttachDetachedControl(IControl* control) {
  if (!control) return;
  // The step that can throw comes before any change: if it fails, the caller still owns the
  // control. The emplace_back below then needs no reallocation.
  controls.reserve(controls.size() + 1);
  control->gui = this;
  controls.emplace_back(control);
}

void IGraphics::AttachBackground(int id, const char* fileName) {
  const IBitmap bitmap = LoadIBitmap(id, fileName, 1);
  auto control = std::make_unique<IBitmapControl>(plug, 0, 0, -1, bitmap,
                                                  IChannelBlend(IChannelBlend::kBlendClobber));
  control->gui = this;
  // First in the list means drawn first, beneath the others, and tried last in hit tests.
  controls.insert(controls.begin(), std::move(control));
}

// Hands ownership back to the caller: the control is released from the list, not deleted. A
// control that is not in the list is left alone.
void IGraphics::DetachControl(IControl* control) {
  auto it = std::find_if(controls.begin(), controls.end(),
                         [control](const auto& c) { return c.get() == control; });
  if (it == controls.end()) return;
  // Otherwise the next mouse move would call OnMouseOut on a control the surface no longer owns.
  if (mouseOverControl == control) mouseOverControl = nullptr;
  (*it)->gui = nullptr;
  (void)it->release();
  controls.erase(it);
}

void IGraphics::DetachAndDeleteAllControls() {
  // A destructor that looks at the surface finds it already without the controls.
  mouseOverControl = nullptr;
  auto doomed = std::move(controls);
  controls.clear();
  doomed.clear();
}

int IGraphics::GetMouseControlIdx(int x, int y) const {
  // Later controls are drawn over earlier ones, so searching from the end finds the topmost.
  for (int i = NControls() - 1; i >= 0; --i) {
    IControl* control = controls[static_cast<size_t>(i)].get();
    if (!control->IsHidden() && !control->GetIgnoreMouse() && control->IsHit(x, y)) return i;
  }
  return -1;
}

// Runs a mouse handler with the surface's mutex held and counts nesting, so that controls retired
// by a handler live until the outermost event ends. Leave is declared after the lock and therefore
// destroyed before it: the retired controls are deleted with the mutex still held, also when the
// handler throws.
template <typename Handler>
auto IGraphics::DispatchMouse(Handler handler) {
  WDL_MutexLock lock(&mutex);
  ++eventDepth;
  struct Leave {
    IGraphics* surface;
    ~Leave() {
      --surface->eventDepth;
      surface->ReleaseRetired();
    }
  } leave{this};
  return handler();
}

void IGraphics::OnMouseDown(int x, int y, int modifiers) {
  DispatchMouse([&] {
    // A miss yields index -1, for which GetControl returns null.
    if (IControl* control = GetControl(GetMouseControlIdx(x, y)))
      control->OnMouseDown(x, y, modifiers);
  });
}

void IGraphics::OnMouseUp(int x, int y, int modifiers) {
  DispatchMouse([&] {
    // The release goes to the control now under the pointer, which need not be the one that was
    // pressed.
    if (IControl* control = GetControl(GetMouseControlIdx(x, y)))
      control->OnMouseUp(x, y, modifiers);
  });
}

bool IGraphics::OnMouseDblClick(int x, int y, int modifiers) {
  return DispatchMouse([&] {
    IControl* control = GetControl(GetMouseControlIdx(x, y));
    return control != nullptr && control->OnMouseDblClick(x, y, modifiers);
  });
}

void IGraphics::HandleMouseOver(bool canHandle) {
  WDL_MutexLock lock(&mutex);
  handleMouseOver = canHandle;
  // Forgotten without an OnMouseOut call.
  if (!canHandle) mouseOverControl = nullptr;
}

void IGraphics::OnMouseOver(int x, int y, int modifiers) {
  DispatchMouse([&] {
    if (!handleMouseOver) return;
    IControl* control = GetControl(GetMouseControlIdx(x, y));
    // The old control is left before the new one is entered. Moves within one control send no
    // OnMouseOut; moving onto empty space does, with control null.
    if (control != mouseOverControl && mouseOverControl != nullptr) mouseOverControl->OnMouseOut();
    mouseOverControl = control;
    if (control != nullptr) control->OnMouseOver(x, y, modifiers);
  });
}

void IGraphics::OnMouseOut() {
  DispatchMouse([&] {
    if (mouseOverControl != nullptr) mouseOverControl->OnMouseOut();
    mouseOverControl = nullptr;
  });
}

// Lets a handler remove a control, even the one it is running in, without destroying the object
// under its own code. The surface takes ownership, so pass a control only once. Outside an event
// it stays parked until the next event or timer call.
void IGraphics::ReleaseAfterEvent(IControl* control) {
  if (control == nullptr) return;
  WDL_MutexLock lock(&mutex);
  DetachControl(control);
  retired.emplace_back(control);
}

void IGraphics::ReleaseRetired() {
  if (eventDepth == 0) retired.clear();
}

IControl* IGraphics::GetControl(int idx) const {
  if (idx < 0 || idx >= NControls()) return nullptr;
  return controls[static_cast<size_t>(idx)].get();
}

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized) {
  if (!normalized && plug) {
    const IParam* param = plug->GetParam(paramIdx);
    if (param) value = param->GetNormalized(value);
  }
  // Waiting for the surface's mutex with the effect's held could deadlock; the controls may be
  // being rebuilt or drawn meanwhile, so they are left alone and catch up later.
  if (!mutex.TryEnter()) {
    // Only the fact of the change is kept, one bit per parameter (3 sets bit value 8).
    // CatchUpLocked asks the effect for the value current by then, so several missed changes
    // collapse into one update.
    if (paramIdx >= 0 && paramIdx < 64) pendingParams.fetch_or(uint64_t{1} << paramIdx);
    return;
  }
  // Adopts the hold TryEnter already gained, so that it is released on every way out.
  std::lock_guard<WDL_Mutex> held(mutex, std::adopt_lock);
  UpdateBoundControls(paramIdx, value);
}

// Several controls may share a parameter, hence no stop at the first match. Call with the
// surface's mutex held, since it walks the control list.
void IGraphics::UpdateBoundControls(int paramIdx, double normalizedValue) {
  for (const auto& control : controls)
    if (control->ParamIdx() == paramIdx) control->SetValueFromPlug(normalizedValue);
}

void IGraphics::SyncControls() {
  if (!plug) return;
  // Held over the whole loop so that the controls get values from one consistent state of the
  // effect.
  WDL_MutexLock lock(&plug->GetMutex());
  for (const auto& control : controls) {
    const IParam* param = plug->GetParam(control->ParamIdx());
    if (!param) continue;
    control->SetDefaultValue(param->GetNormalized(param->GetDefault()));
    control->SetValueFromPlug(param->GetNormalized());
  }
}

IBitmap IGraphics::LoadIBitmap(int id, const char* fileName, int frames, bool framesAreHorizontal) {
  IBitmap record;
  const CachedImage* image = CachedBitmap(id, fileName);
  // The empty record has no pixel pointer, so DrawBitmap returns false for it.
  if (!image) return record;
  record.bitmap = &image->pixels;
  record.W = image->w;
  record.H = image->h;
  record.N = std::max(1, frames);
  record.framesAreHorizontal = framesAreHorizontal;
  return record;
}

// Returns the pixels to draw, decoding a cached image on first use. The cache's lock is held
// during decoding, so two editors cannot decode the same image at once.
const LICE_MemBitmap* IGraphics::DecodedPixels(const IBitmap& bitmap) {
  if (!bitmap.bitmap) return nullptr;
  BitmapCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  const auto it = cache.byPixels.find(bitmap.bitmap);
  if (it == cache.byPixels.end()) return bitmap.bitmap;  // pixels of the caller's own
  CachedImage& image = *it->second;
  if (!image.decodeTried) {
    image.decodeTried = true;
    std::string error;
    LICE_MemBitmap decoded;
    if (!LICE_LoadPNG(image.path.c_str(), &decoded, &error)) {
      std::fprintf(stderr, "IGraphics: %s not drawn: %s\n", image.path.c_str(), error.c_str());
    } else if (decoded.getWidth() != image.w || decoded.getHeight() != image.h) {
      // The frame sizes handed out came from the header read earlier; pixels of another size would
      // make the source offsets wrong.
      std::fprintf(stderr, "IGraphics: %s not drawn: it changed size since it was loaded\n",
                   image.path.c_str());
    } else {
      image.pixels = std::move(decoded);
    }
  }
  // After a failed decode the pixels are still 0 x 0, so the widths differ and null results. The
  // second test covers an image whose recorded width is itself 0.
  return image.pixels.getWidth() == image.w && image.w > 0 ? &image.pixels : nullptr;
}

std::string IGraphics::GetResourceDir() const {
  return framework::ResourceDir();
}

std::string IGraphics::GetResourcePath(const char* name) const {
  return framework::ResourcePath(name ? name : "");
}

bool IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame,
                           const IChannelBlend* blend) {
  if (!bitmap.bitmap || bitmap.N < 1) return false;
  WDL_MutexLock lock(&mutex);
  frame = std::clamp(frame, 1, bitmap.N);
  const int fw = bitmap.FrameWidth(), fh = bitmap.FrameHeight();
  // Frames count from 1: frame 3 of a vertical strip with frames 40 high starts at source row 80.
  const int srcX = bitmap.framesAreHorizontal ? (frame - 1) * fw : 0;
  const int srcY = bitmap.framesAreHorizontal ? 0 : (frame - 1) * fh;
  // Frames are not stretched: a larger rectangle is filled only at its top left, a smaller one
  // crops the frame.
  const IRECT target(dest.L, dest.T, dest.L + std::min(dest.W(), fw),
                     dest.T + std::min(dest.H(), fh));
  const IRECT visible = target.Intersect(clipRect);
  // Fully clipped counts as success, and returning before DecodedPixels leaves an image that is
  // not visible undecoded.
  if (!visible.HasArea()) return true;
  const LICE_MemBitmap* pixels = DecodedPixels(bitmap);
  if (!pixels) return false;
  const bool clobber = blend && blend->method == IChannelBlend::kBlendClobber;
  // The source moves with the clipping: if dest.T is 100, visible.T is 110 and the frame starts at
  // row 80, copying starts at source row 90.
  LICE_Blit(&backingStore, *pixels, visible.L, visible.T, srcX + visible.L - dest.L,
            srcY + visible.T - dest.T, visible.W(), visible.H(), blend ? blend->weight : 1.0f,
            clobber ? LICE_BLIT_MODE_COPY : LICE_BLIT_USE_ALPHA);
  return true;
}

// Looks a font up once per surface. The flag is separate from the pointer so that a null result is
// remembered too, sparing the disk on later calls.
const LICE_FTFont* IGraphics::ResourceFont(const char* name, const LICE_FTFont*& cached,
                                           bool& lookedUp) {
  if (lookedUp) return cached;
  lookedUp = true;
  std::error_code ec;
  const std::string resource = GetResourcePath(name);
  if (!resource.empty() && std::filesystem::is_regular_file(resource, ec))
    cached = LICE_FTFont::Get(resource);
  return cached;
}

const LICE_FTFont* IGraphics::Font() {
  if (fontLookedUp) return font;
  // ResourceFont sets fontLookedUp even when it finds nothing. The fallback's result, null
  // included, therefore lands in font for good, and the message below appears once per surface.
  if (ResourceFont(kFontResource, font, fontLookedUp) != nullptr) return font;
  font = LICE_FTFont::Get(kFallbackFont);
  if (!font)
    std::fprintf(stderr, "IGraphics: no font for text: neither %s nor %s can be read\n",
                 kFontResource, kFallbackFont);
  return font;
}

namespace {

// Says once per process that a face's file cannot be read, and what draws its text instead.
void TellMissingFace(const char* resource, const char* instead, std::atomic<bool>& told) {
  if (!told.exchange(true))
    std::fprintf(stderr, "IGraphics: the font %s is missing or unreadable; its text uses %s\n",
                 resource, instead);
}

std::atomic<bool> toldTahoma{false}, toldTahomaBold{false};

}  // namespace

// Picks the font and the style to draw with: a bold Tahoma request tries the bold file, then the
// regular one, then Font(). Measuring, boxing and drawing all go through here, so they agree on
// the metrics.
IGraphics::Face IGraphics::FaceFor(const IText& text) {
  Face face{nullptr, text};
  if (strcasecmp(text.font.c_str(), kTahomaFace) == 0) {
    if (text.style == IText::kStyleBold) {
      // Must be read before ResourceFont sets the flag; it keeps later calls from reaching the
      // message again.
      const bool first = !tahomaBoldLookedUp;
      if (ResourceFont(kTahomaBoldResource, tahomaBold, tahomaBoldLookedUp) != nullptr) {
        face.font = tahomaBold;
        // The file's glyphs are already bold; leaving the style bold would ask for emboldening on
        // top. On the way to the regular file the bold style is kept.
        face.text.style = IText::kStyleNormal;
        return face;
      }
      if (first) TellMissingFace(kTahomaBoldResource, kTahomaResource, toldTahomaBold);
    }
    const bool first = !tahomaLookedUp;
    face.font = ResourceFont(kTahomaResource, tahoma, tahomaLookedUp);
    if (face.font != nullptr) return face;
    if (first) TellMissingFace(kTahomaResource, kFontResource, toldTahoma);
  }
  face.font = Font();
  return face;
}

bool IGraphics::MeasureIText(const IText& text, const char* str, int* w, int* h) {
  WDL_MutexLock lock(&mutex);
  const Face face = FaceFor(text);
  if (!face.font) return false;
  const LICE_FTFont::Metrics m = face.font->Measure(face.text, str ? str : "");
  if (w) *w = static_cast<int>(std::ceil(m.advance));
  if (h) *h = static_cast<int>(std::ceil(m.ascent + m.descent));
  return true;
}

IRECT IGraphics::GetITextBox(const IText& text, const char* str, const IRECT& rect) {
  WDL_MutexLock lock(&mutex);
  const Face face = FaceFor(text);
  if (!face.font || !str || !*str) return IRECT();
  const LICE_FTFont::Metrics m = face.font->Measure(face.text, str);
  double x = 0.0, baseline = 0.0;
  PenPosition(face.text, m, rect, &x, &baseline);
  // Box around the pen, then turned like the text.
  const double l = std::min(0.0, m.inkLeft), r = std::max(m.advance, m.inkRight);
  const double t = std::min(-m.ascent, m.inkTop), b = std::max(m.descent, m.inkBottom);
  // Negated because y grows downwards: a positive orientation turns counterclockwise on screen. At
  // 90 degrees, a box from 0 to 100 across and -10 to 3 down becomes -10 to 3 across and -100 to 0
  // down, so the text runs upwards from the pen.
  const double angle = -text.orientation * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const double cx : {l, r}) {
    for (const double cy : {t, b}) {
      const double px = x + cx * c - cy * s, py = baseline + cx * s + cy * c;
      minX = std::min(minX, px), maxX = std::max(maxX, px);
      minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
  }
  // One pixel more on each side for anti-aliasing and synthesised bold.
  return IRECT(static_cast<int>(std::floor(minX)) - 1, static_cast<int>(std::floor(minY)) - 1,
               static_cast<int>(std::ceil(maxX)) + 1, static_cast<int>(std::ceil(maxY)) + 1);
}

bool IGraphics::DrawIText(const IText& text, const char* str, const IRECT& rect) {
  WDL_MutexLock lock(&mutex);
  const Face face = FaceFor(text);
  if (!face.font) return false;
  // Nothing to draw is a success; false means that no font could be found.
  if (!str || !*str) return true;
  const LICE_FTFont::Metrics m = face.font->Measure(face.text, str);
  double x = 0.0, baseline = 0.0;
  PenPosition(face.text, m, rect, &x, &baseline);
  face.font->Draw(&backingStore, face.text, str, x, baseline, clipRect);
  return true;
}

IRECT IGraphics::DrawDirtyControls() {
  WDL_MutexLock lock(&mutex);
  IRECT region = drawnOnce ? pendingRegion : Whole();
  pendingRegion = IRECT();
  // Notes who was dirty before any Draw runs. The second loop also checks this array's size, in
  // case the list has grown by then.
  dirtyScratch.assign(controls.size(), 0);
  for (size_t i = 0; i < controls.size(); ++i) {
    IControl& c = *controls[i];
    if (!c.IsDirty()) continue;
    dirtyScratch[i] = 1;
    // The draw rectangle still describes the previous painting here, so text that reached beyond
    // the control is erased as well. Hidden controls count too, which is how a control just hidden
    // disappears.
    region = region.Union(c.GetRECT()).Union(c.GetDrawRECT());
  }
  region = region.Intersect(Whole());

  if (region.HasArea()) {
    // The region is wiped, so clean controls touching it must be drawn again, in list order. The
    // clip keeps them from blending a second time over their pixels outside it.
    LICE_FillRect(&backingStore, region.L, region.T, region.W(), region.H(), 0);
    clipRect = region;
    for (size_t i = 0; i < controls.size() && i < dirtyScratch.size(); ++i) {
      IControl& c = *controls[i];
      if (c.IsHidden()) continue;
      if (dirtyScratch[i] || c.GetRECT().Intersects(region) || c.GetDrawRECT().Intersects(region))
        c.Draw();
    }
    clipRect = Whole();
  }
  for (const auto& control : controls) control->SetClean();
  drawnOnce = true;
  return region;
}

void IGraphics::OnTimer() {
  WDL_MutexLock lock(&mutex);
  // Deletes controls retired outside an event, for which no DispatchMouse exit followed.
  ReleaseRetired();
  CatchUpLocked();
  if (++timerCalls % 2 == 0)
    for (const auto& control : controls)
      if (control->OnTimerTick()) control->SetDirty(false);
  // Dirty flags stay set here; DrawDirtyControls clears them after painting.
  for (const auto& control : controls)
    if (control->IsDirty())
      pendingRegion = pendingRegion.Union(control->GetRECT()).Union(control->GetDrawRECT());
  pendingRegion = pendingRegion.Intersect(Whole());
}

IRECT IGraphics::GetPendingRegion() const {
  return drawnOnce ? pendingRegion : IRECT(0, 0, width, height);
}

void IGraphics::ResizeEditor(int w, int h) {
  if (w < 1 || h < 1 || w > LICE_MemBitmap::kMaxSide || h > LICE_MemBitmap::kMaxSide) return;
  // Taking the surface's mutex while holding the effect's could deadlock against a drawing
  // thread that holds the surface's and waits for the effect's.
  if (plug && plug->GetMutex().IsHeldByThisThread()) {
    // A later request overwrites an earlier one, so only the newest size is carried out.
    requestedSize.store(PackSize(w, h));
    return;
  }
  WDL_MutexLock lock(&mutex);
  // Drops an older postponed request, which would otherwise undo this size at the next catch-up.
  requestedSize.store(0);
  ApplyResize(w, h);
}

void IGraphics::CatchUp() {
  if (plug && plug->GetMutex().IsHeldByThisThread()) return;
  // Avoids taking the mutex when nothing is waiting.
  if (requestedSize.load() == 0 && pendingParams.load() == 0) return;
  WDL_MutexLock lock(&mutex);
  CatchUpLocked();
}

// Carries out postponed work; the caller holds the surface's mutex. Resizes come before parameters
// because a resize deletes the controls, and the values should reach those attached afterwards.
void IGraphics::CatchUpLocked() {
  if (plug && plug->GetMutex().IsHeldByThisThread()) return;
  const uint64_t size = requestedSize.exchange(0);
  if (size != 0) ApplyResize(static_cast<int>(size >> 32), static_cast<int>(size & 0xffffffffu));
  // The parameters hold the size: a click's resize that came after a restore's request but
  // before it was carried out must not leave the editor at the size the parameters left.
  int w = 0, h = 0;
  if (plug && plug->SelectedEditorSize(&w, &h) && (w != width || h != height)) ApplyResize(w, h);
  // Taken and cleared in one step before the values are read: a change arriving later sets its bit
  // again and is handled next time.
  const uint64_t params = pendingParams.exchange(0);
  if (params == 0 || !plug) return;
  WDL_MutexLock effect(&plug->GetMutex());
  for (int i = 0; i < 64; ++i) {
    if (!(params & (uint64_t{1} << i))) continue;
    if (const IParam* param = plug->GetParam(i)) UpdateBoundControls(i, param->GetNormalized());
  }
}

// Rebuilds the editor at a new size, with the surface's mutex held by the caller. The effect is
// told first, while the old controls still exist, and again once the surface is empty and resized.
// An unchanged size returns early and keeps the controls.
void IGraphics::ApplyResize(int w, int h) {
  if (w == width && h == height) return;
  if (plug) plug->BeforeEditorResize();
  DetachAndDeleteAllControls();
  SetSize(w, h);
  backingStore.resize(w, h);
  clipRect = Whole();
  pendingRegion = IRECT();
  // The old region was in the old size's coordinates; clearing this flag makes the next drawing
  // cover the whole surface.
  drawnOnce = false;
  if (viewSizeCallback) viewSizeCallback(w, h);
  if (plug) plug->AfterEditorResize();
}
