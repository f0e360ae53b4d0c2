#include "framework/NanoVG.h"

#include <GL/glew.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/GLPixelTransfer.h"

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
};

struct Point {
  double x, y;
};

struct SubPath {
  size_t first, count;
  bool closed;
};

// The process's FreeType library. Faces are opened and closed under its mutex; cairo may close
// a face long after the context that opened it is gone, so the library is never released.
struct FreeType {
  static FreeType& Get() {
    static FreeType freeType;
    return freeType;
  }
  FT_Library library = nullptr;
  std::mutex mutex;

 private:
  FreeType() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
};

const cairo_user_data_key_t kFaceKey{};

void CloseFace(void* face) {
  FreeType& freeType = FreeType::Get();
  std::lock_guard<std::mutex> lock(freeType.mutex);
  FT_Done_Face(static_cast<FT_Face>(face));
}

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
  return static_cast<uint32_t>(v * 65535.0 + 0.5) >> 8;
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

// The colour over count pixels.
void BlendSpan(uint32_t* pixels, int count, uint32_t colour) {
  const uint32_t inverse = 255 - (colour >> 24);
  if (inverse == 0) {
    std::fill(pixels, pixels + count, colour);
    return;
  }
  if (count < 16) {
    for (int i = 0; i < count; ++i) pixels[i] = Over(pixels[i], colour, inverse);
    return;
  }
  // Channel by channel, which the compiler turns into 16-bit vector arithmetic.
  unsigned char source[4];
  std::memcpy(source, &colour, sizeof source);
  auto* bytes = reinterpret_cast<unsigned char*>(pixels);
  for (int i = 0; i < count * 4; i += 4) {
    for (int channel = 0; channel < 4; ++channel) {
      const auto t = static_cast<uint16_t>(bytes[i + channel] * inverse + 128u);
      bytes[i + channel] = static_cast<unsigned char>(((t + (t >> 8)) >> 8) + source[channel]);
    }
  }
}

}  // namespace

struct NVGcontext {
  int flags = 0;
  std::vector<Font> fonts;
  std::vector<ScaledFont> scaledFonts;
  std::vector<State> states{State{}};
  cairo_font_options_t* fontOptions = nullptr;

  // The current path, in frame units.
  std::vector<Point> points;
  std::vector<SubPath> subPaths;

  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int surfaceW = 0, surfaceH = 0;
  bool inFrame = false;
  GLint viewport[4] = {0, 0, 0, 0};
  double scaleX = 1.0, scaleY = 1.0;  // frame units to pixels
  std::string text;
  // Fills without anti-aliasing wait here, in pixels, until something else is drawn. Each fill's
  // rows are cut into intervals in which the same edges cross them; where those are all vertical,
  // the interval's spans are worked out once.
  struct Edge {
    double top, bottom;  // top < bottom
    double x;            // at top
    double slope;        // dx / dy
    int winding;
    int firstRow, endRow;  // the rows whose centres lie in [top, bottom)
  };
  struct Interval {
    int firstRow, endRow;
    bool constant;
    size_t first, count;  // spans when constant, otherwise active edges
  };
  struct PendingFill {
    uint32_t colour;  // premultiplied ARGB32
    size_t firstInterval, intervalCount;
    size_t cursor;  // the interval of the row being drawn
    int firstRow, endRow;
  };
  struct Crossing {
    double x;
    int winding;
  };
  struct Span {
    int begin, end;
  };
  std::vector<Edge> pendingEdges;
  std::vector<int> breaks;
  std::vector<Interval> intervals;
  std::vector<size_t> activeEdges;
  std::vector<Span> intervalSpans;
  std::vector<PendingFill> pendingFills;
  std::vector<Crossing> crossings;
  std::vector<Span> spans, runs, overlaps, bandRuns, bandOverlaps;
  std::vector<size_t> rowFills;

  State& Top() { return states.back(); }

