// Rollover and size buttons: a click selects (value 1) and tells the effect once, option-clicks
// and double clicks, the hover image, and the size button's resize after the parameter change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/IGUIResizeButtonControl2.h"
#include "editor/IRolloverButtonControl.h"
#include "framework/gui/IGraphics.h"
#include "tests/EditorTestHelpers.h"

namespace {

constexpr int kParam = 0;  // integer 0 to 100, default 0
// Unlike the 10 by 8 starting surface in both directions, so a resize cannot go unnoticed.
constexpr int kTargetW = 200, kTargetH = 150;

// At namespace scope because the clock is installed as a plain function pointer, which cannot
// carry state. SetUp puts it back to 100 for each test.
double fakeNow = 0.0;
double FakeClock() {
  return fakeNow;
}

// Also lets a test look at the button while the effect handles its parameter change.
class ButtonPlug : public editortest::RecordingPlug {
 public:
  // The change is recorded before the hook runs, so the hook already sees it in changes. The test
  // for an empty hook is needed because calling an empty std::function throws.
  void ParameterChanged(int idx) override {
    RecordingPlug::ParameterChanged(idx);
    if (onChange) onChange();
  }
  std::function<void()> onChange;
};

enum class Kind { kRollover, kResize };

class RolloverButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 100.0;
    IControl::SetClock(&FakeClock);
    // Like the effect: the button being clicked is taken off the surface before the resize
    // destroys the attached controls, and outlives the click.
    plug.beforeResize = [this] {
      events.push_back("before resize");
      // The fixture's unique_ptr owns the button. Left attached, it would be destroyed by the
      // resize and then once more by the fixture.
      if (button && button->GetGUI()) button->GetGUI()->DetachControl(button.get());
    };
    plug.afterResize = [this] { events.push_back("after resize"); };
  }
  // The button must leave the surface while both still exist, since the surface destroys the
  // controls attached to it. The clock is shared by all controls, so it is reset for tests that
  // follow.
  void TearDown() override {
    if (button && button->GetGUI()) button->GetGUI()->DetachControl(button.get());
    IControl::SetClock(nullptr);
  }

  // Assigning to button destroys the previous one, so a test that calls this more than once must
  // detach the old button first. The returned pointer is only borrowed; the fixture keeps
  // ownership.
  IRolloverButtonControl* Make(Kind kind) {
    if (kind == Kind::kRollover)
      button = std::make_unique<IRolloverButtonControl>(&plug, 4, 2, kParam, strip.Bitmap());
    else
      button = std::make_unique<IGUIResizeButtonControl2>(&plug, 4, 2, kParam, strip.Bitmap(),
                                                          IChannelBlend(), kTargetW, kTargetH);
    surface.AttachControl(button.get());
    return button.get();
  }

  // Counts since events was last cleared, so tests clear it just before the action they measure.
  int Resizes() const {
    return static_cast<int>(std::count(events.begin(), events.end(), "after resize"));
  }

  editortest::FrameStrip strip{3};
  ButtonPlug plug;
  IGraphics surface{&plug, 10, 8};
  std::unique_ptr<IRolloverButtonControl> button;
  std::vector<std::string> events;
};

