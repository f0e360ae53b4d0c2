#include "framework/vector/NanoVG.h"

#include <GL/glew.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/gl/GLPixelTransfer.h"
#include "framework/vector/FontFace.h"

namespace {

constexpr int kMaxStates = 32;
constexpr size_t kMaxScaledFonts = 16;

struct State {
  float strokeWidth = 1.0f;
  NVGcolor strokeColor{0.0f, 0.0f, 0.0f, 1.0f};
  NVGcolor fillColor{1.0f, 1.0f, 1.0f, 1.0f};
  float miterLimit = 10.0f;
  float fontSize = 16.0f;
  int fontId = 0;  // the first font loaded, until a face is named
  float fontBlur = 0.0f;
  int textAlign = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
  int colorMap = 0;  // the map fills look their colour up in; 0: none
};

struct Point {
  double x, y;
};

struct SubPath {
  size_t first, count;
  bool closed;
};

struct Font {
  std::string name;
  cairo_font_face_t* face;
  // Ascender and descender (negative) as fractions of the font size: ascender - descender = 1.
  double ascender;
  double descender;
};

struct ScaledFont {
  int fontId;
  float size;
  double scaleX, scaleY;
  cairo_scaled_font_t* font;
};

// A colour channel as cairo premultiplies it for its 8-bit surfaces.
uint32_t Premultiplied(double channel, double alpha) {
  const double v = std::clamp(channel, 0.0, 1.0) * std::clamp(alpha, 0.0, 1.0);
  // v is never negative, so adding a half before truncating rounds to nearest, as cairo does.
  return static_cast<uint32_t>(v * 65535.0 + 0.5) >> 8;  // NOLINT(bugprone-incorrect-roundings)
}

// A premultiplied ARGB32 colour over one pixel, two channels per multiply, with pixman's rounding;
// inverse is 255 minus the colour's alpha.
inline uint32_t Over(uint32_t pixel, uint32_t colour, uint32_t inverse) {
  uint32_t rb = (pixel & 0x00ff00ffu) * inverse + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((pixel >> 8) & 0x00ff00ffu) * inverse + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return (rb | ag) + colour;
}

}  // namespace

struct NVGcontext {
  int flags = 0;
  std::vector<Font> fonts;
  std::vector<ScaledFont> scaledFonts;
  std::vector<State> states{State{}};
  std::vector<std::vector<NVGcolor>> colorMaps;  // map handle h at h - 1; deleted ones empty
  cairo_font_options_t* fontOptions = nullptr;

  // The current path, in frame units.
  std::vector<Point> points;
  std::vector<SubPath> subPaths;

  // What the frame draws on: the context's own surface, or a surface over the memory target.
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int surfaceW = 0, surfaceH = 0;  // the frame's pixels
  cairo_surface_t* ownSurface = nullptr;
  cairo_t* ownCr = nullptr;
  int ownW = 0, ownH = 0;
  cairo_surface_t* memorySurface = nullptr;
  cairo_t* memoryCr = nullptr;
  bool inFrame = false;
  // The frame chooses its surface at its first drawing, when it knows whether it lays its own
  // opaque ground: such a frame into memory draws there directly.
  bool started = false;
  bool opaqueFrame = false;  // the frame replaces the viewport's content
  GLint viewport[4] = {0, 0, 0, 0};
  // The memory that frames are drawn into instead of the GL framebuffer, when set.
  uint32_t* memory = nullptr;
  int memoryW = 0, memoryH = 0, memoryStride = 0;
  double scaleX = 1.0, scaleY = 1.0;  // frame units to pixels
  std::string text;

  State& Top() { return states.back(); }

