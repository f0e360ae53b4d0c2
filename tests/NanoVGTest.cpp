// The vector layer, judged by the pixels it leaves in an offscreen image: fills, strokes, the
// y axis pointing up on screen, seamless adjacent fills, the state stack, text alignment and
// orientation, and how it leaves OpenGL.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include <gtest/gtest.h>

#include "framework/vector/NanoVG.h"
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/gl/LICE_GL_SysBitmap.h"
#include "tests/GLTestHelpers.h"

namespace {

using gltest::Picture;
using gltest::Rgba;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kGraphFlags = NVG_ANTIALIAS | NVG_STENCIL_STROKES | NVG_NO_CONVEX_FILL_FRINGES;

using Scene = std::function<void(NVGcontext*)>;

// The pixel that covers the frame's unit square from (x, y), y upward from the bottom.
Rgba AtFrame(const Picture& picture, int x, int y) {
  return picture.At(x, picture.h - 1 - y);
}

// The inked box of a picture in frame units (y upward): left, right, bottom, top edges.
struct Box {
  int left = 0, right = 0, bottom = 0, top = 0;
  bool empty = true;
};

bool Inked(const Rgba& pixel, const Rgba& background) {
  return gltest::MaxChannelDifference(pixel, background) > 100;
}

Box InkBox(const Picture& picture, const Rgba& background) {
  Box box;
  for (int row = 0; row < picture.h; ++row) {
    for (int column = 0; column < picture.w; ++column) {
      if (!Inked(picture.At(column, row), background)) continue;
      const int y = picture.h - 1 - row;
      if (box.empty) box = {column, column + 1, y, y + 1, false};
      box.left = std::min(box.left, column);
      box.right = std::max(box.right, column + 1);
      box.bottom = std::min(box.bottom, y);
      box.top = std::max(box.top, y + 1);
    }
  }
  return box;
}

// The largest channel difference between two pictures of one size.
int LargestDifference(const Picture& a, const Picture& b) {
  int largest = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      largest = std::max(largest, gltest::MaxChannelDifference(a.At(x, y), b.At(x, y)));
  return largest;
}

int CountDifferent(const Picture& a, const Picture& b) {
  int different = 0;
  for (size_t i = 0; i < a.argb.size(); ++i) different += a.argb[i] == b.argb[i] ? 0 : 1;
  return different;
}

// The font as plain Cairo and FreeType see it: the reference the layer's text is judged by.
class ReferenceFont {
 public:
  ReferenceFont() {
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFontPath, 0, &face);
    cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  }
  ~ReferenceFont() {
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  ReferenceFont(const ReferenceFont&) = delete;
  ReferenceFont& operator=(const ReferenceFont&) = delete;

  // Ascender and descender as fractions of the size, ascender - descender = 1.
  double Ascender() const { return face->ascender / double(face->ascender - face->descender); }
  double Descender() const { return face->descender / double(face->ascender - face->descender); }

  cairo_text_extents_t Extents(const char* text, double size) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    Use(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extents;
  }

  // The text drawn upright the ordinary way, white on black, its baseline starting at picture
  // column x and row baselineRow (row 0 at the top).
  Picture Draw(const char* text, double size, int w, int h, double x, double baselineRow) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    Use(cr, size);
    cairo_move_to(cr, x, baselineRow);
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Picture picture{w, h, {}};
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int row = 0; row < h; ++row)
      for (int column = 0; column < w; ++column)
        picture.argb.push_back(
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row * stride))[column]);
    cairo_surface_destroy(surface);
    return picture;
  }

 private:
  void Use(cairo_t* cr, double size) const {
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, size);
    cairo_set_font_options(cr, options);
  }

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  cairo_font_options_t* options = nullptr;
};

Picture Flipped(const Picture& picture, bool vertically) {
  Picture out = picture;
  for (int row = 0; row < picture.h; ++row)
    for (int column = 0; column < picture.w; ++column) {
      const int fromRow = vertically ? picture.h - 1 - row : row;
      const int fromColumn = vertically ? column : picture.w - 1 - column;
      out.argb[static_cast<size_t>(row) * picture.w + column] =
          picture.argb[static_cast<size_t>(fromRow) * picture.w + fromColumn];
    }
  return out;
}

// Pixels inked in exactly one of the two white-on-black pictures.
int InkMismatch(const Picture& a, const Picture& b) {
  int mismatch = 0;
  for (size_t i = 0; i < a.argb.size(); ++i)
    mismatch += ((a.argb[i] >> 8 & 0xff) > 127) != ((b.argb[i] >> 8 & 0xff) > 127) ? 1 : 0;
  return mismatch;
}

int InkCount(const Picture& a) {
  int ink = 0;
  for (uint32_t p : a.argb) ink += (p >> 8 & 0xff) > 127 ? 1 : 0;
  return ink;
}

void Rectangle(NVGcontext* vg, float x0, float y0, float x1, float y1) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x1, y0);
  nvgLineTo(vg, x1, y1);
  nvgLineTo(vg, x0, y1);
  nvgClosePath(vg);
}

void Line(NVGcontext* vg, float x0, float y0, float x1, float y1) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x1, y1);
}

NVGcolor Colour(const Rgba& c) {
  return nvgRGBA(static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                 static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.a));
}