TEST_F(RolloverButtonTest, ClickSelectsAndTellsTheEffectOnlyOnAChange) {
  // Read a row as: the button shows start, is clicked with modifiers, and must end at expected.
  // The effect hears of it only where expected differs from start: 0.5 to 1 gives one change, 1 to
  // 1 gives none.
  const struct {
    Kind kind;
    int modifiers;
    double start;
    double defaultValue;
    double expected;
  } cases[] = {
      {Kind::kRollover, IMouseMod::kLeft, 0.0, 0.0, 1.0},
      {Kind::kRollover, IMouseMod::kLeft, 0.5, 0.0, 1.0},  // clicked while showing the hover
      {Kind::kRollover, IMouseMod::kLeft | IMouseMod::kShift, 0.0, 0.0, 1.0},
      {Kind::kRollover, IMouseMod::kLeft, 1.0, 0.0, 1.0},
      // The option key only resets to the default, when there is one.
      {Kind::kRollover, IMouseMod::kOption, 0.0, -1.0, 0.0},
      {Kind::kRollover, IMouseMod::kOption, 0.0, 0.0, 0.0},
      {Kind::kRollover, IMouseMod::kOption | IMouseMod::kLeft, 1.0, 0.0, 0.0},
      // A size button ignores the option key.
      {Kind::kResize, IMouseMod::kLeft, 0.0, 0.0, 1.0},
      {Kind::kResize, IMouseMod::kRight, 0.5, 0.0, 1.0},
      {Kind::kResize, IMouseMod::kLeft, 1.0, 0.0, 1.0},
      {Kind::kResize, IMouseMod::kOption, 0.0, 0.0, 1.0},
      {Kind::kResize, IMouseMod::kOption | IMouseMod::kLeft, 1.0, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.kind == Kind::kRollover ? "rollover" : "size") << " button, modifiers "
                 << c.modifiers << ", from " << c.start << ", default " << c.defaultValue);
    if (button && button->GetGUI()) button->GetGUI()->DetachControl(button.get());
    IRolloverButtonControl* b = Make(c.kind);
    b->SetValueFromPlug(c.start);
    b->SetDefaultValue(c.defaultValue);
    // Cleared after the preparation, so that only the click itself is measured.
    plug.changes.clear();
    events.clear();
    const IRECT before(0, 0, surface.Width(), surface.Height());

    b->OnMouseDown(5, 3, c.modifiers);

    EXPECT_DOUBLE_EQ(b->GetValue(), c.expected);
    const bool changed = c.expected != c.start;
    if (changed)
      EXPECT_EQ(plug.changes, (std::vector<std::pair<int, double>>{{kParam, c.expected}}));
    else
      EXPECT_TRUE(plug.changes.empty());
    // A size button that is already selected does not resize again, so a click from 1 leaves the
    // surface as it was.
    const bool resized = c.kind == Kind::kResize && changed;
    EXPECT_EQ(Resizes(), resized ? 1 : 0);
    EXPECT_EQ(IRECT(0, 0, surface.Width(), surface.Height()),
              resized ? IRECT(0, 0, kTargetW, kTargetH) : before);
    // Puts the surface back for the next case. Whatever this adds to events is cleared before the
    // next click.
    if (resized) surface.ResizeEditor(10, 8);
  }
}

TEST_F(RolloverButtonTest, SizeButtonResizesAfterTheParameterChangeWhileInItsHandler) {
  // The cast is valid because Make built this kind; IsInHandler is needed from the derived class.
  auto* b = static_cast<IGUIResizeButtonControl2*>(Make(Kind::kResize));
  plug.onChange = [&] {
    events.push_back(std::string("change, in handler ") + (b->IsInHandler() ? "yes" : "no"));
  };
  // The init-capture copies the fixture's hook before the assignment replaces it. It still has to
  // run, as it takes the button off the surface ahead of the resize.
  plug.beforeResize = [&, detach = plug.beforeResize] {
    EXPECT_TRUE(b->IsInHandler());
    detach();
  };
  EXPECT_FALSE(b->IsInHandler());

  b->OnMouseDown(5, 3, IMouseMod::kLeft);

  // The parameter change comes first, so the effect already knows the new selection when the
  // resize begins.
  EXPECT_EQ(events,
            (std::vector<std::string>{"change, in handler yes", "before resize", "after resize"}));
  EXPECT_FALSE(b->IsInHandler());
  EXPECT_EQ(surface.Width(), kTargetW);
  EXPECT_EQ(surface.Height(), kTargetH);
  // The hook detached the button during the click. It can still be read because the fixture owns
  // it.
  EXPECT_EQ(b->GetGUI(), nullptr);
  EXPECT_DOUBLE_EQ(b->GetValue(), 1.0);
}

