// Composition of an image into a larger one: placement 1:1 with texture row 0 at the rectangle's
// top edge, opaque copy or premultiplied blending, and the state it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "framework/gl/GLCompose.h"
#include "framework/gl/LICE_GL_SysBitmap.h"
#include "tests/GLTestHelpers.h"

namespace {

using gltest::Rgba;

class GLComposeTest : public gltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    LICE_GL_SysBitmap::SetBGRAUploads(true);
  }
  void TearDown() override {
    LICE_GL_SysBitmap::SetBGRAUploads(false);
    GLTest::TearDown();
  }

  // An image whose every texel is its own colour.
  static Rgba Texel(int column, int row) { return {10 + 40 * column, 20 + 60 * row, 7, 255}; }
  static void Fill(LICE_GL_SysBitmap& image) {
    std::vector<uint32_t> data;
    for (int row = 0; row < image.getHeight(); ++row)
      for (int column = 0; column < image.getWidth(); ++column)
        data.push_back(gltest::ToArgb(Texel(column, row)));
    image.Upload(data.data(), image.getWidth() * 4);
  }
};

TEST_F(GLComposeTest, PlacesTheTextureOneToOneWithRowZeroAtTheTopEdge) {
  LICE_GL_SysBitmap source(5, 3);
  Fill(source);
  LICE_GL_SysBitmap target(20, 12);
  const Rgba background{0, 0, 90, 255};
  struct Place {
    int x, y;
  };
  for (const Place place : {Place{0, 0}, Place{7, 4}, Place{15, 9}}) {
    SCOPED_TRACE(testing::Message() << place.x << ", " << place.y);
    target.Clear(background.r, background.g, background.b, background.a);
    DrawTextureRect(source.GetTexture(), 5, 3, place.x, place.y, 5, 3, false);
    const gltest::Picture picture = gltest::ReadPicture(target);
    for (int row = 0; row < 12; ++row) {
      for (int column = 0; column < 20; ++column) {
        const int i = column - place.x, j = row - place.y;
        const bool inside = i >= 0 && i < 5 && j >= 0 && j < 3;
        ASSERT_EQ(picture.At(column, row), inside ? Texel(i, j) : background)
            << column << ", " << row;
      }
    }
  }
}

// A half-transparent premultiplied pixel replaces what lies beneath without blending, and is
// laid over it with GL_ONE, GL_ONE_MINUS_SRC_ALPHA with it; blending is off afterwards either
// way, even when it was on before.
TEST_F(GLComposeTest, CopiesOrBlendsPremultiplied) {
  const Rgba pixel{64, 32, 0, 128};
  const Rgba background{0, 0, 200, 255};
  struct Case {
    bool blend;
    Rgba expected;
  };
  const Case cases[] = {{false, pixel}, {true, {64, 32, 100, 255}}};
  LICE_GL_SysBitmap source(2, 2);
  const std::vector<uint32_t> data(4, gltest::ToArgb(pixel));
  source.Upload(data.data(), 8);
  LICE_GL_SysBitmap target(6, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend);
    target.Clear(background.r, background.g, background.b, background.a);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);
    DrawTextureRect(source.GetTexture(), 2, 2, 2, 2, 2, 2, c.blend);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
    const gltest::Picture picture = gltest::ReadPicture(target);
    EXPECT_LE(gltest::MaxChannelDifference(picture.At(2, 2), c.expected), 1) << picture.At(2, 2);
    EXPECT_LE(gltest::MaxChannelDifference(picture.At(3, 3), c.expected), 1) << picture.At(3, 3);
    EXPECT_EQ(picture.At(1, 1), background);
    EXPECT_EQ(picture.At(4, 4), background);
  }
}

TEST_F(GLComposeTest, KeepsTheCallersTextureBinding) {
  LICE_GL_SysBitmap source(2, 2);
  LICE_GL_SysBitmap bound(2, 2);
  LICE_GL_SysBitmap target(4, 4);
  target.Clear(0, 0, 0, 255);
  glBindTexture(GL_TEXTURE_RECTANGLE, bound.GetTexture());
  DrawTextureRect(source.GetTexture(), 2, 2, 0, 0, 2, 2, true);
  GLint binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &binding);
  EXPECT_EQ(static_cast<GLuint>(binding), bound.GetTexture());
}

}  // namespace