class NanoVGTest : public gltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    vg = nvgCreateGL2(kGraphFlags);
    ASSERT_NE(vg, nullptr);
    ASSERT_GE(nvgCreateFont(vg, "font", kFontPath), 0);
    image = std::make_unique<LICE_GL_SysBitmap>(0, 0);
  }
  void TearDown() override {
    if (vg != nullptr) nvgDeleteGL2(vg);
    image.reset();
    GLTest::TearDown();
  }

  // One frame of w x h over an image cleared to the background, read back.
  Picture Draw(int w, int h, const Rgba& background, const Scene& scene,
               NVGcontext* with = nullptr) {
    NVGcontext* ctx = with != nullptr ? with : vg;
    EXPECT_TRUE(image->resize(w, h));
    image->Clear(background.r, background.g, background.b, background.a);
    nvgBeginFrame(ctx, static_cast<float>(w), static_cast<float>(h), 1.0f);
    scene(ctx);
    nvgEndFrame(ctx);
    return gltest::ReadPicture(*image);
  }

  NVGcontext* vg = nullptr;
  std::unique_ptr<LICE_GL_SysBitmap> image;
};

const Rgba kGrey{100, 100, 100, 255};
const Rgba kBlack{0, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};

// Every pixel of a w x h picture whose frame square lies in [x0, x1) x [y0, y1) has the inside
// colour, every other one the outside colour (within the tolerance).
void ExpectRegion(const Picture& picture, int x0, int y0, int x1, int y1, const Rgba& inside,
                  const Rgba& outside, int tolerance = 0) {
  int wrong = 0;
  for (int y = 0; y < picture.h; ++y)
    for (int x = 0; x < picture.w; ++x) {
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      const Rgba got = AtFrame(picture, x, y);
      if (gltest::MaxChannelDifference(got, in ? inside : outside) > tolerance) {
        if (wrong == 0) ADD_FAILURE() << "frame pixel " << x << ", " << y << " is " << got;
        ++wrong;
      }
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(NanoVGTest, FillsARectangleWithItsColour) {
  struct Case {
    int flags;
    Rgba fill, background, expected;
    int tolerance;
  };
  const Case cases[] = {
      {kGraphFlags, {255, 0, 0, 255}, kGrey, {255, 0, 0, 255}, 0},
      {NVG_ANTIALIAS, {255, 0, 0, 255}, kGrey, {255, 0, 0, 255}, 0},
      {kGraphFlags, {10, 200, 30, 255}, {0, 0, 0, 0}, {10, 200, 30, 255}, 0},
      // Half-transparent colours are laid over the background.
      {kGraphFlags, {0, 0, 255, 128}, {200, 200, 200, 255}, {100, 100, 228, 255}, 1},
      {kGraphFlags, {255, 255, 255, 64}, {0, 0, 0, 255}, {64, 64, 64, 255}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.fill << " over " << c.background);
    NVGcontext* ctx = nvgCreateGL2(c.flags);
    const Picture picture = Draw(
        120, 50, c.background,
        [&](NVGcontext* v) {
          nvgFillColor(v, Colour(c.fill));
          Rectangle(v, 10, 10, 30, 22);
          nvgFill(v);
        },
        ctx);
    nvgDeleteGL2(ctx);
    ExpectRegion(picture, 10, 10, 30, 22, c.expected, c.background, c.tolerance);
  }
}

// The frame's y = 0 is the last rows of the image (the bottom of the picture shown with row 0
// at the top), y = H its first rows; x runs along the columns. So on screen y points up.
TEST_F(NanoVGTest, YPointsUpOnScreen) {
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{464, 200}, Size{1040, 592}, Size{60, 40}}) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    const int w = size.w, h = size.h;
    const Picture bottomLeft = Draw(w, h, kBlack, [](NVGcontext* v) {
      nvgFillColor(v, nvgRGBA(255, 255, 0, 255));
      Rectangle(v, 0, 0, 4, 3);
      nvgFill(v);
    });
    for (int row = h - 3; row < h; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_EQ(bottomLeft.At(column, row), (Rgba{255, 255, 0, 255})) << column << ", " << row;
    EXPECT_EQ(bottomLeft.At(0, h - 4), kBlack);
    EXPECT_EQ(bottomLeft.At(0, 0), kBlack);
    EXPECT_EQ(bottomLeft.At(4, h - 1), kBlack);

    const Picture topRight = Draw(w, h, kBlack, [&](NVGcontext* v) {
      nvgFillColor(v, nvgRGBA(0, 255, 255, 255));
      Rectangle(v, static_cast<float>(w - 4), static_cast<float>(h - 3), static_cast<float>(w),
                static_cast<float>(h));
      nvgFill(v);
    });
    ExpectRegion(topRight, w - 4, h - 3, w, h, {0, 255, 255, 255}, kBlack);
    EXPECT_EQ(topRight.At(w - 1, 0), (Rgba{0, 255, 255, 255}));
  }
}

// Strokes: a 2-pixel line across the middle covers exactly the two rows around it; a 1-pixel line
// on a pixel centre covers one row.
TEST_F(NanoVGTest, HorizontalLinesCoverTheirRows) {
  struct Case {
    float width, y;
    int firstRow, rows;  // frame rows
  };
  const Rgba colour{200, 200, 255, 255};
  for (const Case c :
       {Case{2.0f, 100.0f, 99, 2}, Case{1.0f, 50.5f, 50, 1}, Case{4.0f, 20.0f, 18, 4}}) {
    SCOPED_TRACE(testing::Message() << c.width << " at " << c.y);
    const Picture picture = Draw(464, 200, kBlack, [&](NVGcontext* v) {
      nvgStrokeWidth(v, c.width);
      nvgStrokeColor(v, Colour(colour));
      Line(v, 0, c.y, 464, c.y);
      nvgStroke(v);
    });
    ExpectRegion(picture, 0, c.firstRow, 464, c.firstRow + c.rows, colour, kBlack);
  }
}

