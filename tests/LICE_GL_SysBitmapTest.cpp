// The OpenGL offscreen image: completeness at the editor's sizes, clearing, the draw target and
// projection it sets, and uploads and read-backs in both byte orders.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "framework/gl/LICE_GL_SysBitmap.h"
#include "tests/GLTestHelpers.h"

namespace {

using gltest::Rgba;

struct Size {
  int w, h;
};

constexpr std::array<Size, 3> kSizes{{{1, 1}, {464, 200}, {1040, 592}}};

class LICE_GL_SysBitmapTest : public gltest::GLTest {
 protected:
  void TearDown() override {
    LICE_GL_SysBitmap::SetBGRAUploads(false);
    GLTest::TearDown();
  }

  // Every pixel of the image equals the colour.
  static void ExpectEverywhere(const LICE_GL_SysBitmap& image, const Rgba& colour) {
    const gltest::Picture picture = gltest::ReadPicture(image);
    ASSERT_EQ(picture.argb.size(), static_cast<size_t>(image.getWidth() * image.getHeight()));
    int wrong = 0;
    for (uint32_t p : picture.argb) wrong += gltest::FromArgb(p) == colour ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "first pixel " << picture.At(0, 0) << " for " << colour;
  }
};

TEST_F(LICE_GL_SysBitmapTest, IsCompleteAtTheEditorsSizes) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    LICE_GL_SysBitmap image(size.w, size.h);
    EXPECT_EQ(image.getWidth(), size.w);
    EXPECT_EQ(image.getHeight(), size.h);
    EXPECT_TRUE(image.IsComplete());
    EXPECT_NE(image.GetTexture(), 0u);
    image.Clear(9, 8, 7, 6);
    ExpectEverywhere(image, {9, 8, 7, 6});
  }
}

TEST_F(LICE_GL_SysBitmapTest, StaysCompleteAcrossResizes) {
  LICE_GL_SysBitmap image(1, 1);
  const std::array<Size, 5> steps{{{1040, 592}, {464, 200}, {1, 1}, {464, 592}, {1040, 200}}};
  for (const Size size : steps) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    EXPECT_TRUE(image.resize(size.w, size.h));
    EXPECT_TRUE(image.IsComplete());
    EXPECT_EQ(image.getWidth(), size.w);
    EXPECT_EQ(image.getHeight(), size.h);
    image.Clear(size.w % 256, size.h % 256, 1, 255);
    ExpectEverywhere(image, {size.w % 256, size.h % 256, 1, 255});
  }
}

TEST_F(LICE_GL_SysBitmapTest, StartsEmptyAndGrowsOnResize) {
  LICE_GL_SysBitmap image(0, 0);
  EXPECT_EQ(image.getWidth(), 0);
  EXPECT_EQ(image.getHeight(), 0);
  EXPECT_FALSE(image.IsComplete());
  ASSERT_TRUE(image.resize(464, 200));
  EXPECT_TRUE(image.IsComplete());
  image.Clear(0, 128, 255, 255);
  ExpectEverywhere(image, {0, 128, 255, 255});
  EXPECT_FALSE(image.resize(0, 0));
  EXPECT_FALSE(image.IsComplete());
}

TEST_F(LICE_GL_SysBitmapTest, ClearsToTheColourExactly) {
  const Rgba colours[] = {{0, 0, 0, 0},         {255, 255, 255, 255}, {1, 2, 3, 4},
                          {254, 253, 252, 251}, {48, 48, 48, 255},    {200, 200, 255, 128}};
  LICE_GL_SysBitmap image(464, 200);
  for (const Rgba& colour : colours) {
    SCOPED_TRACE(testing::Message() << colour);
    image.Clear(colour.r, colour.g, colour.b, colour.a);
    ExpectEverywhere(image, colour);
  }
}

// Bind makes the image the draw target with y = 0 along texture row 0: a one-unit band drawn at
// the bottom of the projection lands in row 0, one at y = h - 1 in the last row.
TEST_F(LICE_GL_SysBitmapTest, BindSetsTheProjectionWithRowZeroAtYZero) {
  LICE_GL_SysBitmap image(40, 30);
  struct Case {
    float y0;
    int row;
  };
  for (const Case c : {Case{0.0f, 0}, Case{12.0f, 12}, Case{29.0f, 29}}) {
    SCOPED_TRACE(c.y0);
    image.Clear(0, 0, 0, 255);
    glViewport(0, 0, 1, 1);  // Bind must set its own
    image.Bind();
    glColor4ub(255, 255, 0, 255);
    glBegin(GL_QUADS);
    glVertex2f(5.0f, c.y0);
    glVertex2f(15.0f, c.y0);
    glVertex2f(15.0f, c.y0 + 1.0f);
    glVertex2f(5.0f, c.y0 + 1.0f);
    glEnd();
    const gltest::Picture picture = gltest::ReadPicture(image);
    for (int row = 0; row < 30; ++row) {
      for (const int column : {4, 5, 14, 15}) {
        const bool inside = row == c.row && column >= 5 && column < 15;
        EXPECT_EQ(picture.At(column, row), (inside ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 0, 255}))
            << column << ", " << row;
      }
    }
  }
}

