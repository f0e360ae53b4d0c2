// The editor's layout at its three sizes: where every control sits, the attach order, the one
// graph that survives rebuilds, and the composed picture at each size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "Version.h"
#include "editor/EditorLayout.h"
#include "editor/IBitmapControlAnim2.h"
#include "editor/IGUIResizeButtonControl2.h"
#include "editor/IHelpButtonControl.h"
#include "editor/IHoldButtonControl.h"
#include "editor/IResetButtonControl.h"
#include "editor/ISettingButtonControl.h"
#include "effect/Duoscope.h"
#include "framework/gui/IBitmapControl.h"
#include "framework/gui/ITextControl.h"
#include "graph/GraphControl10.h"
#include "tests/EditorTestEffect.h"
#include "tests/GoldenPicture.h"

namespace {

using editortest::Click;
using editortest::ControlsOf;
using editortest::SizeButton;

struct SizeCase {
  int index;
  int width, height;
  int buttonTop;
  int graphWidth, graphHeight;  // base 464 x 200 grown by the editor, in multiples of 4
  int holdLeft, holdRight;      // the hold key, last in the settings' row, left of the logo
};

constexpr SizeCase kCases[] = {
    {0, 464, 266, 208, 464, 200, 388, 420},
    {1, 752, 428, 370, 752, 360, 672, 708},
    {2, 1040, 592, 534, 1040, 524, 672, 708},
};

// Reaches the size by clicking its button, from the small editor.
void Select(effect::Duoscope& fx, int index) {
  IGraphics& surface = *fx.GetGUI();
  if (index == 0) return;
  IGUIResizeButtonControl2* button = SizeButton(surface, index);
  ASSERT_NE(button, nullptr);
  Click(surface, *button);
}

TEST(EditorLayout, ControlsSitWhereTheLayoutPutsThemAtEverySize) {
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(c.width);
    effect::Duoscope fx;
    Select(fx, c.index);
    IGraphics& surface = *fx.GetGUI();
    ASSERT_EQ(surface.Width(), c.width);
    ASSERT_EQ(surface.Height(), c.height);
    const int w = c.width, h = c.height;

    // The background comes first and is copied opaque from the top-left corner.
    auto* background = dynamic_cast<IBitmapControl*>(surface.GetControl(0));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetRECT().L, 0);
    EXPECT_EQ(background->GetRECT().T, 0);
    EXPECT_EQ(background->GetBlend().method, IChannelBlend::kBlendClobber);
    EXPECT_GE(background->GetRECT().W(), w) << "the background covers the editor";
    EXPECT_GE(background->GetRECT().H(), h);

    const auto buttons = ControlsOf<IGUIResizeButtonControl2>(surface);
    ASSERT_EQ(buttons.size(), 3u);
    const int xs[] = {10, 38, 66};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(buttons[static_cast<size_t>(i)]->GetRECT().L, xs[i]);
      EXPECT_EQ(buttons[static_cast<size_t>(i)]->GetRECT().T, c.buttonTop);
      EXPECT_EQ(buttons[static_cast<size_t>(i)]->ParamIdx(), 2 + i);
      EXPECT_EQ(buttons[static_cast<size_t>(i)]->GetValue(), i == c.index ? 1.0 : 0.0);
    }

    const auto texts = ControlsOf<ITextControl>(surface);
    const auto version = std::find_if(texts.begin(), texts.end(), [](const ITextControl* t) {
      return t->GetTextString() == std::string("v") + version::kString;
    });
    ASSERT_NE(version, texts.end());
    EXPECT_EQ((*version)->GetRECT().T, h - 15) << "its top 15 pixels above the bottom edge";
    EXPECT_EQ(((*version)->GetRECT().L + (*version)->GetRECT().R) / 2, w / 2);
    EXPECT_EQ((*version)->GetIText().align, IText::kAlignCenter);

    const auto logos = ControlsOf<IBitmapControlAnim2>(surface);
    ASSERT_EQ(logos.size(), 1u);
    EXPECT_EQ(logos[0]->GetRECT().R, w) << "bottom right";
    EXPECT_EQ(logos[0]->GetRECT().B, h - 1);
    EXPECT_EQ(logos[0]->GetBitmap().N, 31);

    const auto help = ControlsOf<IHelpButtonControl>(surface);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0]->GetRECT().R, w - 44);
    EXPECT_EQ(help[0]->GetRECT().B, h - 4);
    EXPECT_EQ(help[0]->GetFilePath(), surface.GetResourceDir() + "/OV-Duoscope_manual-EN.pdf");

    // The name image: the plain bitmap control other than the background.
    int names = 0;
    for (IBitmapControl* bitmap : ControlsOf<IBitmapControl>(surface)) {
      if (typeid(*bitmap) != typeid(IBitmapControl) || bitmap == background) continue;
      ++names;
      EXPECT_EQ(bitmap->GetRECT().L, 5) << "bottom left";
      EXPECT_EQ(bitmap->GetRECT().B, h - 13);
      EXPECT_TRUE(bitmap->GetIgnoreMouse());
    }
    EXPECT_EQ(names, 1);

    const auto holds = ControlsOf<IHoldButtonControl>(surface);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0]->GetRECT().L, c.holdLeft);
    EXPECT_EQ(holds[0]->GetRECT().R, c.holdRight);
    EXPECT_EQ(holds[0]->GetRECT().T, c.buttonTop);
    EXPECT_EQ(holds[0]->GetRECT().H(), 24);
    EXPECT_LE(holds[0]->GetRECT().R, logos[0]->GetRECT().L);
    EXPECT_EQ(holds[0]->ParamIdx(), -1) << "bound to no parameter";
    EXPECT_EQ(holds[0]->GetShownText(), "hold");

    const auto graphs = ControlsOf<graph::GraphControl10>(surface);
    ASSERT_EQ(graphs.size(), 1u) << "exactly one graph, the one the effect keeps";
    EXPECT_EQ(graphs[0], fx.GetGraph());
    int gw = 0, gh = 0;
    graphs[0]->GetSize(gw, gh);
    EXPECT_EQ(gw, c.graphWidth);
    EXPECT_EQ(gh, c.graphHeight);
    EXPECT_EQ(graphs[0]->GetRECT().L, 0);
    EXPECT_EQ(graphs[0]->GetRECT().T, 0);
  }
}