  // The own surface at the frame's size, kept from frame to frame; a context that cairo has put
  // into an error state is made again.
  bool EnsureOwnSurface() {
    if (ownSurface != nullptr && ownW == surfaceW && ownH == surfaceH &&
        cairo_status(ownCr) == CAIRO_STATUS_SUCCESS)
      return true;
    DestroySurface(ownSurface, ownCr);
    ownSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surfaceW, surfaceH);
    ownCr = cairo_create(ownSurface);
    ownW = surfaceW;
    ownH = surfaceH;
    if (cairo_status(ownCr) == CAIRO_STATUS_SUCCESS) return true;
    DestroySurface(ownSurface, ownCr);
    return false;
  }

  // A surface over the memory target, kept while the target stays.
  bool EnsureMemorySurface() {
    if (memorySurface != nullptr && cairo_status(memoryCr) == CAIRO_STATUS_SUCCESS) return true;
    DestroySurface(memorySurface, memoryCr);
    memorySurface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(memory),
                                            CAIRO_FORMAT_ARGB32, memoryW, memoryH, memoryStride);
    memoryCr = cairo_create(memorySurface);
    if (cairo_status(memoryCr) == CAIRO_STATUS_SUCCESS) return true;
    DestroySurface(memorySurface, memoryCr);
    return false;
  }

  static void DestroySurface(cairo_surface_t*& s, cairo_t*& c) {
    if (c != nullptr) cairo_destroy(c);
    if (s != nullptr) cairo_surface_destroy(s);
    c = nullptr;
    s = nullptr;
  }

  // Chooses the frame's surface and readies it: memory directly for a frame on its own opaque
  // ground, else the own surface, cleared to transparent unless the frame lays a ground. False
  // (and the frame ends) when cairo cannot draw.
  bool Start(bool opaque) {
    if (started) return true;
    const bool direct = opaque && memory != nullptr;
    if (direct ? !EnsureMemorySurface() : !EnsureOwnSurface()) {
      inFrame = false;
      return false;
    }
    surface = direct ? memorySurface : ownSurface;
    cr = direct ? memoryCr : ownCr;
    if (!opaque) {
      cairo_surface_flush(surface);
      std::memset(cairo_image_surface_get_data(surface), 0,
                  static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                      static_cast<size_t>(surfaceH));
      cairo_surface_mark_dirty(surface);
    }
    // Frame point (x, y) goes to pixel column x and row H - y: y = 0 is the viewport's top in
    // GL's terms, its last row. Surface row r is GL row r.
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    cairo_translate(cr, 0.0, surfaceH);
    cairo_scale(cr, scaleX, -scaleY);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    started = true;
    return true;
  }

  // Lays the frame's drawing (premultiplied) over the viewport of the current draw framebuffer,
  // whatever its storage: surface row r goes to the viewport's GL row r.
  void CompositeOverViewport() {
    cairo_surface_flush(surface);
    GLPixelTransfer transfer(cairo_image_surface_get_stride(surface) / 4);
    const GLint program = static_cast<GLint>(GLBinding(GL_CURRENT_PROGRAM));
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT | GL_COLOR_BUFFER_BIT);
    glUseProgram(0);
    for (const GLenum capability :
         {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_FOG, GL_COLOR_LOGIC_OP,
          GL_DITHER, GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE})
      glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (opaqueFrame) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glPixelZoom(1.0f, 1.0f);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (const GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
      glPixelTransferf(scale, 1.0f);
    for (const GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS})
      glPixelTransferf(bias, 0.0f);
    glWindowPos2i(viewport[0], viewport[1]);
    glDrawPixels(surfaceW, surfaceH, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 cairo_image_surface_get_data(surface));
    glPopAttrib();
    glUseProgram(static_cast<GLuint>(program));
  }

  // The same for a memory target: row r of the surface over row r of the memory.
  void CompositeOverMemory() {
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = std::min(surfaceW, memoryW), h = std::min(surfaceH, memoryH);
    for (int row = 0; row < h; ++row) {
      const auto* source =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
      auto* target = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(memory) +
                                                 static_cast<ptrdiff_t>(row) * memoryStride);
      if (opaqueFrame) {
        std::memcpy(target, source, static_cast<size_t>(w) * sizeof(uint32_t));
        continue;
      }
      for (int i = 0; i < w; ++i) {
        const uint32_t s = source[i];
        if (s == 0) continue;
        target[i] = Over(target[i], s, 255 - (s >> 24));
      }
    }
  }

  // Hands the current path to cairo, which draws in frame units. False when the frame cannot
  // draw.
  bool TracePath() {
    if (!Start(false)) return false;
    cairo_new_path(cr);
    for (const SubPath& sub : subPaths) {
      for (size_t i = 0; i < sub.count; ++i) {
        const Point& p = points[sub.first + i];
        if (i == 0) {
          cairo_move_to(cr, p.x, p.y);
        } else {
          cairo_line_to(cr, p.x, p.y);
        }
      }
      if (sub.closed) cairo_close_path(cr);
    }
    return true;
  }

  cairo_scaled_font_t* ScaledFontFor(int fontId, float size) {
    for (const ScaledFont& cached : scaledFonts)
      if (cached.fontId == fontId && cached.size == size && cached.scaleX == scaleX &&
          cached.scaleY == scaleY)
        return cached.font;
    if (scaledFonts.size() >= kMaxScaledFonts) ForgetScaledFonts();
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_scale(&ctm, scaleX, scaleY);
    cairo_scaled_font_t* font = cairo_scaled_font_create(fonts[static_cast<size_t>(fontId)].face,
                                                         &fontMatrix, &ctm, fontOptions);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(font);
      return nullptr;
    }
    scaledFonts.push_back({fontId, size, scaleX, scaleY, font});
    return font;
  }

  void ForgetScaledFonts() {
    for (const ScaledFont& cached : scaledFonts) cairo_scaled_font_destroy(cached.font);
    scaledFonts.clear();
  }

  void SetSource(const NVGcolor& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

  // The colour a fill of the state draws with: its fill colour, or the entry of its colour map
  // that the fill colour's red channel selects.
  NVGcolor FillColour(const State& state) const {
    const size_t map = static_cast<size_t>(state.colorMap);
    if (state.colorMap <= 0 || map > colorMaps.size() || colorMaps[map - 1].empty())
      return state.fillColor;
    const std::vector<NVGcolor>& entries = colorMaps[map - 1];
    const double at = std::isfinite(state.fillColor.r) ? state.fillColor.r : 0.0;
    const double last = static_cast<double>(entries.size() - 1);
    return entries[static_cast<size_t>(std::clamp(std::floor(at * entries.size()), 0.0, last))];
  }
};