// Two four-sided fills sharing a vertical edge between pixel centres, as the graph's curve fills
// do, leave no lighter seam with the fringe-free flag. Without it, the anti-aliased edges both
// cover the column partly, and the background shows through: the check sees the seam.
TEST_F(NanoVGTest, AdjacentFillsMeetWithoutSeams) {
  const Rgba background{230, 230, 230, 255};
  const Rgba fill{40, 60, 160, 255};
  struct Case {
    int flags;
    float edge;
    bool seam;
  };
  const Case cases[] = {
      {kGraphFlags, 10.25f, false},  {kGraphFlags, 10.5f, false},  {kGraphFlags, 10.75f, false},
      {NVG_ANTIALIAS, 10.25f, true}, {NVG_ANTIALIAS, 10.5f, true}, {NVG_ANTIALIAS, 10.75f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " edge " << c.edge);
    NVGcontext* ctx = nvgCreateGL2(c.flags);
    const Picture picture = Draw(
        40, 60, background,
        [&](NVGcontext* v) {
          nvgFillColor(v, Colour(fill));
          nvgBeginPath(v);
          nvgMoveTo(v, 2.3f, 40.2f);
          nvgLineTo(v, c.edge, 44.7f);
          nvgLineTo(v, c.edge, 5.0f);
          nvgLineTo(v, 2.3f, 5.0f);
          nvgClosePath(v);
          nvgFill(v);
          nvgBeginPath(v);
          nvgMoveTo(v, c.edge, 44.7f);
          nvgLineTo(v, 20.6f, 30.1f);
          nvgLineTo(v, 20.6f, 5.0f);
          nvgLineTo(v, c.edge, 5.0f);
          nvgClosePath(v);
          nvgFill(v);
        },
        ctx);
    nvgDeleteGL2(ctx);
    int lighter = 0;
    for (int y = 6; y < 29; ++y)
      for (int x = 9; x <= 11; ++x) lighter += AtFrame(picture, x, y) == fill ? 0 : 1;
    EXPECT_EQ(lighter > 0, c.seam) << lighter << " pixels differ from the fill";
  }
}

// Without anti-aliasing a fill covers the pixels whose centres the path encloses by the non-zero
// rule, for concave, self-crossing and multi-part paths too (the graph's fill shapes cross
// themselves where a curve dips below its base line). Cairo's aliased fill places the path on its
// grid of 1/256 pixel, so a centre closer to an edge than that may fall either way, and where
// edges of a row come within a pixel or so of each other it covers the pixels between them too:
// pixels within a pixel of an edge only, and few of them but in a tangle.
// A closed path of 31 points in scrambled order: its edges cross each other everywhere, so
// their order along a row changes from row to row.
std::vector<std::pair<float, float>> Tangle() {
  std::vector<std::pair<float, float>> points;
  points.reserve(31);
  for (int i = 0; i < 31; ++i)
    points.emplace_back(2.3f + static_cast<float>(i * 17 % 31) * 1.13f,
                        1.7f + static_cast<float>(i * 23 % 31) * 1.19f);
  return points;
}

TEST_F(NanoVGTest, FillsThePixelCentresThePathEncloses) {
  using Polygon = std::vector<std::pair<float, float>>;
  struct Case {
    const char* what;
    std::vector<Polygon> parts;
  };
  const Case cases[] = {
      {"slanted four-sided shape", {{{3.3f, 4.1f}, {31.7f, 12.9f}, {27.2f, 33.4f}, {6.1f, 29.8f}}}},
      {"concave",
       {{{2.2f, 3.1f},
         {36.4f, 3.1f},
         {36.4f, 35.3f},
         {26.7f, 35.3f},
         {19.1f, 9.7f},
         {11.6f, 35.3f},
         {2.2f, 35.3f}}}},
      {"shape crossing its base line",
       {{{4.3f, 30.2f}, {33.6f, 2.7f}, {33.6f, 16.4f}, {4.3f, 16.4f}}}},
      {"star", {{{20.3f, 37.2f}, {9.1f, 2.4f}, {37.6f, 24.1f}, {2.3f, 24.1f}, {30.8f, 2.4f}}}},
      {"two overlapping parts",
       {{{3.4f, 3.4f}, {25.6f, 3.4f}, {25.6f, 25.6f}, {3.4f, 25.6f}},
        {{14.2f, 36.1f}, {36.1f, 36.1f}, {36.1f, 14.2f}}}},
      {"tangle of edges that cross from row to row", {Tangle()}},
  };
  const Rgba colour{20, 220, 90, 255};
  constexpr int kSize = 40;
  // The winding number at a pixel's centre, and its distance to the nearest edge.
  const auto enclosed = [](const std::vector<Polygon>& parts, int x, int y, double& nearest) {
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    nearest = 1e9;
    for (const Polygon& part : parts)
      for (size_t i = 0; i < part.size(); ++i) {
        const auto [ax, ay] = part[i];
        const auto [bx, by] = part[(i + 1) % part.size()];
        const double side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        if (ay <= py && by > py && side > 0) ++winding;
        if (by <= py && ay > py && side < 0) --winding;
        const double dx = bx - ax, dy = by - ay;
        const double t =
            std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(ax + t * dx - px, ay + t * dy - py));
      }
    return winding != 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture picture = Draw(kSize, kSize, kBlack, [&](NVGcontext* v) {
      nvgFillColor(v, Colour(colour));
      nvgBeginPath(v);
      for (const Polygon& part : c.parts) {
        nvgMoveTo(v, part[0].first, part[0].second);
        for (size_t i = 1; i < part.size(); ++i) nvgLineTo(v, part[i].first, part[i].second);
        nvgClosePath(v);
      }
      nvgFill(v);
    });
    int wrong = 0, inside = 0, extra = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        double nearest = 0.0;
        const bool in = enclosed(c.parts, x, y, nearest);
        inside += in ? 1 : 0;
        const Rgba got = AtFrame(picture, x, y);
        if (got == (in ? colour : kBlack)) continue;
        if (nearest < 1.0 / 256.0) continue;  // on the grid's rounding
        if (!in && got == colour && nearest < 1.0) {
          ++extra;
          continue;
        }
        if (wrong++ == 0) ADD_FAILURE() << x << ", " << y << " is " << got;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 100);
    EXPECT_LE(extra, c.parts[0].size() > 10 ? inside / 10 : 2) << "of " << inside;
  }
}

