#include "framework/vector/FontFace.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace {

// The process's FreeType library. Its faces are opened and closed under its mutex; Cairo may
// close a face at any time, even while the process exits, so the library is never released.
struct FreeType {
  static FreeType& Get() {
    static auto* freeType = new FreeType;
    return *freeType;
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

}  // namespace

FontFace OpenFontFace(const char* path, unsigned int synthesize) {
  FontFace result;
  if (path == nullptr) return result;
  FreeType& freeType = FreeType::Get();
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(freeType.mutex);
    if (freeType.library == nullptr || FT_New_Face(freeType.library, path, 0, &face) != 0)
      return result;
  }
  // Cairo locks the FreeType face it was given while it renders: one Cairo face per FT_Face.
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, CloseFace) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    CloseFace(face);
    return result;
  }
  if (synthesize != 0) cairo_ft_font_face_set_synthesize(cairoFace, synthesize);
  result.face = cairoFace;
  result.scalable = FT_IS_SCALABLE(face);
  const double ascender = face->ascender, descender = face->descender;
  const double height = ascender - descender;
  if (height > 0.0) {
    result.ascender = ascender / height;
    result.descender = descender / height;
  }
  return result;
}
