// Helpers of the OpenGL tests: an offscreen context current on the test's thread, and pixel
// values read back from images. Test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "framework/gl/GLOffscreenContext.h"
#include "framework/gl/LICE_GL_SysBitmap.h"

namespace gltest {

// One pixel, straight channels 0 to 255.
struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// A pixel of the 0xAARRGGBB byte order.
inline Rgba FromArgb(uint32_t p) {
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
          static_cast<int>(p & 0xff), static_cast<int>(p >> 24)};
}

inline uint32_t ToArgb(const Rgba& c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
         static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b);
}

inline int MaxChannelDifference(const Rgba& x, const Rgba& y) {
  auto d = [](int u, int v) { return u > v ? u - v : v - u; };
  int m = d(x.r, y.r);
  for (int v : {d(x.g, y.g), d(x.b, y.b), d(x.a, y.a)}) m = v > m ? v : m;
  return m;
}

// A picture read back from an image: row 0 is texture row 0, the top of the picture on screen.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;

  Rgba At(int column, int row) const {
    return FromArgb(
        argb[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(column)]);
  }
};

// Reads the image back in the 0xAARRGGBB order, whatever the process's order is.
inline Picture ReadPicture(const LICE_GL_SysBitmap& image) {
  Picture picture{image.getWidth(), image.getHeight(), {}};
  picture.argb.resize(static_cast<size_t>(picture.w) * static_cast<size_t>(picture.h));
  // The process's order is only read, never switched here: pictures are read on several threads
  // at once, and switching it for one would swap the channels of another's read.
  image.ReadBack(picture.argb.data());
  if (!LICE_GL_SysBitmap::GetBGRAUploads()) {
    // Bytes R, G, B, A in memory: a uint32 of 0xAABBGGRR on this little-endian machine.
    for (uint32_t& p : picture.argb)
      p = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
  }
  return picture;
}

// A test whose thread has a current offscreen context with the OpenGL entry points loaded.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = GLOffscreenContext::Create();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->MakeCurrent());
    ASSERT_TRUE(InitGlew());
  }
  // Every OpenGL call of the test was valid.
  void TearDown() override {
    if (context != nullptr && context->IsCurrent()) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }

  std::unique_ptr<GLOffscreenContext> context;
};

}  // namespace gltest
