// The editor surface: bitmap resources (decoding, cache by ID, missing files), the
// background, drawing frames with each blend, what a draw repaints, the timer, editor
// resizes with the effect's hooks and the view size, and syncing bound controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/gui/IBitmapControl.h"
#include "framework/gui/IGraphics.h"
#include "framework/vector/LICE_MemBitmap.h"
#include "tests/EditorTestHelpers.h"

namespace {

using editortest::RecordingPlug;
using editortest::ResourceFolder;

// Straight RGBA bytes of a w x h image whose pixel (x, y) is (x * 10, y * 10, 100, alpha).
std::vector<uint8_t> Gradient(int w, int h, uint8_t alpha) {
  // The casts come before the products, so the size is computed in size_t and not in int.
  std::vector<uint8_t> rgba(4 * static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows follow one another without padding, four bytes to a pixel: with w = 3, pixel (1, 2)
      // starts at byte 4 * (2 * 3 + 1) = 28. Colours fit a byte for coordinates up to 25; the
      // images here have at most 8 pixels a side.
      uint8_t* p = &rgba[4 * static_cast<size_t>(y * w + x)];
      p[0] = static_cast<uint8_t>(x * 10);
      p[1] = static_cast<uint8_t>(y * 10);
      p[2] = 100;
      p[3] = alpha;
    }
  }
  return rgba;
}

// Counts newline characters, so text after the last newline is not counted as a line.
int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// ---- Bitmap resources. IDs are unique per test: the cache lasts as long as the process.

TEST(IGraphicsLoadIBitmap, DecodesTheResourceByItsLastPathComponent) {
  ResourceFolder resources;
  ASSERT_TRUE(editortest::WriteRgbaPng(resources.Image("strip.png"), 3, 6, Gradient(3, 6, 255)));
  IGraphics surface(nullptr, 10, 10);
  const IBitmap b = surface.LoadIBitmap(1001, "anything/at/all/strip.png", 3);
  ASSERT_NE(b.bitmap, nullptr);
  EXPECT_EQ(b.W, 3);
  EXPECT_EQ(b.H, 6);
  EXPECT_EQ(b.N, 3);
  EXPECT_FALSE(b.framesAreHorizontal);
  EXPECT_EQ(b.FrameHeight(), 2);
  // Decoded pixels are premultiplied by alpha. With alpha 255 that leaves the colours as written,
  // so they can be compared directly.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(IGraphics::DecodedPixels(b)->getPixel(x, y), LICE_RGBA(x * 10, y * 10, 100, 255))
          << x << "," << y;

  // The same file under a second ID, because ID 1001 would return the record cached above.
  const IBitmap horizontal = surface.LoadIBitmap(1002, "resources/img/strip.png", 0, true);
  ASSERT_NE(horizontal.bitmap, nullptr);
  EXPECT_EQ(horizontal.N, 1) << "frames below 1 count as 1";
  EXPECT_TRUE(horizontal.framesAreHorizontal);
}

TEST(IGraphicsLoadIBitmap, CachedByIDForTheProcess) {
  ResourceFolder resources;
  const auto file = resources.Image("cached.png");
  ASSERT_TRUE(editortest::WriteRgbaPng(file, 2, 2, Gradient(2, 2, 255)));
  IGraphics surface(nullptr, 10, 10);
  const IBitmap first = surface.LoadIBitmap(1011, "resources/img/cached.png");
  ASSERT_NE(first.bitmap, nullptr);
  // Pixels are decoded when first needed, not when the header is read. Asking for them here fixes
  // the old content before the file is overwritten below.
  ASSERT_NE(IGraphics::DecodedPixels(first), nullptr);

  // New content under the same name: the ID keeps the pixels decoded first, on any surface
  // and whatever name the later call gives.
  ASSERT_TRUE(editortest::WriteRgbaPng(file, 4, 4, Gradient(4, 4, 128)));
  IGraphics other(nullptr, 10, 10);
  for (const char* name : {"resources/img/cached.png", "resources/img/nonexistent.png"}) {
    SCOPED_TRACE(name);
    const IBitmap again = other.LoadIBitmap(1011, name, 2);
    EXPECT_EQ(again.bitmap, first.bitmap);
    EXPECT_EQ(again.W, 2);
    EXPECT_EQ(again.N, 2) << "the frame count is the caller's";
    // The old file gives (10, 10, 100, 255) at this pixel. The new one, with alpha 128, would give
    // about (5, 5, 50, 128), so a second decode would show.
    EXPECT_EQ(IGraphics::DecodedPixels(again)->getPixel(1, 1), LICE_RGBA(10, 10, 100, 255));
  }
  // Another ID decodes the file as it is now.
  const IBitmap fresh = surface.LoadIBitmap(1012, "cached.png");
  ASSERT_NE(fresh.bitmap, nullptr);
  EXPECT_NE(fresh.bitmap, first.bitmap);
  EXPECT_EQ(fresh.W, 4);
}