  // A surface of the size, kept from frame to frame; a context that cairo has put into an error
  // state is made again.
  bool EnsureSurface(int w, int h) {
    if (surface != nullptr && w == surfaceW && h == surfaceH &&
        cairo_status(cr) == CAIRO_STATUS_SUCCESS)
      return true;
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr = cairo_create(surface);
    surfaceW = w;
    surfaceH = h;
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) return true;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cr = nullptr;
    surface = nullptr;
    return false;
  }

  // Clears the surface to transparent for a new frame's drawing.
  void ClearSurface() {
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                    static_cast<size_t>(surfaceH));
    cairo_surface_mark_dirty(surface);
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
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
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

  // Hands the current path to cairo, which draws in frame units, after the queued fills.
  void TracePath() {
    FlushFills();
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
  }

  // Queues the current path's fill by the non-zero rule, without anti-aliasing: a pixel is
  // covered when its centre is (a centre on an edge counts for the shape to its right or below),
  // so shapes that share an edge cover each pixel along it exactly once.
  void QueueFillAtPixelCentres(const NVGcolor& c) {
    const uint32_t colour = Premultiplied(c.a, 1.0) << 24 | Premultiplied(c.r, c.a) << 16 |
                            Premultiplied(c.g, c.a) << 8 | Premultiplied(c.b, c.a);
    if (colour == 0) return;
    const size_t base = pendingEdges.size();
    breaks.clear();
    for (const SubPath& sub : subPaths) {
      for (size_t i = 0; i < sub.count; ++i) {
        const Point& p = points[sub.first + i];
        const Point& q = points[sub.first + (i + 1) % sub.count];
        const Point a{p.x * scaleX, surfaceH - p.y * scaleY};
        const Point b{q.x * scaleX, surfaceH - q.y * scaleY};
        const bool down = b.y > a.y;
        const Point& upper = down ? a : b;
        const Point& lower = down ? b : a;
        const int firstRow = std::max(CentreAtOrAfter(upper.y), 0);
        const int endRow = std::min(CentreAtOrAfter(lower.y), surfaceH);
        if (firstRow >= endRow) continue;
        pendingEdges.push_back({upper.y, lower.y, upper.x,
                                (lower.x - upper.x) / (lower.y - upper.y), down ? 1 : -1, firstRow,
                                endRow});
        breaks.push_back(firstRow);
        breaks.push_back(endRow);
      }
    }
    if (pendingEdges.size() == base) return;
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    PendingFill fill{colour, intervals.size(), 0, 0, breaks.front(), breaks.back()};
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
      Interval interval{breaks[i], breaks[i + 1], true, activeEdges.size(), 0};
      for (size_t e = base; e < pendingEdges.size(); ++e) {
        const Edge& edge = pendingEdges[e];
        if (edge.firstRow > interval.firstRow || edge.endRow < interval.endRow) continue;
        interval.constant = interval.constant && edge.slope == 0.0;
        activeEdges.push_back(e);
      }
      interval.count = activeEdges.size() - interval.first;
      if (interval.count == 0) continue;
      if (interval.constant) {
        spans.clear();
        AddSpans(interval, interval.firstRow + 0.5);
        activeEdges.resize(interval.first);
        interval.first = intervalSpans.size();
        interval.count = spans.size();
        intervalSpans.insert(intervalSpans.end(), spans.begin(), spans.end());
      }
      intervals.push_back(interval);
    }
    fill.intervalCount = intervals.size() - fill.firstInterval;
    if (fill.intervalCount > 0) pendingFills.push_back(fill);
  }

  // The first row whose centre lies at or below y.
  static int CentreAtOrAfter(double y) {
    return static_cast<int>(std::ceil(std::clamp(y, -1e9, 1e9) - 0.5));
  }

  // Draws the queued fills in their order. The graph's fills are narrow columns of one colour
  // that overlap their neighbours by a pixel: they are drawn band by band, so that the rows being
  // blended stay in the cache, and each run of fills of one colour as one span per row plus its
  // overlaps, which comes to the same as blending the fills one by one.
  void FlushFills() {
    if (pendingFills.empty()) return;
    constexpr int kBandRows = 16;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int firstRow = surfaceH, endRow = 0;
    for (const PendingFill& fill : pendingFills) {
      firstRow = std::min(firstRow, fill.firstRow);
      endRow = std::max(endRow, fill.endRow);
    }
    for (int band = firstRow; band < endRow; band += kBandRows) {
      const int bandEnd = std::min(band + kBandRows, endRow);
      for (size_t group = 0; group < pendingFills.size();) {
        size_t groupEnd = group + 1;
        while (groupEnd < pendingFills.size() &&
               pendingFills[groupEnd].colour == pendingFills[group].colour)
          ++groupEnd;
        // Fills whose spans stay the same over the band are merged once for all its rows.
        spans.clear();
        rowFills.clear();
        for (size_t f = group; f < groupEnd; ++f) {
          PendingFill& fill = pendingFills[f];
          if (fill.endRow <= band || fill.firstRow >= bandEnd) continue;
          const Interval* interval = IntervalAt(fill, band);
          if (interval != nullptr && interval->constant && interval->firstRow <= band &&
              interval->endRow >= bandEnd) {
            AddIntervalSpans(*interval);
          } else {
            rowFills.push_back(f);
          }
        }
        Merge(bandRuns, bandOverlaps);
        const uint32_t colour = pendingFills[group].colour;
        for (int row = band; row < bandEnd; ++row) {
          auto* pixels = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
          Apply(pixels, bandRuns, bandOverlaps, colour);
          if (rowFills.empty()) continue;
          spans.clear();
          for (const size_t f : rowFills) AddFillSpans(pendingFills[f], row);
          Merge(runs, overlaps);
          Apply(pixels, runs, overlaps, colour);
        }
        group = groupEnd;
      }
    }
    cairo_surface_mark_dirty_rectangle(surface, 0, firstRow, surfaceW, endRow - firstRow);
    ForgetFills();
  }

  void ForgetFills() {
    pendingFills.clear();
    pendingEdges.clear();
    intervals.clear();
    activeEdges.clear();
    intervalSpans.clear();
  }

  // The interval of a fill that holds the row, if any; rows come in increasing order.
  const Interval* IntervalAt(PendingFill& fill, int row) {
    while (fill.cursor < fill.intervalCount &&
           intervals[fill.firstInterval + fill.cursor].endRow <= row)
      ++fill.cursor;
    if (fill.cursor == fill.intervalCount) return nullptr;
    const Interval& interval = intervals[fill.firstInterval + fill.cursor];
    return row < interval.firstRow ? nullptr : &interval;
  }

  // Adds the spans a fill covers in a row.
  void AddFillSpans(PendingFill& fill, int row) {
    if (row < fill.firstRow || row >= fill.endRow) return;
    const Interval* interval = IntervalAt(fill, row);
    if (interval == nullptr) return;
    if (interval->constant) {
      AddIntervalSpans(*interval);
    } else {
      AddSpans(*interval, row + 0.5);
    }
  }

  void AddIntervalSpans(const Interval& interval) {
    spans.insert(spans.end(), intervalSpans.begin() + static_cast<ptrdiff_t>(interval.first),
                 intervalSpans.begin() + static_cast<ptrdiff_t>(interval.first + interval.count));
  }

  // Adds the spans inside the interval's edges along the row through yc.
  void AddSpans(const Interval& interval, double yc) {
    crossings.clear();
    for (size_t i = interval.first; i < interval.first + interval.count; ++i) {
      const Edge& edge = pendingEdges[activeEdges[i]];
      crossings.push_back({edge.x + (yc - edge.top) * edge.slope, edge.winding});
    }
    if (crossings.size() == 2) {
      if (crossings[0].winding + crossings[1].winding == 0)
        AddSpan(std::min(crossings[0].x, crossings[1].x), std::max(crossings[0].x, crossings[1].x));
      return;
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& u, const Crossing& v) { return u.x < v.x; });
    int winding = 0;
    double spanStart = 0.0;
    for (const Crossing& crossing : crossings) {
      const int before = winding;
      winding += crossing.winding;
      if (before == 0 && winding != 0) spanStart = crossing.x;
      if (before != 0 && winding == 0) AddSpan(spanStart, crossing.x);
    }
  }

  // The pixels whose centres lie in [x0, x1).
  void AddSpan(double x0, double x1) {
    const int c0 = std::max(CentreAtOrAfter(x0), 0);
    const int c1 = std::min(CentreAtOrAfter(x1), surfaceW);
    if (c0 < c1) spans.push_back({c0, c1});
  }

  // Turns the spans into what blending one colour once per span covering each pixel needs: the
  // spans' union, and the parts of each span that earlier spans (in order of start) cover.
  void Merge(std::vector<Span>& merged, std::vector<Span>& again) {
    merged.clear();
    again.clear();
    if (spans.empty()) return;
    if (!std::is_sorted(spans.begin(), spans.end(),
                        [](const Span& u, const Span& v) { return u.begin < v.begin; }))
      std::sort(spans.begin(), spans.end(),
                [](const Span& u, const Span& v) { return u.begin < v.begin; });
    Span run = spans[0];
    for (size_t i = 1; i < spans.size(); ++i) {
      const Span& span = spans[i];
      if (span.begin >= run.end) {
        merged.push_back(run);
        run = span;
        continue;
      }
      again.push_back({span.begin, std::min(run.end, span.end)});
      run.end = std::max(run.end, span.end);
    }
    merged.push_back(run);
  }

  static void Apply(uint32_t* pixels, const std::vector<Span>& merged,
                    const std::vector<Span>& again, uint32_t colour) {
    for (const Span& run : merged) BlendSpan(pixels + run.begin, run.end - run.begin, colour);
    const uint32_t inverse = 255 - (colour >> 24);
    for (const Span& overlap : again)
      for (int i = overlap.begin; i < overlap.end; ++i)
        pixels[i] = Over(pixels[i], colour, inverse);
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
  if (ctx->cr != nullptr) cairo_destroy(ctx->cr);
  if (ctx->surface != nullptr) cairo_surface_destroy(ctx->surface);
  cairo_font_options_destroy(ctx->fontOptions);
  delete ctx;
}

