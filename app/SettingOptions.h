// The analysis settings on the command line: one option per setting, its name and values taken
// from the settings table, set on an effect instance before it plays and reported in the JSON.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "framework/plugin/AcfInterface.h"
#include "host/AcfHost.h"

namespace app {

// Each setting's value (the index of its text), in setting order; 0 where no option chose one.
using SettingChoices = std::array<int, analysis::kNumSettings>;

// One setting's option: a flag for an off/on setting (--match, no texts), else an option taking
// one of the setting's texts (--channel left|right|mid|side, ...).
struct SettingOption {
  int setting = 0;
  std::string name;                // "--channel"
  std::string help;                // what it does, with its default
  std::vector<std::string> texts;  // the values it takes; empty for a flag
  std::string typeName;            // the values for --help: "left|right|mid|side"
};

// The options of all settings, in setting order; main registers them with the parser.
std::vector<SettingOption> SettingOptions();

// A mono main input has one channel: false with a usage message in *error when --channel asks
// for another.
bool ChannelFitsInputs(const SettingChoices& choices, int numInputs, std::string* error);

// Sets each setting's parameter through the host interface; false with a reason in *error when
// the effect refuses one.
bool ApplySettings(AcfEffect& effect, const SettingChoices& choices, std::string* error);

// The JSON members "settings" (each setting by its text, an off/on one as a boolean) and
// "match_offset_db" (the gain the level match gave the side-chain; null while the match is off
// or no side-chain is connected), without braces.
std::string SettingsJsonMembers(const AcfDisplaySettings& settings, bool sideChainConnected);

}  // namespace app
