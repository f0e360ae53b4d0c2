// Frame selection of bitmap controls: the frame shown for a value, checked by the rule and by
// the pixels a control draws from a strip whose frames have distinct colours.
#include <gtest/gtest.h>

#include "framework/gui/IBitmapControl.h"
#include "framework/gui/IGraphics.h"
#include "framework/vector/LICE_MemBitmap.h"

namespace {

// Frame f (from 1) of a strip of 2 x 2 frames is filled with grey level 8 * f.
LICE_MemBitmap Strip(int frames, bool horizontal) {
  LICE_MemBitmap strip(horizontal ? 2 * frames : 2, horizontal ? 2 : 2 * frames);
  for (int f = 1; f <= frames; ++f)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const int along = 2 * (f - 1) + i;
        strip.setPixel(horizontal ? along : j, horizontal ? j : along,
                       LICE_RGBA(8 * f, 8 * f, 8 * f, 255));
      }
  return strip;
}

struct FrameCase {
  int frames;
  double value;
  int frame;  // from 1
};

const FrameCase kFrameCases[] = {
    {1, 0.0, 1},
    {1, 0.49, 1},
    {1, 0.5, 1},
    {1, 1.0, 1},
    {2, 0.0, 1},
    {2, 0.49, 1},
    {2, 0.5, 2},
    {2, 1.0, 2},
    {3, 0.0, 1},
    {3, 0.49, 2},
    {3, 0.5, 2},
    {3, 1.0, 3},
    {31, 0.0, 1},
    {31, 0.49, 16},
    {31, 0.5, 16},
    {31, 1.0, 31},
    // Outside [0, 1] the frame stays within the strip.
    {3, -0.5, 1},
    {3, 1.5, 3},
};

TEST(IBitmapControl, FrameForValue) {
  for (const FrameCase& c : kFrameCases)
    EXPECT_EQ(IBitmapControl::FrameForValue(c.value, c.frames), c.frame)
        << c.frames << " frames, value " << c.value;
}

TEST(IBitmapControl, DrawsTheFrameOfItsValue) {
  for (const bool horizontal : {false, true}) {
    for (const FrameCase& c : kFrameCases) {
      SCOPED_TRACE(testing::Message() << c.frames << " frames, value " << c.value
                                      << (horizontal ? ", horizontal" : ", vertical"));
      const LICE_MemBitmap strip = Strip(c.frames, horizontal);
      IBitmap bitmap;
      bitmap.bitmap = &strip;
      bitmap.W = strip.getWidth(), bitmap.H = strip.getHeight(), bitmap.N = c.frames;
      bitmap.framesAreHorizontal = horizontal;

      IGraphics surface(nullptr, 6, 6);
      auto* control = new IBitmapControl(nullptr, 3, 1, bitmap);
      surface.AttachControl(control);
      EXPECT_EQ(control->GetRECT(), IRECT(3, 1, 5, 3));
      control->SetValueFromPlug(c.value);
      surface.DrawDirtyControls();
      const LICE_MemBitmap& store = surface.GetBackingStore();
      for (const auto& [x, y] : {std::pair{3, 1}, {4, 1}, {3, 2}, {4, 2}})
        EXPECT_EQ(store.getPixel(x, y), LICE_RGBA(8 * c.frame, 8 * c.frame, 8 * c.frame, 255));
      EXPECT_EQ(store.getPixel(2, 1), 0u);
      EXPECT_EQ(store.getPixel(5, 2), 0u);
      EXPECT_EQ(store.getPixel(3, 3), 0u);
    }
  }
}

TEST(IBitmapControl, WithoutASurfaceNothingIsDrawn) {
  const LICE_MemBitmap strip = Strip(3, false);
  IBitmap bitmap{&strip, 2, 6, 3, false};
  IBitmapControl control(nullptr, 0, 0, bitmap);
  EXPECT_FALSE(control.Draw());
}

}  // namespace
