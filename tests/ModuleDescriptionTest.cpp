// What the module tells a host about itself, through its entry points alone.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/HostHarness.h"

namespace {

TEST(ModuleDescription, ReportsNamesIdsAndVersion) {
  const AcfPluginDescription& d = host::TestModule().Plugin();
  EXPECT_STREQ(d.effectName, "OV Duoscope");
  EXPECT_STREQ(d.manufacturerName, "Orvale");
  EXPECT_STREQ(d.productName, "");
  EXPECT_STREQ(d.channelString, "1-1-1 2-2-1");
  EXPECT_EQ(d.manufacturerId, ACF_FOURCC('O', 'r', 'V', 'a'));
  EXPECT_EQ(d.productId, ACF_FOURCC('c', 'x', 'c', 'u'));
  // The two lower parts take one byte each, so 5, 0 and 7 pack to 327687.
  EXPECT_EQ(d.version, 5u * 65536u + 0u * 256u + 7u);
  EXPECT_EQ(d.latency, 0);
  EXPECT_EQ(d.needsTransport, 1);
  EXPECT_EQ(d.wantsMidi, 0);
  EXPECT_EQ(d.isInstrument, 0);
  EXPECT_NE(std::string(d.effectIdentifier).find("orvale"), std::string::npos);
  EXPECT_EQ(host::TestModule().SdkVersion(), ACF_SDK_VERSION);
}

TEST(ModuleDescription, HasMonoAndStereoConfigurationsWithOneSideChain) {
  const auto& components = host::TestModule().Components();
  // Ends the test on another count, since the loop below indexes both entries.
  ASSERT_EQ(components.size(), 2u);
  struct Expected {
    uint32_t id;
    // Wanted for the inputs and the outputs alike.
    int channels;
  } expected[] = {{ACF_FOURCC('E', 'F', 'N', '1'), 1}, {ACF_FOURCC('E', 'F', 'N', '2'), 2}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(components[i].pluginId, expected[i].id);
    EXPECT_EQ(components[i].numInputs, expected[i].channels);
    EXPECT_EQ(components[i].numOutputs, expected[i].channels);
    EXPECT_EQ(components[i].numSideChainInputs, 1);
    EXPECT_NE(host::TestModule().Factory(expected[i].id), nullptr);
  }
  // An id that neither component carries must get null instead of a factory.
  EXPECT_EQ(host::TestModule().Factory(ACF_FOURCC('E', 'F', 'N', '3')), nullptr);
}

// The first check needs effects made by earlier tests to be destroyed, so one left alive makes
// this test fail too. The inner block ends the life of fx before the last check.
TEST(ModuleDescription, UnloadsOnlyWithoutLiveInstances) {
  EXPECT_TRUE(host::TestModule().CanUnloadNow());
  {
    host::HostEffect fx(host::MonoId());
    EXPECT_FALSE(host::TestModule().CanUnloadNow());
  }
  EXPECT_TRUE(host::TestModule().CanUnloadNow());
}

TEST(ModuleDescription, DeclaresTheMasterBypass) {
  host::HostEffect fx(host::StereoId());
  const auto params = fx.Effect().Parameters();
  // With an empty list, params[0] below would read out of bounds.
  ASSERT_FALSE(params.empty());
  EXPECT_STREQ(params[0].id, "MasterBypassID");
  EXPECT_STREQ(params[0].name, "Master Bypass");
  EXPECT_EQ(params[0].isBoolean, 1);
  EXPECT_EQ(params[0].defaultValue, 0.0);
  // The current value of a fresh instance must agree with the declared default.
  EXPECT_EQ(fx.Effect().GetParameter("MasterBypassID"), 0.0);
  // An unknown id must be answered with an error code, not silently accepted.
  EXPECT_EQ(fx.Effect().SetParameter("no such id", 1.0), ACF_ERR_UNKNOWN_ID);
}

}  // namespace
