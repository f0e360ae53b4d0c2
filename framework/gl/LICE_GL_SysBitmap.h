// An offscreen image in OpenGL: a framebuffer object over an RGBA8 rectangle texture with
// nearest filtering and no depth or stencil. Thread: the one on which its GL context is current
// (with InitGlew done), for every call including construction and destruction.
#pragma once

#include <GL/glew.h>

#include <cstdint>

class LICE_GL_SysBitmap {
 public:
  // Any size from 0 x 0; negative sizes count as 0.
  LICE_GL_SysBitmap(int w, int h);
  ~LICE_GL_SysBitmap();
  LICE_GL_SysBitmap(const LICE_GL_SysBitmap&) = delete;
  LICE_GL_SysBitmap& operator=(const LICE_GL_SysBitmap&) = delete;

  // New size, content undefined. True when the framebuffer is complete at that size (never at
  // 0 x 0).
  bool resize(int w, int h);
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  bool IsComplete() const;

  // Makes the framebuffer the current draw and read target with viewport (0, 0, w, h), an
  // orthographic projection with x to the right and y from 0 at texture row 0 to h at row h,
  // and an identity modelview.
  void Bind();
  // Bind, then fills the image with the colour (each channel 0 to 255).
  void Clear(int r, int g, int b, int a);

  GLuint GetTexture() const { return texture; }

  // Replaces the whole image: the data's first row becomes texture row 0. Rows are strideBytes
  // apart, a multiple of 4. The byte order is the process's, below.
  void Upload(const uint32_t* pixels, int strideBytes);
  // Replaces texture rows [firstRow, firstRow + rows) with the data's rows of the same numbers
  // (the data holds the whole image); rows outside the image are left out.
  void UploadRows(const uint32_t* pixels, int strideBytes, int firstRow, int rows);
  // Writes the w x h pixels, texture row 0 first, rows packed, in the process's byte order.
  void ReadBack(uint32_t* pixels) const;

  // Process-wide byte order of Upload and ReadBack. Set: a uint32 is 0xAARRGGBB (Cairo's ARGB32,
  // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV). Clear (the default): the bytes in memory are R, G,
  // B, A (GL_RGBA with GL_UNSIGNED_BYTE). Set once at start-up, before any image is used.
  static void SetBGRAUploads(bool bgra);
  static bool GetBGRAUploads();

 private:
  GLuint texture = 0;
  GLuint framebuffer = 0;
  int width = 0;
  int height = 0;
};
