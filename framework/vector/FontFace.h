// Font files opened with the process's one FreeType library, as Cairo font faces: the one way the
// vector layer and the bitmap text open a font.
// Any thread: FreeType faces are opened and closed under the library's lock.
#pragma once

#include <cairo.h>

struct FontFace {
  // Null when FreeType cannot read the file. Released with cairo_font_face_destroy, which
  // closes the FreeType face once Cairo no longer uses it.
  cairo_font_face_t* face = nullptr;
  bool scalable = false;  // an outline font, not only bitmaps
  // Ascender and descender (negative) as fractions of the font size: ascender - descender = 1
  // (0.8 and -0.2 for a font that gives no height).
  double ascender = 0.8;
  double descender = -0.2;
};

// The first face of the font file at path, with Cairo's synthesis flags (CAIRO_FT_SYNTHESIZE_*).
FontFace OpenFontFace(const char* path, unsigned int synthesize = 0);
