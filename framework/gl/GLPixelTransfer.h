// Pixel transfers between client memory and OpenGL without disturbing the caller's state: the
// pixel-store modes and pixel-buffer bindings are kept for a scope, and meanwhile rows of
// rowLength pixels (0: as wide as the image) are packed and unpacked, 4-byte aligned, from and
// to client memory. Thread: the one on which the GL context is current.
#pragma once

#include <GL/glew.h>

#include <initializer_list>

// The name bound to a binding point, e.g. GL_TEXTURE_BINDING_RECTANGLE.
inline GLuint GLBinding(GLenum query) {
  GLint name = 0;
  glGetIntegerv(query, &name);
  return static_cast<GLuint>(name);
}

class GLPixelTransfer {
 public:
  explicit GLPixelTransfer(int rowLength)
      : packBuffer(GLBinding(GL_PIXEL_PACK_BUFFER_BINDING)),
        unpackBuffer(GLBinding(GL_PIXEL_UNPACK_BUFFER_BINDING)) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (const GLenum mode : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(mode, 4);
    for (const GLenum mode : {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH})
      glPixelStorei(mode, rowLength);
    for (const GLenum mode :
         {GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_ROWS,
          GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_UNPACK_LSB_FIRST})
      glPixelStorei(mode, 0);
  }
  ~GLPixelTransfer() {
    glPopClientAttrib();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
  }
  GLPixelTransfer(const GLPixelTransfer&) = delete;
  GLPixelTransfer& operator=(const GLPixelTransfer&) = delete;

 private:
  GLuint packBuffer, unpackBuffer;
};