NVGcontext* nvgCreateGL2(int flags) {
  auto* ctx = new NVGcontext;
  ctx->flags = flags;
  ctx->fontOptions = cairo_font_options_create();
  cairo_font_options_set_antialias(ctx->fontOptions, CAIRO_ANTIALIAS_GRAY);
  // Unhinted outlines and advances: text is placed where its metrics say.
  cairo_font_options_set_hint_style(ctx->fontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(ctx->fontOptions, CAIRO_HINT_METRICS_OFF);
  return ctx;
}

void nvgDeleteGL2(NVGcontext* ctx) {
  if (ctx == nullptr) return;
  ctx->ForgetScaledFonts();
  for (const Font& font : ctx->fonts) cairo_font_face_destroy(font.face);
  NVGcontext::DestroySurface(ctx->ownSurface, ctx->ownCr);
  NVGcontext::DestroySurface(ctx->memorySurface, ctx->memoryCr);
  cairo_font_options_destroy(ctx->fontOptions);
  delete ctx;
}

int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
  if (name == nullptr || filename == nullptr) return -1;
  const FontFace font = OpenFontFace(filename);
  if (font.face == nullptr) return -1;
  if (!font.scalable) {
    cairo_font_face_destroy(font.face);
    return -1;
  }
  ctx->fonts.push_back({name, font.face, font.ascender, font.descender});
  return static_cast<int>(ctx->fonts.size()) - 1;
}

void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float) {
  ctx->states.assign(1, State{});
  ctx->points.clear();
  ctx->subPaths.clear();
  ctx->inFrame = false;
  ctx->started = false;
  ctx->opaqueFrame = false;
  if (!(windowWidth > 0.0f) || !(windowHeight > 0.0f)) return;
  if (ctx->memory != nullptr) {
    ctx->viewport[0] = ctx->viewport[1] = 0;
    ctx->viewport[2] = ctx->memoryW;
    ctx->viewport[3] = ctx->memoryH;
  } else {
    glGetIntegerv(GL_VIEWPORT, ctx->viewport);
  }
  if (ctx->viewport[2] <= 0 || ctx->viewport[3] <= 0) return;
  ctx->surfaceW = ctx->viewport[2];
  ctx->surfaceH = ctx->viewport[3];
  ctx->scaleX = ctx->surfaceW / static_cast<double>(windowWidth);
  ctx->scaleY = ctx->surfaceH / static_cast<double>(windowHeight);
  ctx->inFrame = true;
}

void nvgEndFrame(NVGcontext* ctx) {
  const bool inMemory = ctx->memory != nullptr;
  // A frame that drew nothing leaves what lies beneath as it was.
  if (ctx->inFrame && ctx->started) {
    if (ctx->surface == ctx->memorySurface) {
      cairo_surface_flush(ctx->surface);
    } else if (inMemory) {
      ctx->CompositeOverMemory();
    } else {
      ctx->CompositeOverViewport();
    }
  }
  ctx->inFrame = false;
  ctx->started = false;
  if (!inMemory) glDisable(GL_BLEND);
}

