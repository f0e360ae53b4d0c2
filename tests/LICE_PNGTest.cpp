// PNG decoding: every colour type arrives as premultiplied ARGB with row 0 at the top, and
// unreadable files leave the bitmap alone with a reason.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/vector/LICE_PNG.h"
#include "tests/EditorTestHelpers.h"

namespace {

// One file to write and the four pixels that decoding it must give; the name becomes the suffix of
// the test's name.
struct DecodeCase {
  const char* name;
  png_uint_32 format;
  // Top row first: the first two pixels are the upper row, so RGBA takes 16 bytes here, gray and
  // palette indices 4.
  std::vector<uint8_t> pixels;    // 2 x 2, in the format's layout
  std::vector<uint8_t> colormap;  // RGBA entries for the palette formats
  // Entry i belongs to the pixel at x = i % 2, y = i / 2, so entry 2 is the lower left one.
  std::vector<LICE_pixel> expected;
};

class LICE_PNGDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(LICE_PNGDecode, PremultipliedARGBTopRowFirst) {
  const DecodeCase& c = GetParam();
  editortest::TempDir dir;
  const auto file = dir.Path() / "image.png";
  ASSERT_TRUE(editortest::WritePng(file, 2, 2, c.format, c.pixels, c.colormap));
  LICE_MemBitmap bmp;
  std::string error;
  ASSERT_TRUE(LICE_LoadPNG(file.c_str(), &bmp, &error)) << error;
  // The bitmap was given no size, so the loader must set it; a wrong size ends the test before
  // pixels outside the bitmap are read.
  ASSERT_EQ(bmp.getWidth(), 2);
  ASSERT_EQ(bmp.getHeight(), 2);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(bmp.getPixel(i % 2, i / 2), c.expected[static_cast<size_t>(i)])
        << "pixel " << i % 2 << "," << i / 2 << std::hex << " got 0x" << bmp.getPixel(i % 2, i / 2)
        << " want 0x" << c.expected[static_cast<size_t>(i)];
}

// Colour channels are expected scaled by alpha / 255: green 255 at alpha 128 becomes 128, and
// white at alpha 51 becomes 51. Where alpha is 0 the colour is lost, so gray 100 and the palette's
// third entry (200, 100, 50) both give 0. Formats without alpha must come out with alpha 255.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, LICE_PNGDecode,
    testing::Values(DecodeCase{"RGBA",
                               PNG_FORMAT_RGBA,
                               {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255},
                               {},
                               {LICE_RGBA(255, 0, 0, 255), LICE_RGBA(0, 128, 0, 128),
                                LICE_RGBA(0, 0, 0, 0), LICE_RGBA(10, 20, 30, 255)}},
                    DecodeCase{"RGB",
                               PNG_FORMAT_RGB,
                               {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3},
                               {},
                               {LICE_RGBA(255, 0, 0, 255), LICE_RGBA(0, 255, 0, 255),
                                LICE_RGBA(0, 0, 255, 255), LICE_RGBA(1, 2, 3, 255)}},
                    DecodeCase{"Gray",
                               PNG_FORMAT_GRAY,
                               {0, 64, 200, 255},
                               {},
                               {LICE_RGBA(0, 0, 0, 255), LICE_RGBA(64, 64, 64, 255),
                                LICE_RGBA(200, 200, 200, 255), LICE_RGBA(255, 255, 255, 255)}},
                    DecodeCase{"GrayAlpha",
                               PNG_FORMAT_GA,
                               {255, 255, 255, 51, 100, 0, 0, 255},
                               {},
                               {LICE_RGBA(255, 255, 255, 255), LICE_RGBA(51, 51, 51, 51),
                                LICE_RGBA(0, 0, 0, 0), LICE_RGBA(0, 0, 0, 255)}},
                    DecodeCase{"Palette",
                               PNG_FORMAT_RGBA_COLORMAP,
                               {0, 1, 2, 1},
                               {255, 255, 0, 255, 0, 0, 255, 255, 200, 100, 50, 0},
                               {LICE_RGBA(255, 255, 0, 255), LICE_RGBA(0, 0, 255, 255),
                                LICE_RGBA(0, 0, 0, 0), LICE_RGBA(0, 0, 255, 255)}}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

TEST(LICE_PNG, UnreadableFilesLeaveTheBitmapAlone) {
  editortest::TempDir dir;
  // The temporary stream closes its file at the end of this statement, so the text is written
  // before the loader opens it.
  std::ofstream(dir.Path() / "text.png") << "not a PNG at all\n";
  { std::ofstream empty(dir.Path() / "empty.png"); }
  std::vector<uint8_t> rgba(4 * 4 * 4, 200);
  ASSERT_TRUE(editortest::WriteRgbaPng(dir.Path() / "whole.png", 4, 4, rgba));
  {  // A file cut off in its image data.
    std::ifstream in(dir.Path() / "whole.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir.Path() / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const char* name : {"missing.png", "text.png", "empty.png", "cut.png"}) {
    SCOPED_TRACE(name);
    // A 3 x 1 bitmap differs in size from the 4 x 4 image, so a resize made before the decoding of
    // cut.png fails would show in the width.
    LICE_MemBitmap bmp(3, 1);
    bmp.setPixel(0, 0, 0x12345678u);
    std::string error;
    EXPECT_FALSE(LICE_LoadPNG((dir.Path() / name).c_str(), &bmp, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(bmp.getWidth(), 3);
    EXPECT_EQ(bmp.getPixel(0, 0), 0x12345678u);
  }
}

}  // namespace