// Fills are laid over each other in the order drawn, a translucent colour once per fill that
// covers a pixel: where fills of one colour overlap it shows twice or three times, and a fill
// of another colour drawn between them stays under the later ones.
TEST_F(NanoVGTest, OverlappingFillsBlendOncePerFillInOrder) {
  const Rgba white{255, 255, 255, 51};
  const Rgba red{255, 0, 0, 255};
  struct Shape {
    float x0, y0, x1, y1;
    Rgba colour;
  };
  const Shape shapes[] = {
      {10, 5, 20, 30, white},  {19, 5, 30, 30, white}, {22, 12, 28, 18, red},
      {15, 10, 25, 20, white}, {2, 2, 12, 8, white},
  };
  for (const int flags : {kGraphFlags, static_cast<int>(NVG_ANTIALIAS)}) {
    SCOPED_TRACE(flags);
    NVGcontext* ctx = nvgCreateGL2(flags);
    const Picture picture = Draw(
        40, 40, kBlack,
        [&](NVGcontext* v) {
          for (const Shape& shape : shapes) {
            nvgFillColor(v, Colour(shape.colour));
            Rectangle(v, shape.x0, shape.y0, shape.x1, shape.y1);
            nvgFill(v);
          }
        },
        ctx);
    nvgDeleteGL2(ctx);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        double r = 0, g = 0, b = 0;
        for (const Shape& shape : shapes) {
          if (x < shape.x0 || x >= shape.x1 || y < shape.y0 || y >= shape.y1) continue;
          const double a = shape.colour.a / 255.0;
          r = shape.colour.r * a + r * (1 - a);
          g = shape.colour.g * a + g * (1 - a);
          b = shape.colour.b * a + b * (1 - a);
        }
        const Rgba expected{static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)),
                            static_cast<int>(std::lround(b)), 255};
        const Rgba got = AtFrame(picture, x, y);
        if (gltest::MaxChannelDifference(got, expected) > 1 && wrong++ == 0)
          ADD_FAILURE() << x << ", " << y << ": " << got << " not " << expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A frame that lays its own opaque ground replaces the image's content with the picture that
// clearing the image to that colour and drawing over it gives (to the rounding of one blend: the
// anti-aliased edges are blended by the vector layer instead of by OpenGL); a translucent
// ground is ignored and the frame is laid over the content.
TEST_F(NanoVGTest, AFrameOnItsOwnGroundEqualsOneOverAClearedImage) {
  const Rgba ground{30, 60, 90, 255};
  const Scene scene = [](NVGcontext* v) {
    nvgFillColor(v, nvgRGBA(200, 200, 255, 51));
    Rectangle(v, 4, 4, 50, 30);
    nvgFill(v);
    nvgStrokeWidth(v, 2.0f);
    nvgStrokeColor(v, nvgRGBA(255, 200, 64, 255));
    Line(v, 2.5f, 3.0f, 60.0f, 37.5f);
    nvgStroke(v);
    nvgFontSize(v, 14.0f);
    nvgFontFace(v, "font");
    nvgFillColor(v, nvgRGBA(170, 170, 170, 255));
    nvgText(v, 8.0f, 20.0f, "1KHz", nullptr);
  };
  const Picture cleared = Draw(64, 40, ground, scene);
  const auto onGround = [&](const Rgba& content, NVGcolor laid) {
    image->Clear(content.r, content.g, content.b, content.a);
    nvgBeginFrame(vg, 64.0f, 40.0f, 1.0f);
    nvgClearFrame(vg, laid);
    scene(vg);
    nvgEndFrame(vg);
    return gltest::ReadPicture(*image);
  };
  EXPECT_LE(LargestDifference(onGround({255, 0, 0, 255}, Colour(ground)), cleared), 1);
  EXPECT_EQ(CountDifferent(onGround(ground, nvgRGBA(255, 0, 0, 128)), cleared), 0);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
}

// Points that are not numbers, or far outside, spoil neither the frame nor the next one.
TEST_F(NanoVGTest, KeepsDrawingAfterPointsThatAreNotNumbers) {
  const float nan = std::nanf("");
  const Scene bad = [&](NVGcontext* v) {
    nvgStrokeColor(v, nvgRGBA(255, 255, 255, 255));
    nvgBeginPath(v);
    nvgMoveTo(v, 5, 5);
    nvgLineTo(v, nan, 10);
    nvgLineTo(v, 1e9f, -1e9f);
    nvgLineTo(v, 30, 5);
    nvgStroke(v);
    nvgFillColor(v, nvgRGBA(255, 255, 255, 255));
    nvgBeginPath(v);
    nvgMoveTo(v, -1e12f, 1e12f);
    nvgLineTo(v, nan, nan);
    nvgLineTo(v, 1e12f, 1e12f);
    nvgFill(v);
    nvgStrokeWidth(v, nan);
    nvgStroke(v);
    nvgText(v, nan, 3, "Hz", nullptr);
  };
  const Scene good = [](NVGcontext* v) {
    nvgFillColor(v, nvgRGBA(255, 0, 0, 255));
    Rectangle(v, 10, 20, 20, 30);
    nvgFill(v);
  };
  const Picture first = Draw(40, 40, kBlack, [&](NVGcontext* v) {
    bad(v);
    good(v);
  });
  EXPECT_EQ(AtFrame(first, 15, 25), (Rgba{255, 0, 0, 255}));
  const Picture next = Draw(40, 40, kBlack, good);
  ExpectRegion(next, 10, 20, 20, 30, {255, 0, 0, 255}, kBlack);
}

