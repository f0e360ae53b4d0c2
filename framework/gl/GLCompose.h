// Composition of offscreen images into the current OpenGL draw target, as the editor builds its
// view. Thread: the one on which the GL context is current.
#pragma once

#include <GL/glew.h>

// Draws the whole texW x texH rectangle texture over the rectangle (x, y, w, h) of the current
// draw target, whose projection is the one LICE_GL_SysBitmap::Bind sets, so that texture row 0
// lies along the rectangle's edge at y and texel (i, j) covers target pixel (x + i, y + j) when
// the sizes match. Blending is off unless blendPremultiplied asks for GL_ONE,
// GL_ONE_MINUS_SRC_ALPHA; it is off afterwards. Other state is left as it was.
void DrawTextureRect(GLuint rectangleTexture, int texW, int texH, int x, int y, int w, int h,
                     bool blendPremultiplied);
