// The effect's configurations that the CLAP and VST3 bridges offer as plug-ins: the first the
// module registers of each main width, mono and stereo (outputs as wide as the inputs, at most
// one side-chain input), in the module's order, each with its effect table. Made once per
// process, on first use; any thread.
#pragma once

#include <cstdint>

#include "framework/plugin/AcfInterface.h"

namespace bridge {

struct ModuleConfigurations {
  static constexpr int32_t kMax = 2;
  struct Configuration {
    AcfComponentDescription component{};
    const AcfEffectInterface* table = nullptr;
  };
  const AcfPluginDescription* description = nullptr;  // null when the module did not start
  Configuration items[kMax];
  int32_t count = 0;
};

const ModuleConfigurations& TheModuleConfigurations();

}  // namespace bridge