int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
  if (name == nullptr || filename == nullptr) return -1;
  FreeType& freeType = FreeType::Get();
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(freeType.mutex);
    if (freeType.library == nullptr || FT_New_Face(freeType.library, filename, 0, &face) != 0)
      return -1;
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      return -1;
    }
  }
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, CloseFace) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    CloseFace(face);
    return -1;
  }
  double ascender = face->ascender, descender = face->descender;
  const double height = ascender - descender;
  if (height > 0.0) {
    ascender /= height;
    descender /= height;
  } else {
    ascender = 0.8;
    descender = -0.2;
  }
  ctx->fonts.push_back({name, cairoFace, ascender, descender});
  return static_cast<int>(ctx->fonts.size()) - 1;
}

void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float) {
  ctx->states.assign(1, State{});
  ctx->ForgetFills();
  ctx->points.clear();
  ctx->subPaths.clear();
  ctx->inFrame = false;
  if (!(windowWidth > 0.0f) || !(windowHeight > 0.0f)) return;
  glGetIntegerv(GL_VIEWPORT, ctx->viewport);
  if (ctx->viewport[2] <= 0 || ctx->viewport[3] <= 0 ||
      !ctx->EnsureSurface(ctx->viewport[2], ctx->viewport[3]))
    return;
  ctx->ClearSurface();
  // Frame point (x, y) goes to pixel column x and GL row H - y: y = 0 is the viewport's top in
  // GL's terms, its last row. Surface row r is GL row r.
  ctx->scaleX = ctx->surfaceW / static_cast<double>(windowWidth);
  ctx->scaleY = ctx->surfaceH / static_cast<double>(windowHeight);
  cairo_t* cr = ctx->cr;
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  cairo_identity_matrix(cr);
  cairo_translate(cr, 0.0, ctx->surfaceH);
  cairo_scale(cr, ctx->scaleX, -ctx->scaleY);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  ctx->inFrame = true;
}

void nvgEndFrame(NVGcontext* ctx) {
  if (ctx->inFrame) {
    ctx->FlushFills();
    ctx->CompositeOverViewport();
  }
  ctx->inFrame = false;
  glDisable(GL_BLEND);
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
  const NVGcolor& colour = ctx->Top().fillColor;
  const bool smooth =
      (ctx->flags & NVG_ANTIALIAS) != 0 && (ctx->flags & NVG_NO_CONVEX_FILL_FRINGES) == 0;
  if (!smooth) {
    ctx->QueueFillAtPixelCentres(colour);
    return;
  }
  ctx->TracePath();
  cairo_set_antialias(ctx->cr, CAIRO_ANTIALIAS_DEFAULT);
  ctx->SetSource(colour);
  cairo_fill(ctx->cr);
}

void nvgStroke(NVGcontext* ctx) {
  const State& state = ctx->Top();
  if (!ctx->inFrame || ctx->subPaths.empty() || !(state.strokeWidth > 0.0f) ||
      !std::isfinite(state.strokeWidth))
    return;
  cairo_t* cr = ctx->cr;
  ctx->TracePath();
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
  ctx->FlushFills();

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
