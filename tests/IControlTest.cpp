// The control base's behaviours: option-click and double-click resets to the default (on a
// clock the test sets), values from the user clamped and handed to the effect, values from
// the effect kept local, and the redraw flags.
#include <gtest/gtest.h>

#include "framework/gui/IControl.h"
#include "tests/EditorTestHelpers.h"

namespace {

constexpr int kParam = 1;  // integer 0 to 100

// Time in seconds that IControl reads through FakeClock. Tests move it by assignment, so no test
// has to sleep.
double fakeNow = 0.0;
double FakeClock() {
  return fakeNow;
}

// The clock is set on the IControl class, not on one control, so TearDown has to take FakeClock
// out again or later tests in the process would keep reading fakeNow.
class IControlTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 100.0;
    IControl::SetClock(&FakeClock);
  }
  void TearDown() override { IControl::SetClock(nullptr); }

  editortest::RecordingPlug plug;
};

TEST_F(IControlTest, OptionClickResetsToTheDefault) {
  const struct {
    int modifiers;
    double defaultValue;
    double expected;
  } cases[] = {
      {IMouseMod::kOption, 0.25, 0.25},
      {IMouseMod::kOption | IMouseMod::kShift | IMouseMod::kLeft, 0.25, 0.25},
      {IMouseMod::kLeft, 0.25, 0.8},
      {IMouseMod::kShift, 0.25, 0.8},
      {IMouseMod::kOption, -1.0, 0.8},  // no default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "modifiers " << c.modifiers << " default " << c.defaultValue);
    IControl control(&plug, IRECT(0, 0, 10, 10), kParam);
    control.SetValueFromPlug(0.8);
    control.SetDefaultValue(c.defaultValue);
    // All rows share one plug, so the record is emptied here and what follows counts just the
    // changes made by this row's click.
    plug.changes.clear();
    control.OnMouseDown(1, 1, c.modifiers);
    EXPECT_DOUBLE_EQ(control.GetValue(), c.expected);
    // 0.8 is the starting value, so an expected 0.8 marks a row without a reset, where the effect
    // must not hear of any change.
    if (c.expected != 0.8)
      EXPECT_EQ(plug.changes, (std::vector<std::pair<int, double>>{{kParam, c.expected}}));
    else
      EXPECT_TRUE(plug.changes.empty());
  }
}

// The limit is inclusive: 0.25 s still resets and 0.26 s does not. Both 100.0 and 100.25 are exact
// in binary, so rounding cannot tip the border row.
TEST_F(IControlTest, DoubleClickWithin250MsResets) {
  const struct {
    bool clickedBefore;
    double gap;  // seconds from the mouse down to the double click
    double defaultValue;
    bool reset;
  } cases[] = {
      {true, 0.0, 0.5, true},   {true, 0.1, 0.5, true},  {true, 0.25, 0.5, true},
      {true, 0.26, 0.5, false}, {true, 1.0, 0.5, false}, {false, 0.0, 0.5, false},
      {true, 0.1, -1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " clicked " << c.clickedBefore
                                    << " default " << c.defaultValue);
    // A new control for each row, so that a mouse down from an earlier row cannot count as the
    // first click in the row that has none.
    IControl control(&plug, IRECT(0, 0, 10, 10), kParam);
    control.SetValueFromPlug(0.9);
    control.SetDefaultValue(c.defaultValue);
    fakeNow = 100.0;
    if (c.clickedBefore) control.OnMouseDown(1, 1, 0);
    fakeNow = 100.0 + c.gap;
    EXPECT_EQ(control.OnMouseDblClick(1, 1, 0), c.reset);
    EXPECT_DOUBLE_EQ(control.GetValue(), c.reset ? c.defaultValue : 0.9);
  }
}

TEST_F(IControlTest, UserValuesAreClampedAndReachTheEffect) {
  const struct { double in, stored; } cases[] = {{-0.5, 0.0}, {0.3, 0.3}, {1.0, 1.0}, {1.7, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    IControl control(&plug, IRECT(0, 0, 10, 10), kParam);
    control.SetValueFromPlug(0.6);
    // Setting the starting value marks the control dirty; cleaning it lets the later check prove
    // that the user's value asks for the redraw.
    control.SetClean();
    plug.changes.clear();
    control.SetValueFromUserInput(c.in);
    EXPECT_DOUBLE_EQ(control.GetValue(), c.stored);
    EXPECT_TRUE(control.IsDirty());
    // The effect's parameter holds the clamped value, not the raw one: 1.7 arrives as 1.0. Its 100
    // steps hold 0.3 as 30, so stepping does not shift the result.
    EXPECT_DOUBLE_EQ(plug.GetParam(kParam)->GetNormalized(), c.stored);
    EXPECT_EQ(plug.changes, (std::vector<std::pair<int, double>>{{kParam, c.stored}}));
    // The same value again changes nothing and reaches nobody.
    control.SetValueFromUserInput(control.GetValue());
    EXPECT_EQ(plug.changes.size(), 1u);
  }
}

TEST_F(IControlTest, EffectValuesAndUnboundControlsStayLocal) {
  IControl bound(&plug, IRECT(0, 0, 10, 10), kParam);
  bound.SetClean();
  bound.SetValueFromPlug(0.4);
  EXPECT_DOUBLE_EQ(bound.GetValue(), 0.4);
  EXPECT_TRUE(bound.IsDirty());

  IControl unbound(&plug, IRECT(0, 0, 10, 10));
  unbound.SetValueFromUserInput(0.7);
  EXPECT_DOUBLE_EQ(unbound.GetValue(), 0.7);
  // A parameter index without an effect: the value is still stored, and there is no effect to
  // notify.
  IControl noEffect(nullptr, IRECT(0, 0, 10, 10), kParam);
  noEffect.SetValueFromUserInput(0.7);
  EXPECT_TRUE(plug.changes.empty());
}

TEST_F(IControlTest, HideAndGrayOutAskForARedraw) {
  IControl control(&plug, IRECT(0, 0, 10, 10), -1, IChannelBlend(IChannelBlend::kBlendNone, 0.8f));
  control.SetClean();
  control.Hide(true);
  EXPECT_TRUE(control.IsHidden());
  EXPECT_TRUE(control.IsDirty());
  control.SetClean();
  control.GrayOut(true);
  EXPECT_TRUE(control.IsDirty());
  // Graying scales the control's own weight instead of replacing it, so lifting it brings back the
  // full 0.8.
  EXPECT_FLOAT_EQ(control.GetDrawBlend().weight, 0.8f * IControl::kGrayedWeight);
  control.GrayOut(false);
  EXPECT_FLOAT_EQ(control.GetDrawBlend().weight, 0.8f);
  EXPECT_EQ(control.GLDraw(true), nullptr);
  EXPECT_EQ(control.GetGUI(), nullptr);
}

}  // namespace