// What is changed between nvgSave and nvgRestore does not outlive the restore; without the
// restore, each change does show (so the comparison can see it).
TEST_F(NanoVGTest, RestoreUndoesWhatChangedSinceSave) {
  const Scene base = [](NVGcontext* v) {
    nvgFillColor(v, nvgRGBA(255, 0, 0, 255));
    nvgStrokeColor(v, nvgRGBA(0, 0, 255, 255));
    nvgStrokeWidth(v, 3.0f);
    nvgFontFace(v, "font");
    nvgFontSize(v, 20.0f);
    nvgTextAlign(v, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
  };
  const Scene draw = [](NVGcontext* v) {
    Rectangle(v, 5, 5, 25, 25);
    nvgFill(v);
    Line(v, 30, 10, 90, 10);
    nvgStroke(v);
    nvgText(v, 40, 30, "Hz", nullptr);
  };
  struct Change {
    const char* what;
    Scene apply;
  };
  const Change changes[] = {
      {"fill colour", [](NVGcontext* v) { nvgFillColor(v, nvgRGBA(0, 255, 0, 255)); }},
      {"stroke colour", [](NVGcontext* v) { nvgStrokeColor(v, nvgRGBA(255, 255, 0, 255)); }},
      {"stroke width", [](NVGcontext* v) { nvgStrokeWidth(v, 7.0f); }},
      {"font size", [](NVGcontext* v) { nvgFontSize(v, 30.0f); }},
      {"alignment", [](NVGcontext* v) { nvgTextAlign(v, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP); }},
      {"font face", [](NVGcontext* v) { nvgFontFace(v, "missing"); }},
      {"nested saves",
       [](NVGcontext* v) {
         nvgFillColor(v, nvgRGBA(0, 255, 0, 255));
         nvgSave(v);
         nvgStrokeWidth(v, 9.0f);
         nvgRestore(v);
       }},
  };
  const Picture plain = Draw(100, 50, kBlack, [&](NVGcontext* v) {
    base(v);
    draw(v);
  });
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const Picture restored = Draw(100, 50, kBlack, [&](NVGcontext* v) {
      base(v);
      nvgSave(v);
      change.apply(v);
      nvgRestore(v);
      draw(v);
    });
    EXPECT_EQ(CountDifferent(restored, plain), 0);
    const Picture kept = Draw(100, 50, kBlack, [&](NVGcontext* v) {
      base(v);
      nvgSave(v);
      change.apply(v);
      draw(v);
    });
    EXPECT_GT(CountDifferent(kept, plain), 0);
  }
  // A restore with nothing saved keeps the state.
  const Picture extra = Draw(100, 50, kBlack, [&](NVGcontext* v) {
    base(v);
    nvgRestore(v);
    draw(v);
  });
  EXPECT_EQ(CountDifferent(extra, plain), 0);
}

