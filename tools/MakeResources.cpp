// MakeResources: draws the editor's images with Cairo and writes them as 8-bit RGBA PNG files.
// Usage: MakeResources OUTDIR REGULAR.ttf BOLD.ttf
// Every pixel follows from the code and the two fonts alone (the texture's noise is a hash of
// the pixel position), so two runs write the same bytes.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "framework/png/PngFile.h"

namespace {

// Colours shared with the graph and the control strip, 0 to 255.
struct Rgb {
  double r, g, b;
};
constexpr Rgb kBlue = {64, 64, 255};
constexpr Rgb kPaleBlue = {200, 200, 255};
constexpr Rgb kGridGrey = {48, 48, 48};
constexpr Rgb kLabelGrey = {170, 170, 170};
constexpr Rgb kDimGrey = {110, 110, 110};
constexpr Rgb kHelpGrey = {140, 140, 140};
constexpr Rgb kWordGrey = {196, 196, 200};

constexpr int kBackgroundWidth = 1040;
constexpr int kBackgroundHeight = 592;
constexpr int kGraphWidth = 464;
constexpr int kGraphHeight = 200;
constexpr int kButtonSize = 24;
constexpr int kButtonFrames = 3;
constexpr int kHelpSize = 22;
constexpr int kKeyHeight = 24;
constexpr int kKeyFrames = 3;
constexpr int kNameWidth = 96;
constexpr int kNameHeight = 18;
constexpr int kLogoSize = 40;
constexpr int kLogoFrames = 31;

void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void AddColorStop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

// An ARGB32 image and a context drawing into it, transparent at the start.
class Canvas {
 public:
  Canvas(int w, int h)
      : width(w),
        height(h),
        surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
        cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* Context() const { return cr; }

  // Premultiplied 0xAARRGGBB pixels, row by row; written back with MarkDirty.
  uint32_t* Pixels() {
    cairo_surface_flush(surface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  }
  void MarkDirty() { cairo_surface_mark_dirty(surface); }

  bool Save(const std::filesystem::path& file) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "MakeResources: %s: %s\n", file.c_str(),
                   cairo_status_to_string(cairo_status(cr)));
      return false;
    }
    const uint32_t* pixels = Pixels();
    // ARGB32 rows are exactly four bytes per pixel, which is what the encoder reads.
    if (cairo_image_surface_get_stride(surface) != width * 4) {
      std::fprintf(stderr, "MakeResources: %s: unexpected row stride\n", file.c_str());
      return false;
    }
    const std::vector<unsigned char> png =
        pngfile::Encode(pixels, width, height, pngfile::Compression::kSmall);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out.flush()) {
      std::fprintf(stderr, "MakeResources: cannot write %s\n", file.c_str());
      return false;
    }
    return true;
  }

 private:
  int width;
  int height;
  cairo_surface_t* surface;
  cairo_t* cr;
};

// A FreeType face handed to Cairo. Cairo's font caches may hold the face after this object
// is gone, so the FreeType face is released with the last Cairo reference.
class Font {
 public:
  Font(FT_Library library, const std::string& file) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) return;
    cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    static const cairo_user_data_key_t kFaceKey{};
    if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, ReleaseFace) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cairoFace);
      cairoFace = nullptr;
      FT_Done_Face(face);
    }
  }
  ~Font() {
    if (cairoFace) cairo_font_face_destroy(cairoFace);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool Ok() const { return cairoFace && cairo_font_face_status(cairoFace) == CAIRO_STATUS_SUCCESS; }

  // Selects the face at size px, unhinted and grey-antialiased, so that glyph shapes and
  // positions do not depend on the machine's font configuration.
  void Use(cairo_t* cr, double px) const {
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, px);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }

 private:
  static void ReleaseFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

  cairo_font_face_t* cairoFace = nullptr;
};

// Uniform value in [0, 1) from integer coordinates: a fixed integer hash, the same on every
// machine and run.
double Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return static_cast<double>(h >> 8) / 16777216.0;
}

// Smooth noise along one row: random values every `cell` pixels, joined by a cosine ease.
double RowNoise(int x, int y, int cell, uint32_t seed) {
  const int i = x / cell;
  const double f = static_cast<double>(x % cell) / cell;
  const double w = (1.0 - std::cos(f * std::numbers::pi)) / 2.0;
  const auto row = static_cast<uint32_t>(y);
  return (1.0 - w) * Hash(static_cast<uint32_t>(i), row, seed) +
         w * Hash(static_cast<uint32_t>(i + 1), row, seed);
}