void nvgSetMemoryTarget(NVGcontext* ctx, uint32_t* pixels, int width, int height, int strideBytes) {
  const bool valid = pixels != nullptr && width > 0 && height > 0 && strideBytes % 4 == 0 &&
                     strideBytes / 4 >= width;
  // Memory that does not hold such an image gets no frame, and no GL framebuffer either.
  if (pixels != ctx->memory || width != ctx->memoryW || height != ctx->memoryH ||
      strideBytes != ctx->memoryStride)
    NVGcontext::DestroySurface(ctx->memorySurface, ctx->memoryCr);
  ctx->memory = pixels;
  ctx->memoryW = valid ? width : 0;
  ctx->memoryH = valid ? height : 0;
  ctx->memoryStride = valid ? strideBytes : 0;
}

void nvgClearFrame(NVGcontext* ctx, NVGcolor opaque) {
  if (!ctx->inFrame || opaque.a < 1.0f) return;
  // Whatever the frame drew so far is replaced.
  if (!ctx->Start(true)) return;
  cairo_surface_flush(ctx->surface);
  const uint32_t colour = 0xff000000u | Premultiplied(opaque.r, 1.0) << 16 |
                          Premultiplied(opaque.g, 1.0) << 8 | Premultiplied(opaque.b, 1.0);
  unsigned char* data = cairo_image_surface_get_data(ctx->surface);
  const int stride = cairo_image_surface_get_stride(ctx->surface);
  for (int row = 0; row < ctx->surfaceH; ++row) {
    auto* pixels = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
    std::fill(pixels, pixels + ctx->surfaceW, colour);
  }
  cairo_surface_mark_dirty(ctx->surface);
  ctx->opaqueFrame = true;
}

void nvgSave(NVGcontext* ctx) {
  if (static_cast<int>(ctx->states.size()) >= kMaxStates) return;
  ctx->states.push_back(ctx->Top());
}

void nvgRestore(NVGcontext* ctx) {
  if (ctx->states.size() > 1) ctx->states.pop_back();
}

void nvgStrokeWidth(NVGcontext* ctx, float size) {
  ctx->Top().strokeWidth = size;
}

void nvgStrokeColor(NVGcontext* ctx, NVGcolor color) {
  ctx->Top().strokeColor = color;
}

void nvgFillColor(NVGcontext* ctx, NVGcolor color) {
  ctx->Top().fillColor = color;
}

int nvgCreateColorMap(NVGcontext* ctx, const NVGcolor* entries, int count) {
  if (entries == nullptr || count < 1) return 0;
  ctx->colorMaps.emplace_back(entries, entries + count);
  return static_cast<int>(ctx->colorMaps.size());
}

void nvgDeleteColorMap(NVGcontext* ctx, int map) {
  if (map > 0 && static_cast<size_t>(map) <= ctx->colorMaps.size())
    ctx->colorMaps[static_cast<size_t>(map) - 1].clear();
}

void nvgFillColorMap(NVGcontext* ctx, int map) {
  ctx->Top().colorMap = map;
}

void nvgBeginPath(NVGcontext* ctx) {
  ctx->points.clear();
  ctx->subPaths.clear();
}

// Points that are not finite are left out: cairo would refuse every later drawing.
void nvgMoveTo(NVGcontext* ctx, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  ctx->subPaths.push_back({ctx->points.size(), 1, false});
  ctx->points.push_back({x, y});
}

void nvgLineTo(NVGcontext* ctx, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // After a close, a line starts a new sub-path at the closed one's start.
  if (!ctx->subPaths.empty() && ctx->subPaths.back().closed) {
    const Point start = ctx->points[ctx->subPaths.back().first];
    nvgMoveTo(ctx, static_cast<float>(start.x), static_cast<float>(start.y));
  }
  if (ctx->subPaths.empty()) {
    nvgMoveTo(ctx, x, y);
    return;
  }
  ctx->points.push_back({x, y});
  ++ctx->subPaths.back().count;
}

void nvgClosePath(NVGcontext* ctx) {
  if (!ctx->subPaths.empty()) ctx->subPaths.back().closed = true;
}

