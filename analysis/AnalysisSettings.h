// The four settings that change how the difference is read: which main channels are analysed,
// fractional-octave smoothing, level match, and averaging over time. Each is one effect
// parameter (an enumeration, its values the indices of its texts) and part of the saved state;
// the editor, the host interface, the LV2 ports and the command line all take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace analysis {

enum class ChannelMode { kLeft, kRight, kMid, kSide };
enum class Smoothing { kOff, kOct24, kOct12, kOct6, kOct3, kOct1 };
enum class Averaging { kSeed, kSlow, kInfinite };

struct AnalysisSettings {
  ChannelMode channel = ChannelMode::kLeft;
  Smoothing smoothing = Smoothing::kOff;
  bool match = false;
  Averaging averaging = Averaging::kSeed;
  bool operator==(const AnalysisSettings&) const = default;
};

// One setting as a parameter: its index in the effect's list, the name hosts show, the LV2
// symbol (also the command line's option), and the texts of its values 0, 1, ...
struct SettingInfo {
  int paramIdx;
  const char* name;
  const char* symbol;
  std::array<const char*, 6> texts;
  int numValues;
};

inline constexpr int kNumSettings = 4;
inline constexpr int kChannelSetting = 0;
inline constexpr int kSmoothSetting = 1;
inline constexpr int kMatchSetting = 2;
inline constexpr int kAverageSetting = 3;
// After the five parameters of the editor and its sizes.
inline constexpr int kFirstSettingParam = 5;

inline constexpr std::array<SettingInfo, kNumSettings> kSettings = {{
    {kFirstSettingParam + kChannelSetting,
     "Channel",
     "channel",
     {"left", "right", "mid", "side"},
     4},
    {kFirstSettingParam + kSmoothSetting,
     "Smoothing",
     "smooth",
     {"off", "1/24", "1/12", "1/6", "1/3", "1"},
     6},
    {kFirstSettingParam + kMatchSetting, "Level match", "match", {"off", "on"}, 2},
    {kFirstSettingParam + kAverageSetting, "Averaging", "average", {"seed", "slow", "infinite"}, 3},
}};

// The band width of each smoothing in octaves; 0 when off.
inline constexpr std::array<double, 6> kSmoothingOctaves = {0.0,       1.0 / 24.0, 1.0 / 12.0,
                                                            1.0 / 6.0, 1.0 / 3.0,  1.0};
inline constexpr double SmoothingOctaves(Smoothing s) {
  return kSmoothingOctaves[static_cast<size_t>(s)];
}

// Time constant of the slow averaging, in seconds.
inline constexpr double kSlowAveragingSeconds = 3.0;
// Level match: the band over which the difference's mean is brought to 0 dB.
inline constexpr double kMatchLowHz = 100.0;
inline constexpr double kMatchHighHz = 10000.0;

// The settings' values in setting order, and back; values out of range are clamped.
constexpr std::array<int, kNumSettings> SettingValues(const AnalysisSettings& settings) {
  return {static_cast<int>(settings.channel), static_cast<int>(settings.smoothing),
          settings.match ? 1 : 0, static_cast<int>(settings.averaging)};
}
constexpr AnalysisSettings SettingsFromValues(const std::array<int, kNumSettings>& values) {
  const auto clamped = [&values](int setting) {
    const int v = values[static_cast<size_t>(setting)];
    const int last = kSettings[static_cast<size_t>(setting)].numValues - 1;
    return v < 0 ? 0 : (v > last ? last : v);
  };
  AnalysisSettings s;
  s.channel = static_cast<ChannelMode>(clamped(kChannelSetting));
  s.smoothing = static_cast<Smoothing>(clamped(kSmoothSetting));
  s.match = clamped(kMatchSetting) == 1;
  s.averaging = static_cast<Averaging>(clamped(kAverageSetting));
  return s;
}

// The value of setting whose text is text, or -1.
constexpr int SettingValueOfText(int setting, std::string_view text) {
  if (setting < 0 || setting >= kNumSettings) return -1;
  const SettingInfo& info = kSettings[static_cast<size_t>(setting)];
  for (int v = 0; v < info.numValues; ++v)
    if (text == info.texts[static_cast<size_t>(v)]) return v;
  return -1;
}

}  // namespace analysis
