// The framework's effect side: parameters, the GUI path into the effect, editor attachment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/gui/IGraphics.h"
#include "framework/plugin/IPlugAAX.h"

namespace {

// Three parameters are asked for, but TestPlug sets up only 1 and 2. Parameter 0 stays without a
// type, which the host tests rely on.
IPlugConfig Config() {
  IPlugConfig c;
  c.nParams = 3;
  c.channelIOStr = "1-1-1 2-2-1";
  c.nPresets = 1;
  c.uniqueID = 1234;
  return c;
}

class TestPlug : public IPlugAAX {
 public:
  TestPlug() : IPlugAAX(Config(), AAXDescription{}) {
    GetParam(1)->InitInt("One", 0, 0, 1);
    GetParam(2)->InitInt("Two", 2, 0, 4);
    GetParam(2)->SetIgnoreHostChanges(true);
    // Called after the InitInt calls, so the host's parameters are declared from finished names
    // and ranges.
    DeclareHostParameters();
  }
  void Reset() override { ++resets; }
  void ParameterChanged(int idx) override { changed.push_back(idx); }
  int resets = 0;
  std::vector<int> changed;
};

TEST(IParam, InitIntAndClamping) {
  IParam p;
  EXPECT_EQ(p.Type(), IParam::kTypeNone);
  EXPECT_EQ(p.GetMax(), 1.0);
  // With 2 given for both ends the range becomes 2 to 3, so the default 3 fits unclamped.
  p.InitInt("Name", 3, 2, 2);  // maximum raised to minimum + 1
  EXPECT_EQ(p.Type(), IParam::kTypeInt);
  EXPECT_EQ(p.Value(), 3.0);
  EXPECT_EQ(p.GetMin(), 2.0);
  EXPECT_EQ(p.GetMax(), 3.0);
  EXPECT_EQ(p.GetStep(), 1.0);
  EXPECT_EQ(p.GetShape(), 1.0);
  EXPECT_EQ(p.GetDefault(), 3.0);
  const struct {
    double in, out;
  } cases[] = {{7.0, 3.0}, {-1.0, 2.0}, {2.5, 2.5}, {NAN, 3.0}, {INFINITY, 3.0}};
  // The value carries over between cases: NAN follows 2.5 and must not leave it there. Its result,
  // 3, is both the maximum and the default. Set keeps the fraction of 2.5.
  for (const auto& c : cases) {
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.out) << c.in;
  }
  // 0.4 of the range 2 to 3 is 2.4, which rounds to 2 and so reads back as 0.
  p.SetNormalized(0.4);  // integers land on their step
  EXPECT_EQ(p.Value(), 2.0);
  EXPECT_DOUBLE_EQ(p.GetNormalized(), 0.0);
}

TEST(IParam, NamesAreCutTo31Characters) {
  IParam p;
  p.InitInt("a name that is far longer than thirty-two bytes", 0, 0, 1);
  EXPECT_EQ(std::string(p.GetNameForHost()).size(), 31u);
}

TEST(IPlugBase, DescriptionDefaults) {
  TestPlug plug;
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.NPresets(), 1);
  EXPECT_STREQ(plug.GetPresetName(0), "empty");
  // Fatal, because the lines below index the second entry.
  ASSERT_EQ(plug.GetChannelIOList().size(), 2u);
  EXPECT_EQ(plug.GetChannelIOList()[1].nIn, 2);
  EXPECT_EQ(plug.GetChannelIOList()[1].nSideChain, 1);
  plug.SetHostSampleRate(96000.0);
  EXPECT_EQ(plug.GetSampleRate(), 96000.0);
  EXPECT_EQ(plug.resets, 1);
}

TEST(IPlugBase, ChannelStrings) {
  const struct {
    const char* text;
    std::vector<std::vector<int>> ios;
  } cases[] = {
      {"1-1-1 2-2-1", {{1, 1, 1}, {2, 2, 1}}},
      {"2-2", {{2, 2, 0}}},
      {"", {}},
      {"  1-1-0   ", {{1, 1, 0}}},
  };
  for (const auto& c : cases) {
    const auto ios = IPlugBase::ParseChannelIO(c.text);
    ASSERT_EQ(ios.size(), c.ios.size()) << c.text;
    for (size_t i = 0; i < ios.size(); ++i)
      EXPECT_EQ((std::vector<int>{ios[i].nIn, ios[i].nOut, ios[i].nSideChain}), c.ios[i]) << c.text;
  }
}

TEST(IPlugBase, SetParameterFromGUIReachesParameterHostAndEffect) {
  TestPlug plug;
  // 0.75 of the range 0 to 4 is 3. Ignoring host changes does not hold back a change from the GUI.
  plug.SetParameterFromGUI(2, 0.75);
  EXPECT_EQ(plug.GetParam(2)->Value(), 3.0);
  double host = 0.0;
  // Host identifiers count from 1, so "3" is parameter 2.
  ASSERT_TRUE(plug.GetHostParamNormalized("3", &host));
  EXPECT_DOUBLE_EQ(host, 0.75);
  EXPECT_EQ(plug.changed, (std::vector<int>{2}));
}

TEST(IPlugBase, HostChangesRespectIgnoreHostChanges) {
  TestPlug plug;
  ASSERT_TRUE(plug.SetHostParamNormalized("2", 1.0));
  EXPECT_EQ(plug.GetParam(1)->Value(), 1.0);
  // The call succeeds although the effect keeps its value 2: only the host's copy moves to 1.0,
  // and ParameterChanged is not called for index 2.
  ASSERT_TRUE(plug.SetHostParamNormalized("3", 1.0));
  EXPECT_EQ(plug.GetParam(2)->Value(), 2.0) << "ignored inside the effect";
  double host = 0.0;
  ASSERT_TRUE(plug.GetHostParamNormalized("3", &host));
  EXPECT_EQ(host, 1.0) << "but kept in the host's copy";
  EXPECT_EQ(plug.changed, (std::vector<int>{1}));
  EXPECT_FALSE(plug.SetHostParamNormalized("1", 1.0)) << "parameter 0 has no host parameter";
}

TEST(IPlugBase, AttachEditorPushesNormalisedValuesToBoundControls) {
  TestPlug plug;
  auto* editor = new IGraphics(&plug, 100, 50, 0);
  auto* bound = new IControl(&plug, IRECT(0, 0, 10, 10), 2);
  // Index -1 ties the control to no parameter, so attaching leaves its value at 0.
  auto* unbound = new IControl(&plug, IRECT(0, 0, 10, 10), -1);
  editor->AttachControl(bound);
  editor->AttachControl(unbound);
  // The controls are already on the editor at this point, so attaching it can hand them their
  // values. Parameter 2 holds 2 in the range 0 to 4, which is 0.5 normalised.
  plug.AttachEditor(editor);
  EXPECT_EQ(editor->FPS(), 25);
  EXPECT_DOUBLE_EQ(bound->GetValue(), 0.5);
  EXPECT_EQ(unbound->GetValue(), 0.0);

  // A control the user moves hands its value to the effect.
  bound->SetValueFromUserInput(1.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), 4.0);
}

}  // namespace