void nvgFill(NVGcontext* ctx) {
  if (!ctx->inFrame || ctx->subPaths.empty()) return;
  if (!ctx->TracePath()) return;
  // Without smoothing, cairo covers the pixels whose centres the path encloses (on its grid of
  // 1/256 pixel), so shapes that share an edge cover each pixel along it once.
  const bool smooth =
      (ctx->flags & NVG_ANTIALIAS) != 0 && (ctx->flags & NVG_NO_CONVEX_FILL_FRINGES) == 0;
  cairo_set_antialias(ctx->cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  ctx->SetSource(ctx->FillColour(ctx->Top()));
  cairo_fill(ctx->cr);
}

void nvgStroke(NVGcontext* ctx) {
  const State& state = ctx->Top();
  if (!ctx->inFrame || ctx->subPaths.empty() || !(state.strokeWidth > 0.0f) ||
      !std::isfinite(state.strokeWidth))
    return;
  if (!ctx->TracePath()) return;
  cairo_t* cr = ctx->cr;
  // Sixteen samples a pixel: as smooth as the finest sampling for lines one or two pixels wide,
  // at a third of its cost on long jagged curves.
  cairo_set_antialias(
      cr, (ctx->flags & NVG_ANTIALIAS) != 0 ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, state.strokeWidth);
  cairo_set_miter_limit(cr, state.miterLimit);
  ctx->SetSource(state.strokeColor);
  cairo_stroke(cr);
}

void nvgFontSize(NVGcontext* ctx, float size) {
  ctx->Top().fontSize = size;
}

void nvgFontFace(NVGcontext* ctx, const char* font) {
  int found = -1;
  for (size_t i = 0; font != nullptr && i < ctx->fonts.size(); ++i)
    if (ctx->fonts[i].name == font) {
      found = static_cast<int>(i);
      break;
    }
  ctx->Top().fontId = found;
}

void nvgFontBlur(NVGcontext* ctx, float blur) {
  ctx->Top().fontBlur = blur;
}

void nvgTextAlign(NVGcontext* ctx, int align) {
  ctx->Top().textAlign = align;
}

float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end) {
  const State& state = ctx->Top();
  if (!ctx->inFrame || string == nullptr || state.fontId < 0 ||
      state.fontId >= static_cast<int>(ctx->fonts.size()) || !(state.fontSize > 0.0f) ||
      !std::isfinite(state.fontSize) || !std::isfinite(x) || !std::isfinite(y))
    return x;
  const size_t length = end != nullptr
                            ? static_cast<size_t>(std::max<std::ptrdiff_t>(end - string, 0))
                            : std::strlen(string);
  if (length == 0) return x;
  cairo_scaled_font_t* scaled = ctx->ScaledFontFor(state.fontId, state.fontSize);
  if (scaled == nullptr) return x;
  ctx->text.assign(string, length);
  if (!ctx->Start(false)) return x;

  // Laid out in a frame flipped back at the anchor: x along the baseline, y down the glyphs, as
  // the font draws them; so they stand upright with ascenders toward the frame's +y.
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(scaled, ctx->text.c_str(), &extents);
  const double advance = extents.x_advance;
  double dx = 0.0;
  if ((state.textAlign & NVG_ALIGN_CENTER) != 0)
    dx = -0.5 * advance;
  else if ((state.textAlign & NVG_ALIGN_RIGHT) != 0)
    dx = -advance;
  const Font& font = ctx->fonts[static_cast<size_t>(state.fontId)];
  double baseline = 0.0;  // below the anchor, in the flipped frame
  if ((state.textAlign & NVG_ALIGN_TOP) != 0)
    baseline = font.ascender * state.fontSize;
  else if ((state.textAlign & NVG_ALIGN_MIDDLE) != 0)
    baseline = 0.5 * (font.ascender + font.descender) * state.fontSize;
  else if ((state.textAlign & NVG_ALIGN_BOTTOM) != 0)
    baseline = font.descender * state.fontSize;

  cairo_glyph_t* glyphs = nullptr;
  int glyphCount = 0;
  if (cairo_scaled_font_text_to_glyphs(scaled, dx, baseline, ctx->text.data(),
                                       static_cast<int>(length), &glyphs, &glyphCount, nullptr,
                                       nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = ctx->cr;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1.0, -1.0);
    cairo_set_scaled_font(cr, scaled);
    ctx->SetSource(state.fillColor);
    cairo_show_glyphs(cr, glyphs, glyphCount);
    cairo_restore(cr);
  }
  cairo_glyph_free(glyphs);
  return static_cast<float>(x + dx + advance);
}

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}
