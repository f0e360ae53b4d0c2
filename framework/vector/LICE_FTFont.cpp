/*
 * Keeps one font object per path string in a process-wide map, and measures and draws text with it
 * through Cairo. Lookup and opening happen under one lock; a font's faces do not change
 * afterwards, so measuring and drawing take no lock here. Both use the same face choice and font
 * options, which keeps metrics in step with drawing, but only drawing applies the orientation.
 */
#include "framework/vector/LICE_FTFont.h"

#include <cairo-ft.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include "framework/vector/FontFace.h"

namespace {

// The cache's lock: each font is opened once, on first use, with its three styles.
std::mutex& FontLock() {
  static std::mutex lock;
  return lock;
}

// The fonts stay until the process exits: Cairo's caches may hold their faces that long.
std::map<std::string, std::unique_ptr<LICE_FTFont>>& FontCache() {
  // Used only with FontLock held. The map is never deleted, so no static destructor runs on it at
  // exit.
  static auto* cache = new std::map<std::string, std::unique_ptr<LICE_FTFont>>();
  return *cache;
}

// The caller destroys the result; Cairo copies the options, so both callers do that right after
// handing them over.
cairo_font_options_t* Options(const IText& text) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, text.quality == IText::kQualityNonAntiAliased
                                                ? CAIRO_ANTIALIAS_NONE
                                                : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  return options;
}

}  // namespace

const LICE_FTFont* LICE_FTFont::Get(const std::string& path) {
  // Held while the file is opened too, so two threads asking first for the same path cannot open
  // it twice.
  std::lock_guard<std::mutex> lock(FontLock());
  auto& cache = FontCache();
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::unique_ptr<LICE_FTFont> font(new LICE_FTFont(path));
    // A failed font is stored as a null entry, which later lookups find like any other.
    if (!font->Open()) font.reset();
    it = cache.emplace(path, std::move(font)).first;
  }
  // Stays valid after the lock is released, because entries are never erased or replaced.
  return it->second.get();
}

bool LICE_FTFont::Open() {
  faces[IText::kStyleNormal] = OpenFontFace(path.c_str()).face;
  if (!faces[IText::kStyleNormal]) return false;
  // Only the regular face decides success; Face() falls back to it when a synthesised one is
  // missing.
  faces[IText::kStyleBold] = OpenFontFace(path.c_str(), CAIRO_FT_SYNTHESIZE_BOLD).face;
  faces[IText::kStyleItalic] = OpenFontFace(path.c_str(), CAIRO_FT_SYNTHESIZE_OBLIQUE).face;
  return true;
}

cairo_font_face_t* LICE_FTFont::Face(int style) const {
  if (style >= 0 && style < 3 && faces[style]) return faces[style];
  return faces[IText::kStyleNormal];
}

LICE_FTFont::Metrics LICE_FTFont::Measure(const IText& text, const char* str) const {
  Metrics m;
  if (!str || text.size <= 0) return m;
  cairo_matrix_t fontMatrix, ctm;
  cairo_matrix_init_scale(&fontMatrix, text.size, text.size);
  // With an identity matrix one unit is one pixel, so the extents need no conversion.
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = Options(text);
  cairo_scaled_font_t* scaled =
      cairo_scaled_font_create(Face(text.style), &fontMatrix, &ctm, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(scaled, &fe);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(scaled, str, &te);
    m.advance = te.x_advance;
    m.ascent = fe.ascent;
    m.descent = fe.descent;
    // Bearings run from the pen to the ink's top left corner, y down: a y_bearing of -9 with
    // height 11 gives inkTop -9 and inkBottom 2.
    m.inkLeft = te.x_bearing;
    m.inkTop = te.y_bearing;
    m.inkRight = te.x_bearing + te.width;
    m.inkBottom = te.y_bearing + te.height;
  }
  cairo_scaled_font_destroy(scaled);
  return m;
}

void LICE_FTFont::Draw(LICE_MemBitmap* dest, const IText& text, const char* str, double x,
                       double baseline, const IRECT& clip) const {
  if (!dest || dest->IsEmpty() || !str || !*str || text.size <= 0 || !clip.HasArea()) return;
  // Cairo will draw straight into the bitmap's memory, so the row lengths must agree: a width of
  // 100 needs 400 bytes.
  if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, dest->getWidth()) != dest->Stride())
    return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(dest->getBits()), CAIRO_FORMAT_ARGB32, dest->getWidth(),
      dest->getHeight(), dest->Stride());
  cairo_t* cr = cairo_create(surface);
  // Clipped before the translation and rotation below, so that clip is read in bitmap pixels and
  // does not turn with the text.
  cairo_rectangle(cr, clip.L, clip.T, clip.W(), clip.H());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, text.color.R / 255.0, text.color.G / 255.0, text.color.B / 255.0,
                        text.color.A / 255.0);
  cairo_set_font_face(cr, Face(text.style));
  cairo_set_font_size(cr, text.size);
  cairo_font_options_t* options = Options(text);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_translate(cr, x, baseline);
  // Positive Cairo angles turn clockwise when y points down, hence the minus: 90 makes the text
  // run upwards. Translating first makes the pen position the centre of the turn.
  if (text.orientation != 0) cairo_rotate(cr, -text.orientation * std::numbers::pi / 180.0);
  cairo_move_to(cr, 0.0, 0.0);
  cairo_show_text(cr, str);
  cairo_destroy(cr);
  // Completes pending drawing in the bitmap's memory, which the surface borrows and does not free.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}
