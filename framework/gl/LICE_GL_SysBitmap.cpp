/*
 * Holds an image in a rectangle texture and draws into it through a framebuffer object attached to
 * that texture. Sizing, the completeness check and the pixel transfers put the caller's texture
 * and framebuffer bindings back on exit, whereas Bind and Clear leave this image's framebuffer,
 * viewport and matrices in force for the drawing that follows. Transfers in both directions take
 * format and type from one process-wide flag, so pixels read back have the layout of those
 * uploaded as long as the flag stays the same.
 */
#include "framework/gl/LICE_GL_SysBitmap.h"

#include <algorithm>
#include <atomic>

#include "framework/gl/GLPixelTransfer.h"

namespace {

std::atomic<bool> bgraUploads{false};

// Loaded separately from PixelType, so the flag must not change during a transfer: format and type
// have to come from the same setting.
GLenum PixelFormat() {
  return bgraUploads.load() ? GL_BGRA : GL_RGBA;
}
GLenum PixelType() {
  return bgraUploads.load() ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE;
}

// Puts the texture and framebuffer bindings back as they were.
class BindingsKept {
 public:
  BindingsKept()
      : texture(GLBinding(GL_TEXTURE_BINDING_RECTANGLE)),
        drawFramebuffer(GLBinding(GL_DRAW_FRAMEBUFFER_BINDING)),
        readFramebuffer(GLBinding(GL_READ_FRAMEBUFFER_BINDING)) {}
  ~BindingsKept() {
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    // Binding GL_FRAMEBUFFER sets the draw and the read target together, and the caller may have
    // had two different ones, so each is restored by itself.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  }
  BindingsKept(const BindingsKept&) = delete;
  BindingsKept& operator=(const BindingsKept&) = delete;

 private:
  GLuint texture, drawFramebuffer, readFramebuffer;
};

}  // namespace

LICE_GL_SysBitmap::LICE_GL_SysBitmap(int w, int h) {
  glGenTextures(1, &texture);
  glGenFramebuffers(1, &framebuffer);
  resize(w, h);
}

LICE_GL_SysBitmap::~LICE_GL_SysBitmap() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

bool LICE_GL_SysBitmap::resize(int w, int h) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  BindingsKept kept;
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  {
    // Also unbinds any pixel unpack buffer; with one bound, the null pointer below would mean
    // offset 0 in that buffer instead of "no data".
    GLPixelTransfer transfer(0);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
  // Its own BindingsKept nests inside this one: the inner puts back this framebuffer, the outer
  // then the caller's.
  return IsComplete();
}

bool LICE_GL_SysBitmap::IsComplete() const {
  if (width == 0 || height == 0) return false;
  BindingsKept kept;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void LICE_GL_SysBitmap::Bind() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void LICE_GL_SysBitmap::Clear(int r, int g, int b, int a) {
  Bind();
  glClearColor(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
               static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void LICE_GL_SysBitmap::Upload(const uint32_t* pixels, int strideBytes) {
  if (width == 0 || height == 0) return;
  BindingsKept kept;
  GLPixelTransfer transfer(strideBytes / 4);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, PixelFormat(), PixelType(), pixels);
}

void LICE_GL_SysBitmap::UploadRows(const uint32_t* pixels, int strideBytes, int firstRow,
                                   int rows) {
  // The end comes from the unclamped firstRow: with height 100, firstRow -5 and 20 rows, first is
  // 0 and end 15, not 20.
  const int first = std::max(firstRow, 0);
  const int end = std::min(firstRow + std::max(rows, 0), height);
  if (width == 0 || first >= end) return;
  BindingsKept kept;
  GLPixelTransfer transfer(strideBytes / 4);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  // The data starts at image row 0, so the offset uses the clamped row; widening before the
  // multiplication keeps large images from overflowing int.
  const auto* row =
      reinterpret_cast<const unsigned char*>(pixels) + static_cast<ptrdiff_t>(first) * strideBytes;
  glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, first, width, end - first, PixelFormat(), PixelType(),
                  row);
}

void LICE_GL_SysBitmap::ReadBack(uint32_t* pixels) const {
  if (width == 0 || height == 0) return;
  BindingsKept kept;
  GLPixelTransfer transfer(0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadPixels(0, 0, width, height, PixelFormat(), PixelType(), pixels);
}

void LICE_GL_SysBitmap::SetBGRAUploads(bool bgra) {
  bgraUploads.store(bgra);
}

bool LICE_GL_SysBitmap::GetBGRAUploads() {
  return bgraUploads.load();
}