// A very dark brushed surface: faint horizontal streaks of varying length over a fine grain,
// the same everywhere, so that any top-left crop looks alike.
bool MakeBackground(const std::filesystem::path& file) {
  Canvas canvas(kBackgroundWidth, kBackgroundHeight);
  uint32_t* pixels = canvas.Pixels();
  for (int y = 0; y < kBackgroundHeight; ++y) {
    const double rowShade = (Hash(static_cast<uint32_t>(y), 0, 1) - 0.5) * 1.6;
    for (int x = 0; x < kBackgroundWidth; ++x) {
      const double streak =
          (RowNoise(x, y, 61, 2) - 0.5) * 2.4 + (RowNoise(x, y, 17, 3) - 0.5) * 1.2;
      const double grain =
          (Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 4) - 0.5) * 1.6;
      const double v = 15.0 + rowShade + streak + grain;
      auto channel = [&](double tint) {
        return static_cast<uint32_t>(std::clamp(std::lround(v + tint), 0L, 255L));
      };
      pixels[static_cast<size_t>(y) * kBackgroundWidth + x] =
          0xff000000u | channel(0.0) << 16 | channel(0.4) << 8 | channel(2.2);
    }
  }
  canvas.MarkDirty();
  return canvas.Save(file);
}

// Only the size of this image matters (the graph's base size); the graph paints it black.
bool MakeGraph(const std::filesystem::path& file) {
  Canvas canvas(kGraphWidth, kGraphHeight);
  cairo_set_source_rgb(canvas.Context(), 0, 0, 0);
  cairo_paint(canvas.Context());
  return canvas.Save(file);
}

// The body of a key w x h at (1.5, 1.5) in an image outerWidth wide: a drop shadow one pixel
// below it, a dark rounded body from top to bottom colour, its rim (fainter when lit) and a
// faint sheen along its upper edge. Shared by the size buttons and the settings' keys.
void DrawKeyBody(cairo_t* cr, const Rgb& top, const Rgb& bottom, const Rgb& rim, double w, double h,
                 int outerWidth, bool lit) {
  RoundedRect(cr, 1.5, 2.5, w, h, 4);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);

  RoundedRect(cr, 1.5, 1.5, w, h, 4);
  cairo_pattern_t* body = cairo_pattern_create_linear(0, 1.5, 0, 1.5 + h);
  AddColorStop(body, 0, top);
  AddColorStop(body, 1, bottom);
  cairo_set_source(cr, body);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);
  cairo_set_line_width(cr, 1);
  SetColor(cr, rim, lit ? 0.9 : 1.0);
  cairo_stroke(cr);

  cairo_move_to(cr, 5, 2.5);
  cairo_line_to(cr, outerWidth - 5.0, 2.5);
  cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.10 : 0.07);
  cairo_stroke(cr);
}