TEST(IGraphicsLoadIBitmap, UnreadableResourcesGiveAnEmptyRecordAndOneLineOnce) {
  ResourceFolder resources;
  editortest::Touch(resources.Image("garbage.png"));
  editortest::TempDir noMarker;
  // Each row needs its own ID even where the file name repeats, since both the cache and the
  // single message go by ID. The name ending in a slash has an empty last component.
  const struct {
    int id;
    const char* file;
    bool withResources;
  } cases[] = {
      {1021, "resources/img/missing.png", true},
      {1022, "resources/img/garbage.png", true},
      {1023, "resources/img/", true},
      {1024, "resources/img/missing.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Points the resource lookup at this row's folder for the length of one pass of the loop.
    editortest::ScopedResourceVariable variable(
        (c.withResources ? resources.Path() : noMarker.Path()).string());
    IGraphics surface(nullptr, 10, 10);
    testing::internal::CaptureStderr();
    const IBitmap b = surface.LoadIBitmap(c.id, c.file, 3);
    // The user is told once: another editor loading the same image stays silent.
    IGraphics other(nullptr, 10, 10);
    // This second load runs while stderr is still captured, so the count of one line below covers
    // both surfaces.
    EXPECT_EQ(other.LoadIBitmap(c.id, c.file, 3).bitmap, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.bitmap, nullptr);
    EXPECT_EQ(b.W, 0);
    EXPECT_EQ(b.H, 0);
    EXPECT_EQ(b.N, 0);
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_NE(err.find(std::to_string(c.id)), std::string::npos) << err;
  }
}

// A file whose header reads but whose pixels do not is found out when first drawn: nothing is
// drawn, one line says so, and later draws stay silent.
TEST(IGraphicsLoadIBitmap, PixelsThatCannotBeDecodedDrawNothingAndSaySoOnce) {
  ResourceFolder resources;
  const auto file = resources.Image("truncated.png");
  ASSERT_TRUE(editortest::WriteRgbaPng(file, 8, 8, Gradient(8, 8, 255)));
  // A PNG ends with a 12-byte IEND chunk, so removing 20 bytes also cuts 8 bytes off the chunk
  // before it. The header at the start stays whole, which is why the load still succeeds.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 20);
  IGraphics surface(nullptr, 10, 10);
  const IBitmap b = surface.LoadIBitmap(1041, "resources/img/truncated.png");
  ASSERT_NE(b.bitmap, nullptr) << "the header was read";
  EXPECT_EQ(b.W, 8);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(surface.DrawBitmap(b, IRECT(0, 0, 8, 8)));
  EXPECT_FALSE(surface.DrawBitmap(b, IRECT(0, 0, 8, 8)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(err), 1) << err;
  EXPECT_NE(err.find("truncated.png"), std::string::npos) << err;
  // A record with a non-null bitmap does not promise pixels: after a failed decode this returns
  // null, and callers have to check for it.
  EXPECT_EQ(IGraphics::DecodedPixels(b), nullptr);
}

TEST(IGraphicsLoadIBitmap, BackgroundIsAnOpaqueCopyPlacedFirst) {
  ResourceFolder resources;
  ASSERT_TRUE(editortest::WriteRgbaPng(resources.Image("bg.png"), 4, 3, Gradient(4, 3, 128)));
  IGraphics surface(nullptr, 6, 5);
  // Attached before the background, so that finding the background at index 0 shows it was
  // inserted in front and not appended.
  surface.AttachControl(new IControl(nullptr, IRECT(0, 0, 1, 1)));
  surface.AttachBackground(1031, "resources/img/bg.png");
  ASSERT_EQ(surface.NControls(), 2);
  const IControl* bg = surface.GetControl(0);
  EXPECT_EQ(bg->GetRECT(), IRECT(0, 0, 4, 3));
  EXPECT_EQ(bg->GetBlend().method, IChannelBlend::kBlendClobber);
  EXPECT_EQ(bg->ParamIdx(), -1);
  surface.DrawDirtyControls();
  // Copied as it is, alpha included, not composed.
  const LICE_MemBitmap& store = surface.GetBackingStore();
  // Gradient pixel (3, 2) is (30, 20, 100) with alpha 128. Premultiplying by 128 / 255 gives (15,
  // 10, 50). Composing over the empty store would leave the same pixel, so the blend method is
  // checked separately above.
  EXPECT_EQ(store.getPixel(3, 2), LICE_RGBA(15, 10, 50, 128));
  EXPECT_EQ(store.getPixel(4, 2), 0u);
}

// ---- Drawing frames.

// A 2 x 6 strip of three 2 x 2 frames: opaque red, half-transparent green (premultiplied),
// opaque blue; and the same frames side by side.
struct Strips {
  LICE_MemBitmap vertical{2, 6};
  LICE_MemBitmap horizontal{6, 2};
  Strips() {
    const LICE_pixel colours[3] = {LICE_RGBA(255, 0, 0, 255), LICE_RGBA(0, 128, 0, 128),
                                   LICE_RGBA(0, 0, 255, 255)};
    // f counts from 0 here, while DrawBitmap counts frames from 1. The third frame, f = 2, fills
    // rows 4 and 5 of the vertical strip and columns 4 and 5 of the horizontal one.
    for (int f = 0; f < 3; ++f)
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          vertical.setPixel(i, 2 * f + j, colours[f]);
          horizontal.setPixel(2 * f + i, j, colours[f]);
        }
  }
  // The record points at this object's pixels, so the Strips must outlive every use of it.
  IBitmap Vertical() const { return IBitmap{&vertical, 2, 6, 3, false}; }
  IBitmap Horizontal() const { return IBitmap{&horizontal, 6, 2, 3, true}; }
};

TEST(IGraphicsDrawBitmap, FrameAndBlend) {
  const Strips strips;
  LICE_MemBitmap white(4, 4);
  white.Fill(LICE_RGBA(255, 255, 255, 255));
  const IBitmap whiteBitmap{&white, 4, 4, 1, false};
  const IChannelBlend copy(IChannelBlend::kBlendClobber);

  // Sources are premultiplied, so drawing over white adds 255 minus the source alpha to each
  // channel. Green with alpha 128 gives 0 + 127 for red and blue and 128 + 127 = 255 for green.
  // Half weight first scales the source to alpha 64, giving 191 and 255. Clobber at half weight
  // averages instead: red's empty channels become (0 + 255) / 2, rounded to 128.
  const struct {
    const char* name;
    bool horizontal;
    int frame;
    IChannelBlend blend;
    LICE_pixel expected;
  } cases[] = {
      {"red copied", false, 1, copy, LICE_RGBA(255, 0, 0, 255)},
      {"translucent copied", false, 2, copy, LICE_RGBA(0, 128, 0, 128)},
      {"translucent over white", false, 2, IChannelBlend(), LICE_RGBA(127, 255, 127, 255)},
      {"translucent at half weight", false, 2, IChannelBlend(IChannelBlend::kBlendNone, 0.5f),
       LICE_RGBA(191, 255, 191, 255)},
      {"red mixed half with white", false, 1, IChannelBlend(IChannelBlend::kBlendClobber, 0.5f),
       LICE_RGBA(255, 128, 128, 255)},
      {"blue over white", false, 3, IChannelBlend(), LICE_RGBA(0, 0, 255, 255)},
      {"frame 0 is the first", false, 0, copy, LICE_RGBA(255, 0, 0, 255)},
      {"frame 9 is the last", false, 9, copy, LICE_RGBA(0, 0, 255, 255)},
      {"horizontal translucent copied", true, 2, copy, LICE_RGBA(0, 128, 0, 128)},
      {"horizontal blue", true, 3, IChannelBlend(), LICE_RGBA(0, 0, 255, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new surface for each row, painted opaque white first, so that no blend builds on the
    // result of the row before.
    IGraphics surface(nullptr, 4, 4);
    ASSERT_TRUE(surface.DrawBitmap(whiteBitmap, IRECT(0, 0, 4, 4), 1, &copy));
    // The destination is larger than a frame: only one frame's size is drawn.
    ASSERT_TRUE(surface.DrawBitmap(c.horizontal ? strips.Horizontal() : strips.Vertical(),
                                   IRECT(1, 1, 4, 4), c.frame, &c.blend));
    const LICE_MemBitmap& store = surface.GetBackingStore();
    for (const auto& [x, y] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}})
      EXPECT_EQ(store.getPixel(x, y), c.expected)
          << x << "," << y << std::hex << " got 0x" << store.getPixel(x, y);
    // Pixels (3, 1), (1, 3) and (3, 3) lie inside the destination but beyond the 2 x 2 frame, and
    // (0, 0) lies outside the destination. All must stay white.
    for (const auto& [x, y] : {std::pair{0, 0}, {3, 1}, {1, 3}, {3, 3}})
      EXPECT_EQ(store.getPixel(x, y), LICE_RGBA(255, 255, 255, 255)) << x << "," << y;
  }
}

TEST(IGraphicsDrawBitmap, ClippedToTheSurface) {
  LICE_MemBitmap image(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, LICE_RGBA(x * 50, y * 50, 7, 255));
  const IBitmap bitmap{&image, 3, 3, 1, false};
  const IChannelBlend copy(IChannelBlend::kBlendClobber);
  IGraphics surface(nullptr, 4, 4);
  // Clipping on the left and top must shift the source as well: the rectangle starts at (-2, -1),
  // so surface pixel (0, 0) shows image pixel (2, 1), which is (100, 50, 7). The right edge at 1
  // is exclusive, so column 1 stays empty.
  ASSERT_TRUE(surface.DrawBitmap(bitmap, IRECT(-2, -1, 1, 2), 1, &copy));
  ASSERT_TRUE(surface.DrawBitmap(bitmap, IRECT(3, 3, 6, 6), 1, &copy));
  const LICE_MemBitmap& store = surface.GetBackingStore();
  EXPECT_EQ(store.getPixel(0, 0), LICE_RGBA(100, 50, 7, 255));
  EXPECT_EQ(store.getPixel(0, 1), LICE_RGBA(100, 100, 7, 255));
  EXPECT_EQ(store.getPixel(1, 0), 0u);
  EXPECT_EQ(store.getPixel(3, 3), LICE_RGBA(0, 0, 7, 255));
  // The empty record, as a failed load returns it, is refused with false.
  EXPECT_FALSE(surface.DrawBitmap(IBitmap(), IRECT(0, 0, 4, 4)));
}

// ---- What a draw repaints.

// Records its draws in a shared log; paints its rectangle with a colour when it has one.
class LoggingControl : public IControl {
 public:
  LoggingControl(std::string controlName, const IRECT& r, std::vector<std::string>* logArg,
                 const IBitmap& paintArg = IBitmap())
      : IControl(nullptr, r), name(std::move(controlName)), log(logArg), paint(paintArg) {}
  // The destructor writes to the log too, so the log must outlive the control. The tests declare
  // it before the surface that holds the controls.
  ~LoggingControl() override { log->push_back("destroyed " + name); }
  bool Draw() override {
    log->push_back("draw " + name);
    // Controls without an image just log their draw. Painting goes through GetGUI, so such a
    // control has to be attached first.
    if (paint.bitmap) GetGUI()->DrawBitmap(paint, rect, 1, &blend);
    return true;
  }
  bool OnTimerTick() override {
    // Counts the ticks that reach the control; returning true from here makes the surface mark it
    // for a redraw.
    ++ticks;
    return changeOnTick;
  }

  std::string name;
  std::vector<std::string>* log;
  IBitmap paint;
  int ticks = 0;
  bool changeOnTick = false;
};

TEST(IGraphicsDrawDirtyControls, RepaintsWhatChangedAndWhatOverlapsIt) {
  std::vector<std::string> log;
  IGraphics surface(nullptr, 100, 50);
  auto* back = new LoggingControl("back", IRECT(0, 0, 100, 50), &log);
  auto* left = new LoggingControl("left", IRECT(10, 10, 30, 30), &log);
  auto* right = new LoggingControl("right", IRECT(60, 10, 80, 30), &log);
  // Lies within both left and back, so every region repainted below touches it. Its absence from
  // the log therefore comes from being hidden, not from its position.
  auto* hidden = new LoggingControl("hidden", IRECT(15, 15, 20, 20), &log);
  for (IControl* c : std::initializer_list<IControl*>{back, left, right, hidden})
    surface.AttachControl(c);
  hidden->Hide(true);

  EXPECT_EQ(surface.GetPendingRegion(), IRECT(0, 0, 100, 50)) << "everything before the first draw";
  EXPECT_EQ(surface.DrawDirtyControls(), IRECT(0, 0, 100, 50));
  EXPECT_EQ(log, (std::vector<std::string>{"draw back", "draw left", "draw right"}));
  for (IControl* c : std::initializer_list<IControl*>{back, left, right, hidden})
    EXPECT_FALSE(c->IsDirty());

  log.clear();
  EXPECT_FALSE(surface.DrawDirtyControls().HasArea());
  EXPECT_TRUE(log.empty());

  // Back is clean but overlaps the region, so it is drawn again beneath left. Right lies outside
  // the region and is skipped.
  left->SetDirty(false);
  EXPECT_EQ(surface.DrawDirtyControls(), IRECT(10, 10, 30, 30));
  EXPECT_EQ(log, (std::vector<std::string>{"draw back", "draw left"}));
  EXPECT_FALSE(left->IsDirty());

  // The timer gathers both changes into one region, which the next draw repaints.
  log.clear();
  left->SetDirty(false);
  right->SetDirty(false);
  surface.OnTimer();
  EXPECT_EQ(surface.GetPendingRegion(), IRECT(10, 10, 80, 30));
  // The region gathered by the timer is kept in the surface, so cleaning the controls afterwards
  // must not lose the repaint.
  left->SetClean();
  right->SetClean();
  EXPECT_EQ(surface.DrawDirtyControls(), IRECT(10, 10, 80, 30));
  EXPECT_EQ(log, (std::vector<std::string>{"draw back", "draw left", "draw right"}));
  EXPECT_FALSE(surface.GetPendingRegion().HasArea());
}

TEST(IGraphicsDrawDirtyControls, RedrawingATranslucentControlDoesNotAccumulate) {
  LICE_MemBitmap white(8, 8), green(4, 4);
  white.Fill(LICE_RGBA(255, 255, 255, 255));
  green.Fill(LICE_RGBA(0, 100, 0, 100));
  std::vector<std::string> log;
  IGraphics surface(nullptr, 8, 8);
  auto* back = new LoggingControl("back", IRECT(0, 0, 8, 8), &log, IBitmap{&white, 8, 8, 1, false});
  auto* glass =
      new LoggingControl("glass", IRECT(2, 2, 6, 6), &log, IBitmap{&green, 4, 4, 1, false});
  surface.AttachControl(back);
  surface.AttachControl(glass);
  surface.DrawDirtyControls();
  const LICE_pixel once = surface.GetBackingStore().getPixel(3, 3);
  // Green with alpha 100 over white: red and blue become 255 - 100 = 155, and green becomes 100 +
  // 155 = 255.
  EXPECT_EQ(once, LICE_RGBA(155, 255, 155, 255));
  // Each redraw must start again from the white control beneath. Blending onto the previous result
  // instead would darken red and blue to about 155 * 155 / 255 = 94 after one more pass.
  for (int i = 0; i < 3; ++i) {
    glass->SetDirty(false);
    surface.DrawDirtyControls();
  }
  EXPECT_EQ(surface.GetBackingStore().getPixel(3, 3), once);
  EXPECT_EQ(surface.GetBackingStore().getPixel(0, 0), LICE_RGBA(255, 255, 255, 255));
}

// ---- Timer.

TEST(IGraphicsOnTimer, TicksEverySecondCall) {
  std::vector<std::string> log;
  // A rate of 0 selects the default of 25 frames per second, which makes the timer period 1000 /
  // 25 = 40 ms.
  IGraphics surface(nullptr, 100, 50, 0);
  EXPECT_EQ(surface.FPS(), 25);
  EXPECT_EQ(surface.TimerPeriodMs(), 40);
  auto* a = new LoggingControl("a", IRECT(0, 0, 10, 10), &log);
  auto* b = new LoggingControl("b", IRECT(50, 20, 60, 30), &log);
  b->changeOnTick = true;
  surface.AttachControl(a);
  surface.AttachControl(b);
  // Everything is pending before the first draw; drawing now leaves the regions checked below to
  // come from the ticks alone.
  surface.DrawDirtyControls();

  // Ticks fall on calls 2, 4 and 6, so after call 5 each control has had two.
  const int expectedTicks[] = {0, 1, 1, 2, 2, 3, 3};
  for (int call = 1; call <= 7; ++call) {
    SCOPED_TRACE(call);
    surface.OnTimer();
    EXPECT_EQ(a->ticks, expectedTicks[call - 1]);
    EXPECT_EQ(b->ticks, expectedTicks[call - 1]);
    // Only the control that changed on its tick waits for a redraw.
    EXPECT_EQ(surface.GetPendingRegion(), call % 2 == 0 ? IRECT(50, 20, 60, 30) : IRECT());
    EXPECT_FALSE(a->IsDirty());
    // Empties the pending region after every call, or the region from call 2 would still be there
    // at call 3.
    surface.DrawDirtyControls();
  }
}

// ---- Resizes.

class IGraphicsResize : public testing::Test {
 protected:
  IGraphicsResize() {
    // The callback logs the control count to show when it runs: after the old controls are gone
    // and before the after hook adds new ones.
    surface.SetViewSizeCallback([this](int w, int h) {
      log.push_back("view " + Size(w, h) + " controls " + std::to_string(surface.NControls()));
    });
    plug.beforeResize = [this] {
      log.push_back("before " + Size(surface.Width(), surface.Height()));
    };
    plug.afterResize = [this] {
      const LICE_MemBitmap& store = surface.GetBackingStore();
      log.push_back("after " + Size(surface.Width(), surface.Height()) + " store " +
                    Size(store.getWidth(), store.getHeight()));
      // Controls for the new size belong in this hook, because a resize destroys the ones attached
      // before it.
      surface.AttachControl(new LoggingControl("rebuilt", IRECT(0, 0, 5, 5), &log));
    };
    surface.AttachControl(new LoggingControl("a", IRECT(0, 0, 10, 10), &log));
    surface.AttachControl(new LoggingControl("b", IRECT(0, 0, 10, 10), &log));
    // Uses up the first full draw and its log entries, so each test begins with nothing pending
    // and an empty log.
    surface.DrawDirtyControls();
    log.clear();
  }

  static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

  // Members are destroyed in reverse order, so the surface goes first while the log and the effect
  // it refers to still exist. Keep this order.
  std::vector<std::string> log;
  RecordingPlug plug;
  IGraphics surface{&plug, 464, 266};
};

TEST_F(IGraphicsResize, HooksControlsStoreAndViewInOrder) {
  surface.ResizeEditor(752, 428);
  // The before hook still sees the old size. Then the controls are destroyed, the view is told the
  // new size, and the after hook finds surface and backing store already at 752 x 428.
  EXPECT_EQ(log,
            (std::vector<std::string>{"before 464x266", "destroyed a", "destroyed b",
                                      "view 752x428 controls 0", "after 752x428 store 752x428"}));
  EXPECT_EQ(surface.Width(), 752);
  EXPECT_EQ(surface.Height(), 428);
  ASSERT_EQ(surface.NControls(), 1);
  EXPECT_EQ(surface.GetPendingRegion(), IRECT(0, 0, 752, 428)) << "everything is drawn again";

  log.clear();
  surface.ResizeEditor(752, 428);
  // A zero width, a negative height and a width one above the backing store's limit: none may run
  // a hook or destroy a control.
  for (const auto& [w, h] : {std::pair{0, 100}, {100, -1}, {LICE_MemBitmap::kMaxSide + 1, 100}})
    surface.ResizeEditor(w, h);
  EXPECT_TRUE(log.empty()) << "the same size and impossible sizes change nothing";
  EXPECT_EQ(surface.NControls(), 1);
  EXPECT_EQ(surface.Width(), 752);
}

// Even without contention a caller holding the effect's mutex leaves the resize to the
// editor's thread: the surface's mutex is never taken after the effect's.
TEST_F(IGraphicsResize, InsideTheEffectsMutexIsLeftToTheEditorsThread) {
  {
    WDL_MutexLock effect(&plug.GetMutex());
    surface.ResizeEditor(1040, 592);
  }
  EXPECT_EQ(surface.Width(), 464);
  EXPECT_TRUE(surface.HasRequestedResize());
  // Carries out the stored request now that the effect's mutex is free. The five log entries match
  // a direct resize: before, two destroyed, view, after.
  surface.CatchUp();
  EXPECT_EQ(surface.Width(), 1040);
  EXPECT_EQ(log.size(), 5u);
  EXPECT_FALSE(surface.HasRequestedResize());
}

TEST_F(IGraphicsResize, InsideTheEffectsMutexWhileDrawingWaitsForTheTimer) {
  // Two signals fix the order of the threads: held says that the drawer owns the surface's mutex,
  // and release lets it go.
  std::promise<void> held, release;
  std::thread drawer([&] {
    WDL_MutexLock lock(&surface.GetMutex());
    held.set_value();
    release.get_future().wait();
  });
  // Without this wait the resize could run before the drawer has locked, and the contended case
  // would not be tested.
  held.get_future().wait();
  {
    // A state restore: it must not wait for the surface while it holds the effect.
    WDL_MutexLock effect(&plug.GetMutex());
    // The drawer keeps its lock until release is set further down, so if this call waited for the
    // surface's mutex the test would hang.
    surface.ResizeEditor(752, 428);
  }
  release.set_value();
  // Joining ensures that the surface's mutex is free again before the timer call below needs it.
  drawer.join();
  EXPECT_EQ(surface.Width(), 464);
  EXPECT_TRUE(log.empty());

  surface.OnTimer();
  EXPECT_EQ(surface.Width(), 752);
  EXPECT_EQ(log.front(), "before 464x266");
  EXPECT_EQ(log.back(), "after 752x428 store 752x428");
  log.clear();
  surface.OnTimer();
  EXPECT_TRUE(log.empty()) << "carried out once";
}

// ---- Bound controls.

TEST(IGraphicsSyncControls, BoundControlsTakeValueAndDefault) {
  RecordingPlug plug;
  // 80 on a scale of 0 to 100 is the normalized 0.8 expected below. Parameter 2 is left alone, so
  // its value and default both read 0.5.
  plug.GetParam(1)->Set(80.0);
  IGraphics surface(&plug, 10, 10);
  auto* bound = new IControl(&plug, IRECT(0, 0, 1, 1), 1);
  auto* other = new IControl(&plug, IRECT(0, 0, 1, 1), 2);
  auto* unbound = new IControl(&plug, IRECT(0, 0, 1, 1));
  surface.AttachControl(bound);
  surface.AttachControl(other);
  surface.AttachControl(unbound);
  surface.SyncControls();
  EXPECT_DOUBLE_EQ(bound->GetValue(), 0.8);
  EXPECT_DOUBLE_EQ(bound->GetDefaultValue(), 0.25);
  EXPECT_DOUBLE_EQ(other->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(other->GetDefaultValue(), 0.5);
  EXPECT_DOUBLE_EQ(unbound->GetValue(), 0.0);
  // -1 means that there is no default; syncing leaves an unbound control's value and default
  // untouched.
  EXPECT_DOUBLE_EQ(unbound->GetDefaultValue(), -1.0);
  EXPECT_TRUE(plug.changes.empty()) << "nothing is pushed back";
}

// ---- Mouse events.

class MouseControl : public LoggingControl {
 public:
  using LoggingControl::LoggingControl;
  void OnMouseDown(int, int, int) override {
    log->push_back("down " + name);
    if (releaseSelf) {
      GetGUI()->ReleaseAfterEvent(this);
      // Reads a member after the release, so destroying the control inside ReleaseAfterEvent would
      // make this a use of freed memory.
      log->push_back("still here " + name);  // its own handler goes on after the release
    }
  }
  bool OnMouseDblClick(int, int, int) override {
    log->push_back("double " + name);
    return consumes;
  }
  void OnMouseOver(int, int, int) override { log->push_back("over " + name); }
  void OnMouseOut() override { log->push_back("out " + name); }
  bool releaseSelf = false;
  bool consumes = true;
};

// The members are initialized in the order written, and Add uses both the log and the surface, so
// those two must stay above the controls. The rectangles overlap from 40 to 60 on both axes, so
// (50, 50) hits both controls, and over, attached later, lies on top.
struct MouseScene {
  std::vector<std::string> log;
  IGraphics surface{nullptr, 100, 100};
  MouseControl* under = Add("under", IRECT(0, 0, 60, 60));
  MouseControl* over = Add("over", IRECT(40, 40, 100, 100));
  MouseControl* Add(const char* name, const IRECT& r) {
    auto* control = new MouseControl(name, r, &log);
    surface.AttachControl(control);
    return control;
  }
};

TEST(IGraphicsMouse, GoesToTheLastAttachedControlThatTakesIt) {
  struct Case {
    const char* what;
    std::function<void(MouseScene&)> setUp;
    const char* expected;
  };
  const Case cases[] = {
      {"later control on top", [](MouseScene&) {}, "down over"},
      {"hidden one skipped", [](MouseScene& m) { m.over->Hide(true); }, "down under"},
      {"one ignoring the mouse skipped", [](MouseScene& m) { m.over->SetIgnoreMouse(true); },
       "down under"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MouseScene m;
    c.setUp(m);
    m.surface.OnMouseDown(50, 50, IMouseMod::kLeft);
    // Exactly one entry: the click does not also reach the control underneath.
    ASSERT_EQ(m.log.size(), 1u);
    EXPECT_EQ(m.log[0], c.expected);
  }
  MouseScene m;
  // The point is right of under, which ends at x = 60, and above over, which starts at y = 40.
  m.surface.OnMouseDown(80, 10, 0);
  EXPECT_TRUE(m.log.empty()) << "nothing under the point";
  EXPECT_EQ(m.surface.GetMouseControlIdx(80, 10), -1);
}

TEST(IGraphicsMouse, DoubleClickReportsWhetherItWasConsumed) {
  MouseScene m;
  EXPECT_TRUE(m.surface.OnMouseDblClick(70, 70, 0));
  // The control still gets the double click, but its own answer is what the surface returns.
  m.over->consumes = false;
  EXPECT_FALSE(m.surface.OnMouseDblClick(70, 70, 0));
  EXPECT_FALSE(m.surface.OnMouseDblClick(99, 1, 0)) << "no control there";
}

TEST(IGraphicsMouse, OverAndOutOnlyWithTracking) {
  MouseScene m;
  m.surface.OnMouseOver(10, 10, 0);
  EXPECT_TRUE(m.log.empty()) << "tracking is off by default";
  m.surface.HandleMouseOver(true);
  m.surface.OnMouseOver(10, 10, 0);
  m.surface.OnMouseOver(12, 10, 0);
  m.surface.OnMouseOver(70, 70, 0);
  m.surface.OnMouseOver(80, 10, 0);
  m.surface.OnMouseOver(70, 70, 0);
  m.surface.OnMouseOut();
  // The second move stays within under, so it repeats over without an out. Moving to (70, 70) logs
  // the out before the new over, and (80, 10) hits no control, so it logs just the out. The last
  // entry comes from the mouse leaving the surface.
  const std::vector<std::string> expected = {"over under", "over under", "out under", "over over",
                                             "out over",   "over over",  "out over"};
  EXPECT_EQ(m.log, expected);
}

TEST(IGraphicsMouse, AControlReleasedDuringItsHandlerOutlivesIt) {
  MouseScene m;
  m.over->releaseSelf = true;
  m.surface.OnMouseDown(70, 70, 0);
  // The destruction comes after the handler's last entry, so the surface waits for the handler to
  // return and releases the control before OnMouseDown itself returns.
  const std::vector<std::string> expected = {"down over", "still here over", "destroyed over"};
  EXPECT_EQ(m.log, expected);
  EXPECT_EQ(m.surface.NControls(), 1);

  // Without an event being handled, the next timer call releases it.
  m.log.clear();
  m.surface.ReleaseAfterEvent(m.under);
  EXPECT_TRUE(m.log.empty());
  // A single call is enough: releases do not wait for the second call as the controls' ticks do.
  m.surface.OnTimer();
  EXPECT_EQ(m.log, std::vector<std::string>{"destroyed under"});
  EXPECT_EQ(m.surface.NControls(), 0);
}

TEST(IGraphicsControls, AttachSetsTheSurfaceDetachClearsIt) {
  IGraphics surface(nullptr, 10, 10);
  auto* control = new IControl(nullptr, IRECT(0, 0, 1, 1));
  surface.AttachControl(control);
  EXPECT_EQ(control->GetGUI(), &surface);
  surface.DetachControl(control);
  EXPECT_EQ(control->GetGUI(), nullptr);
  EXPECT_EQ(surface.NControls(), 0);
  // Detaching hands ownership back to the caller, so the control must be deleted here; controls
  // that stay attached belong to the surface.
  delete control;
}

}  // namespace
