// The analysis settings on the command line: one option per setting, its name and values taken
// from the settings table, set on an effect instance before it plays and reported in the JSON.
#pragma once

#include <array>
#include <string>

#include "analysis/AnalysisSettings.h"
#include "framework/plugin/AcfInterface.h"
#include "host/AcfHost.h"

namespace CLI {
class App;
}

namespace app {

// Each setting's value (the index of its text), in setting order; 0 where no option chose one.
using SettingChoices = std::array<int, analysis::kNumSettings>;

// Adds one option per setting to cmd: a flag for an off/on setting (--match), else an option
// taking one of the setting's texts (--channel left|right|mid|side, ...), given at most once.
void AddSettingOptions(CLI::App* cmd, SettingChoices* choices);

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
