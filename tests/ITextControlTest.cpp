// Text on the surface: ink lands in the control's rectangle by the alignment with its top at
// the rectangle's top, in the text's colour; measuring agrees with the ink; styles and the
// bundle's font change the glyphs; empty text draws nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Version.h"
#include "framework/gui/IGraphics.h"
#include "framework/gui/ITextControl.h"
#include "tests/EditorTestHelpers.h"

namespace {

using editortest::FindInk;
using editortest::Ink;

constexpr int kSize = 20;
const IColor kRed(255, 255, 0, 0);

class ITextControlTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(IGraphics::kFallbackFont))
      GTEST_SKIP() << "needs " << IGraphics::kFallbackFont;
  }

  // Draws one text control on a fresh 200 x 60 surface and returns the ink.
  Ink DrawText(const IText& text, const char* str, const IRECT& rect) {
    surface = std::make_unique<IGraphics>(nullptr, 200, 60);
    control = new ITextControl(nullptr, rect, text, str);
    surface->AttachControl(control);
    surface->DrawDirtyControls();
    return FindInk(surface->GetBackingStore());
  }

  // A folder without a font: the fallback font is used.
  editortest::ResourceFolder resources;
  std::unique_ptr<IGraphics> surface;
  ITextControl* control = nullptr;
};

TEST_F(ITextControlTest, InkFollowsTheAlignment) {
  const struct {
    int align;
    IRECT rect;
  } cases[] = {
      {IText::kAlignNear, IRECT(20, 10, 180, 40)},
      {IText::kAlignCenter, IRECT(20, 10, 180, 40)},
      {IText::kAlignFar, IRECT(20, 10, 180, 40)},
      // The editor's text rectangles have no height: the text hangs below the top edge.
      {IText::kAlignCenter, IRECT(94, 12, 106, 12)},
      {IText::kAlignNear, IRECT(5, 30, 17, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " rect " << c.rect.L << ","
                                    << c.rect.T << "," << c.rect.R << "," << c.rect.B);
    const IText text(kSize, kRed, "Tahoma", IText::kStyleNormal, c.align);
    const Ink ink = DrawText(text, "Hello", c.rect);
    ASSERT_GT(ink.count, 0);
    switch (c.align) {
      case IText::kAlignNear:
        EXPECT_GE(ink.left, c.rect.L);
        EXPECT_LE(ink.left, c.rect.L + 3);
        break;
      case IText::kAlignCenter:
        EXPECT_NEAR(0.5 * (ink.left + ink.right), 0.5 * (c.rect.L + c.rect.R), 2.0);
        break;
      default:
        EXPECT_LE(ink.right, c.rect.R);
        EXPECT_GE(ink.right, c.rect.R - 3);
        break;
    }
    // Top-aligned: capitals start below the top edge, within the font's ascent.
    EXPECT_GE(ink.top, c.rect.T);
    EXPECT_LE(ink.top, c.rect.T + kSize / 2);
    EXPECT_LE(ink.bottom, c.rect.T + kSize + kSize / 2);
    // Everything drawn lies in the box the surface reports, which is the control's draw area.
    const IRECT box = surface->GetITextBox(text, "Hello", c.rect);
    EXPECT_TRUE(box.Intersect(IRECT(ink.left, ink.top, ink.right, ink.bottom)) ==
                IRECT(ink.left, ink.top, ink.right, ink.bottom));
    EXPECT_EQ(control->GetDrawRECT(), c.rect.Union(box));
  }
}

TEST_F(ITextControlTest, InkHasTheTextsColour) {
  const IText text(kSize, IColor(255, 0, 0, 255), "Tahoma", IText::kStyleNormal, IText::kAlignNear);
  DrawText(text, "Blue ink", IRECT(10, 10, 190, 40));
  const LICE_MemBitmap& store = surface->GetBackingStore();
  int solid = 0;
  for (int y = 0; y < store.getHeight(); ++y)
    for (int x = 0; x < store.getWidth(); ++x) {
      const LICE_pixel p = store.getPixel(x, y);
      if (LICE_GETA(p) == 0) continue;
      ASSERT_EQ(LICE_GETR(p), 0) << x << "," << y;
      ASSERT_EQ(LICE_GETG(p), 0) << x << "," << y;
      EXPECT_EQ(LICE_GETB(p), LICE_GETA(p)) << "premultiplied blue";
      solid += LICE_GETA(p) == 255;
    }
  EXPECT_GT(solid, 20);
}

TEST_F(ITextControlTest, MeasuredWidthMatchesTheInk) {
  IGraphics measurer(nullptr, 10, 10);
  const IText text(kSize, kRed, "Tahoma", IText::kStyleNormal, IText::kAlignNear);
  int shortW = 0, longW = 0, h = 0;
  ASSERT_TRUE(measurer.MeasureIText(text, "Hello", &shortW, &h));
  ASSERT_TRUE(measurer.MeasureIText(text, "Hello, world", &longW, &h));
  EXPECT_GT(longW, shortW);
  EXPECT_GE(h, kSize);
  EXPECT_LE(h, 2 * kSize);
  const Ink ink = DrawText(text, "Hello", IRECT(20, 10, 180, 40));
  EXPECT_NEAR(ink.right - ink.left, shortW, 4);
  int emptyW = -1;
  ASSERT_TRUE(measurer.MeasureIText(text, "", &emptyW, &h));
  EXPECT_EQ(emptyW, 0);
}

TEST_F(ITextControlTest, BoldIsHeavierThanNormal) {
  const IText normal(kSize, kRed, "Tahoma", IText::kStyleNormal, IText::kAlignNear);
  const IText bold(kSize, kRed, "Tahoma", IText::kStyleBold, IText::kAlignNear);
  const int normalInk = DrawText(normal, "Size", IRECT(10, 10, 190, 40)).count;
  const int boldInk = DrawText(bold, "Size", IRECT(10, 10, 190, 40)).count;
  EXPECT_GT(boldInk, normalInk + normalInk / 10);
}

TEST_F(ITextControlTest, BundleFontIsPreferred) {
  const std::filesystem::path boldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  if (!std::filesystem::exists(boldFont)) GTEST_SKIP() << "needs " << boldFont;
  const IText text(kSize, kRed, "Tahoma", IText::kStyleNormal, IText::kAlignNear);
  const int fallbackInk = DrawText(text, "Size", IRECT(10, 10, 190, 40)).count;
  std::filesystem::copy_file(boldFont, resources.Path() / "font.ttf");
  const int bundleInk = DrawText(text, "Size", IRECT(10, 10, 190, 40)).count;
  EXPECT_GT(bundleInk, fallbackInk + fallbackInk / 10);
}

TEST_F(ITextControlTest, EmptyTextDrawsNothingAndNewTextIsRedrawn) {
  const IText text(kSize, kRed, "Tahoma", IText::kStyleNormal, IText::kAlignCenter);
  EXPECT_EQ(DrawText(text, "", IRECT(20, 10, 180, 40)).count, 0);
  control->SetTextFromPlug((std::string("v") + version::kString).c_str());
  EXPECT_TRUE(control->IsDirty());
  surface->DrawDirtyControls();
  const Ink ink = FindInk(surface->GetBackingStore());
  EXPECT_GT(ink.count, 0);
  // Back to a short text: the longer one's ink is cleared.
  control->SetTextFromPlug("v");
  surface->DrawDirtyControls();
  const Ink shorter = FindInk(surface->GetBackingStore());
  EXPECT_GT(shorter.count, 0);
  EXPECT_LT(shorter.right - shorter.left, (ink.right - ink.left) / 2);
}

}  // namespace