TEST(IGUIResizeButtonControl2, UnattachedButtonResizesTheEffectsEditor) {
  editortest::RecordingPlug plug;
  // The button below is never attached to a surface, so the resize has to reach this editor
  // through the effect.
  plug.AttachEditor(new IGraphics(&plug, 10, 8));
  editortest::FrameStrip strip(3);
  IGUIResizeButtonControl2 b(&plug, 0, 0, kParam, strip.Bitmap(), IChannelBlend(), kTargetW,
                             kTargetH);
  b.OnMouseDown(1, 1, 0);
  EXPECT_EQ(plug.GetGUI()->Width(), kTargetW);
  EXPECT_EQ(plug.GetGUI()->Height(), kTargetH);
}

TEST_F(RolloverButtonTest, SizeButtonConsumesDoubleClicksWithoutReset) {
  for (const double start : {0.0, 1.0}) {
    SCOPED_TRACE(start);
    if (button && button->GetGUI()) button->GetGUI()->DetachControl(button.get());
    // The round before may have left the surface at the target size.
    surface.ResizeEditor(10, 8);
    IRolloverButtonControl* b = Make(Kind::kResize);
    b->SetValueFromPlug(start);
    b->SetDefaultValue(0.0);
    // From 0 this click selects and resizes, which also detaches the button. From 1 it changes
    // nothing and the button stays attached, so the double click is tried in both states.
    b->OnMouseDown(5, 3, 0);
    // The second click of a double click, in time to reset a plain control to its default.
    fakeNow += 0.1;
    // Drops what the first click recorded; the checks below concern the second one alone.
    plug.changes.clear();
    events.clear();
    EXPECT_TRUE(b->OnMouseDblClick(5, 3, 0));
    // The default is 0, so a reset would show here as 0.
    EXPECT_DOUBLE_EQ(b->GetValue(), 1.0);
    EXPECT_TRUE(plug.changes.empty());
    EXPECT_EQ(Resizes(), 0);
  }
}

TEST_F(RolloverButtonTest, HoverShowsTheMiddleImageWithoutTellingTheEffect) {
  for (const Kind kind : {Kind::kRollover, Kind::kResize}) {
    SCOPED_TRACE(kind == Kind::kRollover ? "rollover" : "size");
    // Only an unselected button changes under the mouse: 0 goes to 0.5 and back, while 1 stays at
    // 1 throughout.
    const struct { double start, over, out; } cases[] = {{0.0, 0.5, 0.0}, {1.0, 1.0, 1.0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.start);
      if (button && button->GetGUI()) button->GetGUI()->DetachControl(button.get());
      IRolloverButtonControl* b = Make(kind);
      b->SetValueFromPlug(c.start);
      // Draws the starting value first, so that a dirty mark seen after the hover comes from the
      // hover.
      surface.DrawDirtyControls();
      plug.changes.clear();
      // A reference, so the pixel reads below see each later redraw.
      const LICE_MemBitmap& store = surface.GetBackingStore();

      b->OnMouseOver(5, 3, 0);
      EXPECT_DOUBLE_EQ(b->GetValue(), c.over);
      EXPECT_EQ(b->IsDirty(), c.over != c.start);
      surface.DrawDirtyControls();
      // Make places the button at 4, 2, so this is its top left pixel. FrameForValue counts frames
      // from 1 and FrameColour from 0, hence the subtraction.
      EXPECT_EQ(store.getPixel(4, 2),
                editortest::FrameStrip::FrameColour(IBitmapControl::FrameForValue(c.over, 3) - 1));
      // Moving over it again changes nothing.
      b->OnMouseOver(6, 3, 0);
      // The redraw cleared the mark, and a second move with the value already at its hover state
      // must not set it again.
      EXPECT_FALSE(b->IsDirty());

      b->OnMouseOut();
      EXPECT_DOUBLE_EQ(b->GetValue(), c.out);
      surface.DrawDirtyControls();
      EXPECT_EQ(store.getPixel(4, 2),
                editortest::FrameStrip::FrameColour(IBitmapControl::FrameForValue(c.out, 3) - 1));
      EXPECT_TRUE(plug.changes.empty());
      // SetValueFromPlug changed the control alone, so the parameter is still 0 even in the case
      // that starts at 1.
      EXPECT_EQ(plug.GetParam(kParam)->GetNormalized(), 0.0);
    }
  }
}

}  // namespace
