/*
 * Carries the analysis settings between their table, the command line, the effect and the JSON
 * report. A choice is held as the index of its text in the table: SettingOptions offers the texts,
 * ApplySettings turns the indexes into normalized parameter values, and SettingsJsonMembers turns
 * the values a display was read with back into texts. ChannelFitsInputs needs the main input's
 * channel count, so it can run only after the file has been read.
 */
#include "app/SettingOptions.h"

#include <cstring>
#include <utility>
#include <vector>

#include "app/Report.h"

namespace app {

namespace {

// 999 gives "999 Hz" and 12500 gives "12.5 kHz"; exactly 1000 already counts as "1 kHz".
std::string Hz(double hz) {
  return hz >= 1000.0 ? Number(hz / 1000.0) + " kHz" : Number(hz) + " Hz";
}

// What each setting does, for --help; its name and values come from the table.
std::string Help(int setting) {
  switch (setting) {
    case analysis::kChannelSetting:
      return "main channel analysed: a stereo file's left or right channel, their mid (L+R)/2 "
             "or side (L-R)/2";
    case analysis::kSmoothSetting:
      return "fractional-octave smoothing of both spectra, in octaves";
    case analysis::kMatchSetting:
      return "level match: the side-chain raised or lowered so that the difference averages "
             "0 dB from " +
             Hz(analysis::kMatchLowHz) + " to " + Hz(analysis::kMatchHighHz);
    case analysis::kAverageSetting:
      return "averaging over time: seed (the effect's own time smoothing), slow (a " +
             Number(analysis::kSlowAveragingSeconds) +
             " s time constant), infinite (all the audio since the start)";
    default:
      return {};
  }
}

// The order matters: "off" must be value 0 and "on" value 1, because the flag stores 1 and the
// JSON prints any nonzero value as true.
bool IsOffOn(const analysis::SettingInfo& info) {
  return info.numValues == 2 && std::strcmp(info.texts[0], "off") == 0 &&
         std::strcmp(info.texts[1], "on") == 0;
}

// Only the first numValues entries of the table's text array are values of the setting.
std::vector<std::string> Texts(const analysis::SettingInfo& info) {
  return std::vector<std::string>(info.texts.begin(), info.texts.begin() + info.numValues);
}

// Parameter ids are decimal strings that count from one, so paramIdx 0 becomes "1".
std::string ParameterId(const analysis::SettingInfo& info) {
  return std::to_string(info.paramIdx + 1);
}

}  // namespace

std::vector<SettingOption> SettingOptions() {
  std::vector<SettingOption> options;
  for (int s = 0; s < analysis::kNumSettings; ++s) {
    const analysis::SettingInfo& info = analysis::kSettings[static_cast<size_t>(s)];
    SettingOption option;
    option.setting = s;
    option.name = std::string("--") + info.symbol;
    if (IsOffOn(info)) {
      // The first text is the default because a setting without an option keeps index 0.
      option.help = Help(s) + " (default: " + info.texts[0] + ")";
    } else {
      option.texts = Texts(info);
      option.help = Help(s) + " (default: " + option.texts[0] + ")";
      for (const std::string& t : option.texts)
        option.typeName += (option.typeName.empty() ? "" : "|") + t;
    }
    options.push_back(std::move(option));
  }
  return options;
}

bool ChannelFitsInputs(const SettingChoices& choices, int numInputs, std::string* error) {
  const analysis::SettingInfo& info = analysis::kSettings[analysis::kChannelSetting];
  const int channel = choices[analysis::kChannelSetting];
  // Index 0 is the one channel a mono file has, so it passes with any number of inputs.
  if (numInputs >= 2 || channel == 0) return true;
  *error = std::string("--") + info.symbol + " " + info.texts[static_cast<size_t>(channel)] +
           ": the main input is mono; its one channel is " + info.texts[0];
  return false;
}

bool ApplySettings(AcfEffect& effect, const SettingChoices& choices, std::string* error) {
  for (size_t s = 0; s < analysis::kSettings.size(); ++s) {
    const analysis::SettingInfo& info = analysis::kSettings[s];
    // Spreads the indexes evenly over 0 to 1: with four values, index 1 becomes 1/3 and index 3
    // becomes 1. A setting with a single value gets 0, which avoids dividing by zero.
    const double normalized =
        info.numValues > 1 ? static_cast<double>(choices[s]) / (info.numValues - 1) : 0.0;
    // The loop stops at the first refusal, and the settings before it stay applied.
    if (effect.SetParameter(ParameterId(info), normalized) != ACF_OK) {
      *error = std::string("the effect refuses --") + info.symbol + " " +
               info.texts[static_cast<size_t>(choices[s])];
      return false;
    }
  }
  return true;
}

std::string SettingsJsonMembers(const AcfDisplaySettings& settings, bool sideChainConnected) {
  const analysis::AnalysisSettings read = analysis::SettingsFromValues(
      {settings.channel, settings.smoothing, settings.match, settings.averaging});
  // The display's values are converted to AnalysisSettings and back to indexes, so the printed
  // texts and the match test below rest on the same reading.
  const SettingChoices values = analysis::SettingValues(read);
  std::string out = "\"settings\": {";
  for (size_t s = 0; s < analysis::kSettings.size(); ++s) {
    const analysis::SettingInfo& info = analysis::kSettings[s];
    out += (s ? ", " : "") + JsonString(info.symbol) + ": ";
    out += IsOffOn(info) ? (values[s] ? "true" : "false")
                         : JsonString(info.texts[static_cast<size_t>(values[s])]);
  }
  out += "}, \"match_offset_db\": ";
  out += read.match && sideChainConnected ? Number(settings.matchOffsetDb) : "null";
  return out;
}

}  // namespace app