// One size button: a rounded dark key with a screen glyph of glyphW x glyphH pixels. Frames
// from the top: off, hover, on.
bool MakeSizeButton(const std::filesystem::path& file, int glyphW, int glyphH) {
  Canvas canvas(kButtonSize, kButtonSize * kButtonFrames);
  cairo_t* cr = canvas.Context();
  struct Look {
    Rgb top, bottom, rim, glyph, fill;
    double fillAlpha;
  };
  const Look looks[kButtonFrames] = {
      {{36, 36, 40}, {22, 22, 25}, {58, 58, 64}, kDimGrey, kDimGrey, 0.14},
      {{46, 46, 52}, {28, 28, 32}, {86, 86, 94}, kLabelGrey, kLabelGrey, 0.18},
      {{30, 30, 54}, {16, 16, 34}, kBlue, kPaleBlue, kBlue, 0.75},
  };
  for (int f = 0; f < kButtonFrames; ++f) {
    const Look& look = looks[f];
    cairo_save(cr);
    cairo_translate(cr, 0, f * kButtonSize);

    DrawKeyBody(cr, look.top, look.bottom, look.rim, 21, 21, kButtonSize, f == 2);

    if (f == 2) {
      cairo_pattern_t* glow = cairo_pattern_create_radial(12, 12, 0, 12, 12, 10);
      AddColorStop(glow, 0, kBlue, 0.32);
      AddColorStop(glow, 1, kBlue, 0.0);
      cairo_set_source(cr, glow);
      RoundedRect(cr, 2, 2, 20, 20, 3.5);
      cairo_fill(cr);
      cairo_pattern_destroy(glow);
    }

    // The screen glyph, its one-pixel outline on whole pixels.
    const double gx = std::floor((kButtonSize - glyphW) / 2.0) + 0.5;
    const double gy = std::floor((kButtonSize - glyphH) / 2.0) + 0.5;
    cairo_rectangle(cr, gx, gy, glyphW - 1, glyphH - 1);
    SetColor(cr, look.fill, look.fillAlpha);
    cairo_fill_preserve(cr);
    SetColor(cr, look.glyph);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return canvas.Save(file);
}

// A wide key of the settings' row, its text left to the editor: the size buttons' rounded dark
// body, rim and sheen. Frames from the top: at rest, under the pointer, lit (blue, with a glow
// along its lower edge).
bool MakeKey(const std::filesystem::path& file, int width) {
  Canvas canvas(width, kKeyHeight * kKeyFrames);
  cairo_t* cr = canvas.Context();
  struct Look {
    Rgb top, bottom, rim;
  };
  const Look looks[kKeyFrames] = {
      {{36, 36, 40}, {22, 22, 25}, {58, 58, 64}},
      {{46, 46, 52}, {28, 28, 32}, {86, 86, 94}},
      {{30, 30, 54}, {16, 16, 34}, kBlue},
  };
  const double w = width - 3.0;
  const double h = kKeyHeight - 3.0;
  for (int f = 0; f < kKeyFrames; ++f) {
    const Look& look = looks[f];
    cairo_save(cr);
    cairo_translate(cr, 0, f * kKeyHeight);

    DrawKeyBody(cr, look.top, look.bottom, look.rim, w, h, width, f == 2);

    if (f == 2) {
      cairo_pattern_t* glow = cairo_pattern_create_linear(0, 2, 0, kKeyHeight - 2.0);
      AddColorStop(glow, 0, kBlue, 0.0);
      AddColorStop(glow, 1, kBlue, 0.35);
      cairo_set_source(cr, glow);
      RoundedRect(cr, 2, 2, w - 1, h - 1, 3.5);
      cairo_fill(cr);
      cairo_pattern_destroy(glow);
    }
    cairo_restore(cr);
  }
  return canvas.Save(file);
}

// A question mark in a thin circle.
bool MakeHelpButton(const std::filesystem::path& file, const Font& font) {
  Canvas canvas(kHelpSize, kHelpSize);
  cairo_t* cr = canvas.Context();
  const double c = kHelpSize / 2.0;
  cairo_arc(cr, c, c, c - 2, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.1);
  SetColor(cr, kHelpGrey);
  cairo_stroke(cr);

  font.Use(cr, 13);
  cairo_text_extents_t ink;
  cairo_text_extents(cr, "?", &ink);
  cairo_move_to(cr, c - ink.x_bearing - ink.width / 2, c - ink.y_bearing - ink.height / 2);
  cairo_show_text(cr, "?");
  return canvas.Save(file);
}

// The product name as a wordmark: "OV" in bold blue, "Duoscope" in light grey.
bool MakePlugName(const std::filesystem::path& file, const Font& regular, const Font& bold) {
  Canvas canvas(kNameWidth, kNameHeight);
  cairo_t* cr = canvas.Context();
  const double size = 13.5;
  const double baseline = 14;
  double x = 1;

  bold.Use(cr, size);
  cairo_move_to(cr, x, baseline);
  SetColor(cr, Rgb{92, 92, 255});
  cairo_show_text(cr, "OV");
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "OV", &extents);
  x += extents.x_advance + 4;

  regular.Use(cr, size);
  cairo_move_to(cr, x, baseline);
  SetColor(cr, kWordGrey);
  cairo_show_text(cr, "Duoscope");
  return canvas.Save(file);
}

// One logo curve: a spectrum's fall towards high frequencies with two resonances.
struct LogoShape {
  double level;  // height at the left, 0 bottom to 1 top
  double tilt;   // fall across the disc
  double amp1, cycles1, amp2, cycles2;
};
constexpr LogoShape kLogoSignal = {0.68, 0.44, 0.10, 1.25, 0.045, 3.1};
constexpr LogoShape kLogoSideChain = {0.50, 0.16, 0.085, 1.7, 0.04, 2.5};

// Height (0 bottom, 1 top) of a curve at u (0 to 1 across the disc) for phase p.
double LogoCurve(const LogoShape& shape, double u, double p) {
  const double twoPi = 2 * std::numbers::pi;
  return shape.level - shape.tilt * u + shape.amp1 * std::sin(twoPi * (shape.cycles1 * u + p)) +
         shape.amp2 * std::sin(twoPi * (shape.cycles2 * u - 1.4 * p) + 1.0);
}

