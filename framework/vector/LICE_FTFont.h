// A TrueType font file opened with FreeType and drawn with Cairo into LICE_MemBitmap pixels:
// measuring and drawing one line of UTF-8 text in an IText's size, style, colour, quality
// and orientation. Fonts are shared by the process and live until it exits.
// Any thread: drawing into different bitmaps may run at the same time.
#pragma once

#include <cairo.h>

#include <string>

#include "framework/base/IGraphicsStructs.h"
#include "framework/vector/LICE_MemBitmap.h"

class LICE_FTFont {
 public:
  // Horizontal text metrics in pixels, relative to the pen's start on the baseline (y down).
  struct Metrics {
    double advance = 0.0;  // pen travel
    double ascent = 0.0;   // font's height above the baseline
    double descent = 0.0;  // font's depth below it
    // Ink box of this text.
    double inkLeft = 0.0, inkTop = 0.0, inkRight = 0.0, inkBottom = 0.0;
  };

  // The font in the file at path, opened on first use; nullptr when FreeType cannot read it
  // (remembered, so a missing file is looked at once).
  static const LICE_FTFont* Get(const std::string& path);

  Metrics Measure(const IText& text, const char* str) const;
  // Draws str with the pen at (x, baseline), turned text.orientation degrees counter-clockwise
  // about that point, composed over the pixels and clipped to clip.
  void Draw(LICE_MemBitmap* dest, const IText& text, const char* str, double x, double baseline,
            const IRECT& clip) const;

  const std::string& Path() const { return path; }

 private:
  explicit LICE_FTFont(std::string fontPath) : path(std::move(fontPath)) {}
  bool Open();
  cairo_font_face_t* Face(int style) const;

  std::string path;
  // Regular, synthesised bold and synthesised oblique, indexed by IText::EStyle.
  cairo_font_face_t* faces[3] = {nullptr, nullptr, nullptr};
};