// Each frame starts from the reset state, whatever the previous frame left: fill white, stroke
// black 1 wide, miter joins, butt caps, font size 16 left and baseline aligned in the first font.
TEST_F(NanoVGTest, EachFrameStartsFromTheResetState) {
  Draw(100, 60, kGrey, [](NVGcontext* v) {
    nvgFillColor(v, nvgRGBA(255, 0, 0, 255));
    nvgStrokeColor(v, nvgRGBA(0, 255, 0, 255));
    nvgStrokeWidth(v, 6.0f);
    nvgFontSize(v, 40.0f);
    nvgTextAlign(v, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP);
    nvgSave(v);
    nvgSave(v);
  });
  const Scene draw = [](NVGcontext* v) {
    Rectangle(v, 2, 2, 12, 12);
    nvgFill(v);
    Line(v, 20, 50.5f, 60, 50.5f);
    nvgStroke(v);
    nvgText(v, 50, 20, "Hz", nullptr);
  };
  const Picture reset = Draw(100, 60, kGrey, draw);
  for (int y = 2; y < 12; ++y)
    for (int x = 2; x < 12; ++x) EXPECT_EQ(AtFrame(reset, x, y), kWhite) << x << ", " << y;
  EXPECT_EQ(AtFrame(reset, 12, 5), kGrey);
  const Picture explicitDefaults = Draw(100, 60, kGrey, [&](NVGcontext* v) {
    nvgFillColor(v, nvgRGBA(255, 255, 255, 255));
    nvgStrokeColor(v, nvgRGBA(0, 0, 0, 255));
    nvgStrokeWidth(v, 1.0f);
    nvgFontSize(v, 16.0f);
    nvgTextAlign(v, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
    nvgFontFace(v, "font");
    draw(v);
  });
  EXPECT_EQ(CountDifferent(reset, explicitDefaults), 0);
  for (int x = 20; x < 60; ++x) EXPECT_EQ(AtFrame(reset, x, 50), kBlack) << x;
  EXPECT_EQ(AtFrame(reset, 19, 50), kGrey);  // butt caps end at the end points
  EXPECT_EQ(AtFrame(reset, 60, 50), kGrey);
  EXPECT_EQ(AtFrame(reset, 20, 49), kGrey);
  EXPECT_EQ(AtFrame(reset, 20, 51), kGrey);
}

// Miter joins with limit 10 make a square outer corner on a right angle; a sharper angle than the
// limit allows is bevelled.
TEST_F(NanoVGTest, JoinsAreMitredUpToTheLimit) {
  const Picture corner = Draw(80, 80, kBlack, [](NVGcontext* v) {
    nvgStrokeWidth(v, 10.0f);
    nvgStrokeColor(v, nvgRGBA(255, 255, 255, 255));
    nvgBeginPath(v);
    nvgMoveTo(v, 10, 20);
    nvgLineTo(v, 40, 20);
    nvgLineTo(v, 40, 50);
    nvgStroke(v);
  });
  EXPECT_EQ(AtFrame(corner, 44, 15), kWhite);  // the miter's tip region
  EXPECT_EQ(AtFrame(corner, 46, 20), kBlack);
  // 10 degrees between the segments: the miter would be 11.5 widths long, over the limit.
  const Picture sharp = Draw(200, 80, kBlack, [](NVGcontext* v) {
    nvgStrokeWidth(v, 4.0f);
    nvgStrokeColor(v, nvgRGBA(255, 255, 255, 255));
    nvgBeginPath(v);
    nvgMoveTo(v, 10, 40);
    nvgLineTo(v, 100, 40);
    nvgLineTo(v, 10, 40 + 90 * std::tan(10.0f * 3.14159265f / 180.0f));
    nvgStroke(v);
  });
  const Box box = InkBox(sharp, kBlack);
  EXPECT_LE(box.right, 104);  // a miter would reach x = 100 + 2 * 11.5 / 2 * 4 ~ 123
}

// Horizontal alignment by the advance width and vertical alignment by the normalised ascender
// and descender put the inked box where the font's own metrics say, in the frame's terms; and
// the vertical words keep their on-screen meaning: bottom puts the text above the anchor, top
// below it, middle around it.
TEST_F(NanoVGTest, AlignsTextAtTheAnchor) {
  const ReferenceFont font;
  const char* text = "Hz";
  const float size = 20.0f;
  const float x = 100.0f, y = 40.0f;
  const cairo_text_extents_t extents = font.Extents(text, size);
  struct Case {
    int align;
    double shift;     // of the text's start, in advance widths
    double baseline;  // above the anchor, in font sizes
  };
  const double asc = font.Ascender(), desc = font.Descender();
  const Case cases[] = {
      {NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, 0.0, 0.0},
      {NVG_ALIGN_CENTER | NVG_ALIGN_BASELINE, -0.5, 0.0},
      {NVG_ALIGN_RIGHT | NVG_ALIGN_BASELINE, -1.0, 0.0},
      {NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM, 0.0, -desc},
      {NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM, -0.5, -desc},
      {NVG_ALIGN_RIGHT | NVG_ALIGN_BOTTOM, -1.0, -desc},
      {NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, 0.0, -0.5 * (asc + desc)},
      {NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE, -1.0, -0.5 * (asc + desc)},
      {NVG_ALIGN_CENTER | NVG_ALIGN_TOP, -0.5, -asc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    float returned = 0.0f;
    const Picture picture = Draw(200, 80, kBlack, [&](NVGcontext* v) {
      nvgFontFace(v, "font");
      nvgFontSize(v, size);
      nvgFillColor(v, nvgRGBA(255, 255, 255, 255));
      nvgTextAlign(v, c.align);
      returned = nvgText(v, x, y, text, nullptr);
    });
    const Box box = InkBox(picture, kBlack);
    ASSERT_FALSE(box.empty);
    const double start = x + c.shift * extents.x_advance;
    const double baseline = y + c.baseline * size;
    EXPECT_NEAR(box.left, start + extents.x_bearing, 1.5);
    EXPECT_NEAR(box.right, start + extents.x_bearing + extents.width, 1.5);
    EXPECT_NEAR(box.bottom, baseline - (extents.y_bearing + extents.height), 1.5);
    EXPECT_NEAR(box.top, baseline - extents.y_bearing, 1.5);
    EXPECT_NEAR(returned, start + extents.x_advance, 0.01);
    if (c.align & NVG_ALIGN_BOTTOM) {
      EXPECT_GE(box.bottom, y + 2);
    }
    if (c.align & NVG_ALIGN_TOP) {
      EXPECT_LE(box.top, y);
    }
    if (c.align & NVG_ALIGN_MIDDLE) {
      EXPECT_TRUE(box.bottom < y && box.top > y);
    }
    if (c.align & NVG_ALIGN_RIGHT) {
      EXPECT_LE(box.right, x + 1);
    }
    if (c.align & NVG_ALIGN_LEFT) {
      EXPECT_GE(box.left, x);
    }
  }
}

// Text stands upright in the picture shown with row 0 at the top: it matches the same word drawn
// the ordinary way by Cairo and FreeType, and not its mirror images. An upright "d" has its
// ascender above its baseline and its stem on the right.
TEST_F(NanoVGTest, TextIsUprightOnScreen) {
  const ReferenceFont font;
  struct Case {
    const char* text;
    float size;
  };
  for (const Case c : {Case{"d", 48.0f}, Case{"1KHz", 32.0f}, Case{"-60 dB", 14.0f}}) {
    SCOPED_TRACE(c.text);
    const int w = 160, h = 80;
    const float x = 20.0f, y = 20.0f;  // baseline 20 above the bottom edge
    const Picture drawn = Draw(w, h, kBlack, [&](NVGcontext* v) {
      nvgFontFace(v, "font");
      nvgFontSize(v, c.size);
      nvgFillColor(v, nvgRGBA(255, 255, 255, 255));
      nvgText(v, x, y, c.text, nullptr);
    });
    const Picture reference = font.Draw(c.text, c.size, w, h, x, h - y);
    const int ink = InkCount(reference);
    ASSERT_GT(ink, 20);
    const int mismatch = InkMismatch(drawn, reference);
    EXPECT_LE(mismatch, ink / 20) << "of " << ink;
    EXPECT_GT(InkMismatch(drawn, Flipped(reference, true)), 4 * mismatch + ink / 4);
    EXPECT_GT(InkMismatch(drawn, Flipped(reference, false)), 4 * mismatch + ink / 4);
    const Box box = InkBox(drawn, kBlack);
    EXPECT_GE(box.top, y + 0.4 * c.size);      // ascenders well above the baseline
    EXPECT_GE(box.bottom, y - 0.25 * c.size);  // little below it
  }
  const Picture d = Draw(160, 80, kBlack, [](NVGcontext* v) {
    nvgFontSize(v, 48.0f);
    nvgFillColor(v, nvgRGBA(255, 255, 255, 255));
    nvgText(v, 20, 20, "d", nullptr);
  });
  const Box box = InkBox(d, kBlack);
  int highInkLeft = 0, highInkRight = 0;  // ink of the ascender's height, by half of the glyph
  for (int yy = 20 + 30; yy < box.top; ++yy)
    for (int xx = box.left; xx < box.right; ++xx)
      if (Inked(AtFrame(d, xx, yy), kBlack))
        ++(xx < (box.left + box.right) / 2 ? highInkLeft : highInkRight);
  EXPECT_EQ(highInkLeft, 0);
  EXPECT_GT(highInkRight, 20);
}

// Without a font under the face's name, or with nothing to draw, text leaves the image as it was
// and returns the anchor's x.
TEST_F(NanoVGTest, TextWithoutFontOrCharactersDrawsNothing) {
  struct Case {
    const char* what;
    const char* fontFile;  // loaded as "font" into a new context, or none
    const char* face;      // named before drawing, or none
    const char* text;
    int length;  // of the range drawn, or -1 to its terminator
  };
  const Case cases[] = {
      {"no font loaded", nullptr, nullptr, "Hz", -1},
      {"no font loaded, face named", nullptr, "font", "Hz", -1},
      {"a face never loaded", kFontPath, "other", "Hz", -1},
      {"a file that does not load", "/nonexistent/font.ttf", "font", "Hz", -1},
      {"an empty path", "", "font", "Hz", -1},
      {"an empty string", kFontPath, "font", "", -1},
      {"an empty range", kFontPath, "font", "Hz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NVGcontext* ctx = nvgCreateGL2(kGraphFlags);
    if (c.fontFile != nullptr) {
      const int handle = nvgCreateFont(ctx, "font", c.fontFile);
      EXPECT_EQ(handle >= 0, std::string(c.fontFile) == kFontPath);
    }
    float returned = 0.0f;
    const Picture picture = Draw(
        100, 40, kGrey,
        [&](NVGcontext* v) {
          if (c.face != nullptr) nvgFontFace(v, c.face);
          nvgFillColor(v, nvgRGBA(255, 255, 255, 255));
          returned = nvgText(v, 30, 20, c.text, c.length < 0 ? nullptr : c.text + c.length);
        },
        ctx);
    nvgDeleteGL2(ctx);
    ExpectRegion(picture, 0, 0, 0, 0, kGrey, kGrey);
    EXPECT_EQ(returned, 30.0f);
  }
}

// A range ends the text where it says.
TEST_F(NanoVGTest, DrawsTheRangeUpToItsEnd) {
  const char* text = "Hz";
  const Scene setUp = [](NVGcontext* v) { nvgFillColor(v, nvgRGBA(255, 255, 255, 255)); };
  const Picture range = Draw(100, 40, kBlack, [&](NVGcontext* v) {
    setUp(v);
    nvgText(v, 10, 10, text, text + 1);
  });
  const Picture single = Draw(100, 40, kBlack, [&](NVGcontext* v) {
    setUp(v);
    nvgText(v, 10, 10, "H", nullptr);
  });
  EXPECT_GT(InkBox(range, kBlack).right, 15);
  EXPECT_EQ(CountDifferent(range, single), 0);
}

// A fill through a two-entry colour map takes the entry that its fill colour's red selects
// (the lower half of red the first, the upper the second); a stroke keeps its own colour; the
// next frame starts without the map, and a deleted map is none.
TEST_F(NanoVGTest, FillsThroughAColourMap) {
  const NVGcolor entries[] = {nvgRGBA(250, 20, 10, 255), nvgRGBA(10, 30, 240, 255)};
  const int map = nvgCreateColorMap(vg, entries, 2);
  ASSERT_GT(map, 0);
  EXPECT_EQ(nvgCreateColorMap(vg, entries, 0), 0);
  const Rgba first{250, 20, 10, 255}, second{10, 30, 240, 255};
  const struct {
    float red;
    Rgba expected;
  } cases[] = {{0.0f, first},  {0.2f, first},  {0.49f, first},
               {0.5f, second}, {0.9f, second}, {1.0f, second}};
  for (const auto& c : cases) {
    const Picture picture = Draw(20, 20, kBlack, [&](NVGcontext* v) {
      nvgFillColorMap(v, map);
      nvgFillColor(v, {c.red, 0.5f, 0.5f, 1.0f});
      Rectangle(v, 2, 2, 18, 18);
      nvgFill(v);
      nvgStrokeColor(v, nvgRGBA(0, 255, 0, 255));
      nvgStrokeWidth(v, 2.0f);
      Line(v, 0, 1, 20, 1);
      nvgStroke(v);
    });
    EXPECT_EQ(AtFrame(picture, 10, 10), c.expected) << c.red;
    EXPECT_EQ(AtFrame(picture, 10, 0).g, 255) << c.red;
  }
  const Rgba plain{51, 128, 128, 255};
  const auto fill = [](NVGcontext* v) {
    nvgFillColor(v, {0.2f, 0.5f, 0.5f, 1.0f});
    Rectangle(v, 2, 2, 18, 18);
    nvgFill(v);
  };
  EXPECT_EQ(AtFrame(Draw(20, 20, kBlack, fill), 10, 10), plain);
  nvgDeleteColorMap(vg, map);
  EXPECT_EQ(AtFrame(Draw(20, 20, kBlack,
                         [&](NVGcontext* v) {
                           nvgFillColorMap(v, map);
                           fill(v);
                         }),
                    10, 10),
            plain);
}

// Contexts on several threads at once, each with its own OpenGL context, load the font and draw
// the same picture as one thread alone.
TEST_F(NanoVGTest, DrawsTheSameOnSeveralThreadsAtOnce) {
  const auto scene = [](NVGcontext* v) {
    nvgFontFace(v, "font");
    nvgFontSize(v, 14.0f);
    nvgFillColor(v, nvgRGBA(170, 170, 170, 255));
    nvgTextAlign(v, NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM);
    nvgText(v, 60, 10, "1 kHz", nullptr);
    nvgStrokeColor(v, nvgRGBA(200, 200, 255, 255));
    Line(v, 0, 20, 120, 35);
    nvgStroke(v);
  };
  const Picture alone = Draw(120, 40, kBlack, scene);
  constexpr int kThreads = 4;
  std::vector<int> different(kThreads, -1);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto gl = GLOffscreenContext::Create();
      if (gl == nullptr || !gl->MakeCurrent() || !InitGlew()) return;
      {
        LICE_GL_SysBitmap target(120, 40);
        int count = 0;
        for (int frame = 0; frame < 20; ++frame) {
          NVGcontext* ctx = nvgCreateGL2(kGraphFlags);
          nvgCreateFont(ctx, "font", kFontPath);
          target.Clear(0, 0, 0, 255);
          nvgBeginFrame(ctx, 120, 40, 1.0f);
          scene(ctx);
          nvgEndFrame(ctx);
          nvgDeleteGL2(ctx);
          count += CountDifferent(gltest::ReadPicture(target), alone);
        }
        different[static_cast<size_t>(t)] = count;
      }
      gl->ReleaseCurrent();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(different[static_cast<size_t>(t)], 0) << t;
}

// A frame that draws nothing leaves every pixel as it was, even those that are not valid
// premultiplied colours; the frame restores the caller's pixel-store modes and bindings and
// leaves blending off.
TEST_F(NanoVGTest, LeavesTheImageAndOpenGLStateAsItFoundThem) {
  ASSERT_TRUE(image->resize(37, 23));
  LICE_GL_SysBitmap::SetBGRAUploads(true);
  std::vector<uint32_t> pattern;
  pattern.reserve(37 * 23);
  for (int i = 0; i < 37 * 23; ++i) pattern.push_back(0x80c81e0au + static_cast<uint32_t>(i * 977));
  image->Upload(pattern.data(), 37 * 4);
  LICE_GL_SysBitmap::SetBGRAUploads(false);

  LICE_GL_SysBitmap other(4, 4);
  image->Bind();
  glBindTexture(GL_TEXTURE_RECTANGLE, other.GetTexture());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glEnable(GL_BLEND);
  nvgBeginFrame(vg, 37, 23, 1.0f);
  nvgEndFrame(vg);

  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint value = 0;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 7);
  glGetIntegerv(GL_PACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 2);
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &value);
  EXPECT_EQ(static_cast<GLuint>(value), other.GetTexture());
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);

  const Picture after = gltest::ReadPicture(*image);
  EXPECT_EQ(after.argb, pattern);
}