// Upload then ReadBack returns the same words in both byte orders, from rows with padding; the
// data's first row is texture row 0, and each order means what it says about the channels.
TEST_F(LICE_GL_SysBitmapTest, UploadAndReadBackInBothByteOrders) {
  struct Case {
    bool bgra;
    uint32_t word;  // one pixel as the order stores it
    Rgba channels;  // what OpenGL sees
  };
  const Case cases[] = {
      {true, 0x80402010u, {0x40, 0x20, 0x10, 0x80}},   // 0xAARRGGBB
      {false, 0x80402010u, {0x10, 0x20, 0x40, 0x80}},  // bytes R, G, B, A in memory
  };
  for (const Size size : kSizes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << (c.bgra ? " BGRA" : " RGBA"));
      LICE_GL_SysBitmap::SetBGRAUploads(c.bgra);
      EXPECT_EQ(LICE_GL_SysBitmap::GetBGRAUploads(), c.bgra);
      LICE_GL_SysBitmap image(size.w, size.h);
      const int stride = size.w + 3;  // pixels per row, with padding
      std::vector<uint32_t> data(static_cast<size_t>(stride * size.h), 0xdeadbeefu);
      for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
          data[static_cast<size_t>(y) * stride + x] =
              static_cast<uint32_t>(x * 2654435761u) ^ static_cast<uint32_t>(y * 40503u);
      data[0] = c.word;
      image.Upload(data.data(), stride * 4);
      std::vector<uint32_t> back(static_cast<size_t>(size.w * size.h));
      image.ReadBack(back.data());
      int different = 0;
      for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
          different +=
              back[static_cast<size_t>(y) * size.w + x] == data[static_cast<size_t>(y) * stride + x]
                  ? 0
                  : 1;
      EXPECT_EQ(different, 0);

      // Texture row 0, column 0, as OpenGL reads it, channel by channel.
      unsigned char rgba[4] = {0, 0, 0, 0};
      image.Bind();
      glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      EXPECT_EQ((Rgba{rgba[0], rgba[1], rgba[2], rgba[3]}), c.channels);
    }
  }
}

// UploadRows replaces only the rows asked for, taken from the same rows of the whole data, and
// leaves out rows outside the image.
TEST_F(LICE_GL_SysBitmapTest, UploadRowsReplacesOnlyThoseRows) {
  LICE_GL_SysBitmap::SetBGRAUploads(true);
  constexpr int kW = 5, kH = 8, kStride = 7;
  const std::vector<uint32_t> before(kStride * kH, 0xff111111u);
  std::vector<uint32_t> after(kStride * kH);
  for (size_t i = 0; i < after.size(); ++i) after[i] = 0xff000000u | static_cast<uint32_t>(i);
  struct Case {
    const char* what;
    int first, rows;
    int replacedFirst, replacedEnd;
  };
  const Case cases[] = {
      {"inside", 3, 2, 3, 5},
      {"starting above the image", -2, 4, 0, 2},
      {"running past its end", 6, 9, 6, 8},
      {"none", 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LICE_GL_SysBitmap image(kW, kH);
    image.Upload(before.data(), kStride * 4);
    image.UploadRows(after.data(), kStride * 4, c.first, c.rows);
    std::vector<uint32_t> back(kW * kH);
    image.ReadBack(back.data());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool replaced = y >= c.replacedFirst && y < c.replacedEnd;
        EXPECT_EQ(back[static_cast<size_t>(y * kW + x)],
                  (replaced ? after : before)[static_cast<size_t>(y * kStride + x)])
            << x << ", " << y;
      }
  }
}

// Uploading leaves the unpacking modes and bindings of the caller as they were.
TEST_F(LICE_GL_SysBitmapTest, KeepsTheCallersPixelStoreAndBindings) {
  LICE_GL_SysBitmap image(8, 8);
  LICE_GL_SysBitmap other(4, 4);
  other.Bind();
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  std::vector<uint32_t> pixels(64, 0xff00ff00u);
  image.Upload(pixels.data(), 32);
  image.ReadBack(pixels.data());
  LICE_GL_SysBitmap third(2, 2);
  GLint rowLength = 0, alignment = 0, framebuffer = 0;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  EXPECT_EQ(rowLength, 5);
  EXPECT_EQ(alignment, 8);
  other.Clear(1, 2, 3, 255);
  GLint cleared = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &cleared);
  EXPECT_EQ(framebuffer, cleared);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

}  // namespace