// First build: images, then the graph, the size buttons and the settings' row, then the texts. A
// rebuild puts the graph after everything else.
TEST(EditorLayout, AttachOrderOfTheFirstBuildAndOfARebuild) {
  effect::Duoscope fx;
  IGraphics& surface = *fx.GetGUI();
  const auto kinds = [&] {
    std::string order;
    for (IControl* control : editortest::AllControls(surface)) {
      if (dynamic_cast<graph::GraphControl10*>(control)) {
        order += 'G';
      } else if (dynamic_cast<IGUIResizeButtonControl2*>(control)) {
        order += 'S';
      } else if (dynamic_cast<IBitmapControlAnim2*>(control)) {
        order += 'L';
      } else if (dynamic_cast<ISettingButtonControl*>(control)) {
        order += 'K';
      } else if (dynamic_cast<IResetButtonControl*>(control)) {
        order += 'R';
      } else if (dynamic_cast<IHoldButtonControl*>(control)) {
        order += 'D';
      } else if (dynamic_cast<IHelpButtonControl*>(control)) {
        order += 'H';
      } else if (dynamic_cast<ITextControl*>(control)) {
        order += 'T';
      } else {
        order += 'B';  // background or name image
      }
    }
    return order;
  };
  // Background, logo, name, help; graph, three size buttons, four settings' keys, the reset
  // and the hold key; version text, three (empty) labels.
  EXPECT_EQ(kinds(), "BLBHGSSSKKKKRDTTTT");
  Click(surface, *SizeButton(surface, 1));
  EXPECT_EQ(kinds(), "BLBHSSSKKKKRDTTTTG");
  Click(surface, *SizeButton(surface, 0));
  EXPECT_EQ(kinds(), "BLBHSSSKKKKRDTTTTG");
}

// The ink width FreeType gives str at size pixels in the font file, unhinted: from the first
// glyph's left edge to the last one's right edge.
double InkWidth(const char* fontFile, const std::string& str, int size) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return -1.0;
  double left = 0.0, right = 0.0, pen = 0.0;
  if (FT_New_Face(library, fontFile, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, size) == 0) {
    for (size_t i = 0; i < str.size(); ++i) {
      if (FT_Load_Char(face, static_cast<unsigned char>(str[i]), FT_LOAD_NO_HINTING) != 0) break;
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      if (i == 0) left = pen + m.horiBearingX / 64.0;
      right = pen + (m.horiBearingX + m.width) / 64.0;
      pen += face->glyph->linearHoriAdvance / 65536.0;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return right - left;
}

// The footer: the version text in the middle of the bottom edge is drawn in Wine's Tahoma, the
// face it names (the graph keeps font.ttf): its ink is as wide as Tahoma's glyphs make it, not
// DejaVu Sans's, and the strip matches its golden picture.
TEST(EditorLayout, TheVersionTextIsDrawnInTahoma) {
  effect::Duoscope fx;
  const gltest::Picture editor = editortest::ComposedEditor(fx);
  if (editor.argb.empty()) GTEST_SKIP() << "no offscreen OpenGL";
  constexpr int kStripW = 160, kStripH = 24;
  const int left = editor.w / 2 - kStripW / 2, top = editor.h - kStripH;
  gltest::Picture strip{kStripW, kStripH, {}};
  for (int y = top; y < editor.h; ++y)
    for (int x = left; x < left + kStripW; ++x)
      strip.argb.push_back(editor.argb[static_cast<size_t>(y) * static_cast<size_t>(editor.w) +
                                       static_cast<size_t>(x)]);
  // The text's ink: the columns with a pixel at least half as far from the footer's ground as
  // the text's strongest, where the glyphs' edges lie.
  const gltest::Rgba ground = strip.At(0, kStripH - 1);
  int strongest = 0;
  for (int x = 0; x < kStripW; ++x)
    for (int y = 0; y < kStripH; ++y)
      strongest = std::max(strongest, gltest::MaxChannelDifference(strip.At(x, y), ground));
  int first = -1, last = -1;
  for (int x = 0; x < kStripW; ++x)
    for (int y = 0; y < kStripH; ++y)
      if (2 * gltest::MaxChannelDifference(strip.At(x, y), ground) >= strongest) {
        if (first < 0) first = x;
        last = x;
      }
  ASSERT_GE(first, 0) << "no version text";
  const std::string text = std::string("v") + version::kString;
  const double tahoma = InkWidth("/usr/share/wine/fonts/tahoma.ttf", text, 12);
  const double dejavu = InkWidth("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", text, 12);
  ASSERT_GT(std::fabs(tahoma - dejavu), 3.0) << "the two faces must tell apart";
  const double inked = last - first + 1;
  EXPECT_NEAR(inked, tahoma, 2.0) << "DejaVu Sans would be " << dejavu;
  EXPECT_LT(std::fabs(inked - tahoma), std::fabs(inked - dejavu));
  gltest::ExpectMatchesGolden(strip, "editor-footer.png");
}

}  // namespace