// The frame covers the current viewport of whatever framebuffer is bound: a rectangle texture
// image, a 2D texture or a renderbuffer, and only the viewport.
TEST_F(NanoVGTest, DrawsIntoTheViewportOfTheBoundFramebuffer) {
  enum Kind { kImage, kTexture2D, kRenderbuffer };
  const int w = 100, h = 80;
  const int vx = 20, vy = 10, vw = 50, vh = 40;
  for (const Kind kind : {kImage, kTexture2D, kRenderbuffer}) {
    SCOPED_TRACE(kind);
    GLuint framebuffer = 0, storage = 0;
    if (kind == kImage) {
      ASSERT_TRUE(image->resize(w, h));
      image->Clear(0, 0, 255, 255);
    } else {
      glGenFramebuffers(1, &framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      if (kind == kTexture2D) {
        glGenTextures(1, &storage);
        glBindTexture(GL_TEXTURE_2D, storage);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, storage, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
      } else {
        glGenRenderbuffers(1, &storage);
        glBindRenderbuffer(GL_RENDERBUFFER, storage);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, storage);
      }
      ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
      glClearColor(0, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(vx, vy, vw, vh);
    nvgBeginFrame(vg, vw, vh, 1.0f);
    nvgFillColor(vg, nvgRGBA(255, 0, 0, 255));
    Rectangle(vg, 0, 0, static_cast<float>(vw), static_cast<float>(vh));
    nvgFill(vg);
    nvgFillColor(vg, nvgRGBA(0, 255, 0, 255));
    Rectangle(vg, 0, 0, 2, 2);  // the viewport's bottom-left corner in frame terms
    nvgFill(vg);
    nvgEndFrame(vg);

    std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4));
    if (kind == kImage) {
      image->Bind();
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    }
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int wrong = 0;
    for (int row = 0; row < h; ++row)
      for (int column = 0; column < w; ++column) {
        const unsigned char* p = &rgba[(static_cast<size_t>(row) * w + column) * 4];
        const Rgba got{p[0], p[1], p[2], p[3]};
        const bool inside = column >= vx && column < vx + vw && row >= vy && row < vy + vh;
        // GL row vy + vh - 1 is the viewport's frame y = 0.
        const bool corner = inside && column < vx + 2 && row >= vy + vh - 2;
        const Rgba expected = corner   ? Rgba{0, 255, 0, 255}
                              : inside ? Rgba{255, 0, 0, 255}
                                       : Rgba{0, 0, 255, 255};
        if (got != expected && wrong++ == 0)
          ADD_FAILURE() << column << ", " << row << ": " << got << " not " << expected;
      }
    EXPECT_EQ(wrong, 0);
    if (kind != kImage) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer);
      if (kind == kTexture2D) glDeleteTextures(1, &storage);
      if (kind == kRenderbuffer) glDeleteRenderbuffers(1, &storage);
    }
  }
}

}  // namespace