void TraceLogoCurve(cairo_t* cr, const LogoShape& shape, double p, double left, double right,
                    double top, double bottom) {
  constexpr int kSteps = 48;
  for (int i = 0; i <= kSteps; ++i) {
    const double u = static_cast<double>(i) / kSteps;
    const double x = left + u * (right - left);
    const double y = bottom - LogoCurve(shape, u, p) * (bottom - top);
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
}

// The maker's mark: a dark disc in a thin ring over a faint grid, holding two spectrum-like
// curves, a blue fill and a pale blue line, whose resonances drift in opposite directions
// from frame to frame. The first and last frames are the two ends of the motion.
bool MakeLogo(const std::filesystem::path& file) {
  Canvas canvas(kLogoSize, kLogoSize * kLogoFrames);
  cairo_t* cr = canvas.Context();
  const double c = kLogoSize / 2.0;
  const double radius = 16;
  const double twoPi = 2 * std::numbers::pi;
  for (int f = 0; f < kLogoFrames; ++f) {
    const double t = static_cast<double>(f) / (kLogoFrames - 1);
    cairo_save(cr);
    cairo_translate(cr, 0, f * kLogoSize);

    cairo_arc(cr, c, c, radius, 0, twoPi);
    cairo_set_source_rgba(cr, 5 / 255.0, 5 / 255.0, 9 / 255.0, 0.94);
    cairo_fill(cr);

    cairo_save(cr);
    cairo_arc(cr, c, c, radius - 0.5, 0, twoPi);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    SetColor(cr, kGridGrey);
    for (const double x : {c - 5.5, c + 6.5}) {
      cairo_move_to(cr, x, 0);
      cairo_line_to(cr, x, kLogoSize);
    }
    cairo_move_to(cr, 0, c + 0.5);
    cairo_line_to(cr, kLogoSize, c + 0.5);
    cairo_stroke(cr);

    const double left = c - radius;
    const double right = c + radius;
    const double top = c - radius * 0.7;
    const double bottom = c + radius * 0.75;
    TraceLogoCurve(cr, kLogoSignal, 0.35 * t, left, right, top, bottom);
    cairo_line_to(cr, right, c + radius);
    cairo_line_to(cr, left, c + radius);
    cairo_close_path(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, top, 0, c + radius);
    AddColorStop(fill, 0, kBlue, 0.95);
    AddColorStop(fill, 1, kBlue, 0.2);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    TraceLogoCurve(cr, kLogoSideChain, 0.45 - 0.35 * t, left, right, top, bottom);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColor(cr, kPaleBlue, 0.95);
    cairo_stroke(cr);
    cairo_restore(cr);

    cairo_arc(cr, c, c, radius, 0, twoPi);
    cairo_set_line_width(cr, 1);
    SetColor(cr, Rgb{92, 92, 100});
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return canvas.Save(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: MakeResources OUTDIR REGULAR.ttf BOLD.ttf\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "MakeResources: %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "MakeResources: FreeType does not start\n");
    return 1;
  }
  bool ok = true;
  {
    const Font regular(library, argv[2]);
    const Font bold(library, argv[3]);
    if (!regular.Ok() || !bold.Ok()) {
      std::fprintf(stderr, "MakeResources: cannot load the fonts %s and %s\n", argv[2], argv[3]);
      ok = false;
    } else {
      ok = MakeBackground(out / "background.png") && MakeGraph(out / "graph.png") &&
           MakeSizeButton(out / "small-gui-button.png", 8, 6) &&
           MakeSizeButton(out / "med-gui-button.png", 12, 8) &&
           MakeSizeButton(out / "big-gui-button.png", 16, 11) &&
           MakeHelpButton(out / "help-button.png", regular) &&
           MakePlugName(out / "plugname.png", regular, bold) && MakeLogo(out / "logo-anim.png") &&
           MakeKey(out / "setting-key.png", 120) && MakeKey(out / "reset-key.png", 64) &&
           MakeKey(out / "setting-key-compact.png", 54) &&
           MakeKey(out / "reset-key-compact.png", 44) && MakeKey(out / "hold-key.png", 36) &&
           MakeKey(out / "hold-key-compact.png", 32);
    }
  }
  cairo_debug_reset_static_data();
  FT_Done_FreeType(library);
  return ok ? 0 : 1;
}
