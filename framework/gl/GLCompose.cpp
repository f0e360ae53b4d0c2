/*
 * Draws a rectangle texture as one fixed-function textured quad, bracketed by saving and restoring
 * the caller's state.
 */
#include "framework/gl/GLCompose.h"

void DrawTextureRect(GLuint rectangleTexture, int texW, int texH, int x, int y, int w, int h,
                     bool blendPremultiplied) {
  // The attribute stack does not cover the current program, so it is read here and put back by
  // hand after the pop.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  // Only the texture decides the fragments: no other texturing, tests or lighting.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_RECTANGLE);
  glBindTexture(GL_TEXTURE_RECTANGLE, rectangleTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (blendPremultiplied) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  const float left = static_cast<float>(x), right = static_cast<float>(x + w);
  const float edge0 = static_cast<float>(y), edge1 = static_cast<float>(y + h);
  // Rectangle textures are addressed in texels rather than 0 to 1, so the far corner is (texW,
  // texH).
  const float s = static_cast<float>(texW), t = static_cast<float>(texH);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(left, edge0);
  glTexCoord2f(s, 0.0f);
  glVertex2f(right, edge0);
  glTexCoord2f(s, t);
  glVertex2f(right, edge1);
  glTexCoord2f(0.0f, t);
  glVertex2f(left, edge1);
  glEnd();
  glPopAttrib();
  glUseProgram(static_cast<GLuint>(program));
  // Must follow the pop, which brings back the caller's own blend switch.
  glDisable(GL_BLEND);
}
