// Grid of one graph axis (positions as fractions along the axis, labels, colours) and the two
// axis tables of this program, given as {value text, label} pairs.
// Plain data; owned by GraphControl10 and read under the effect mutex.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace graph {

// One grid entry as the caller writes it: the value as decimal text and the label shown for it.
struct AxisTextEntry {
  const char* value;
  const char* label;
};

struct GraphAxisEntry {
  double position = 0.0;  // fraction 0.0 to 1.0 along the axis
  std::string label;
};

struct GraphAxis {
  std::vector<GraphAxisEntry> data;
  std::array<int, 4> lineColor = {0, 0, 0, 0};   // red, green, blue, alpha, 0 to 255
  std::array<int, 4> labelColor = {0, 0, 0, 0};  // red, green, blue, alpha, 0 to 255
  double offsetY = 0.0;                          // vertical axis: added to line and label y
  double offsetX = 0.0;                          // vertical axis: x offset of the labels
  double labelYFactor = 0.0;  // horizontal axis: label height as a fraction of the graph height
  double fontScale = 1.0;     // labels are 14 * fontScale pixels high
};

// Frequency grid in Hz; SetFrequencyAxis drops the lowest entries at high sample rates.
inline constexpr int kFrequencyAxisCount = 10;
inline constexpr AxisTextEntry kFrequencyAxisEntries[kFrequencyAxisCount] = {
    {"20.0", ""},         {"50.0", "50Hz"},   {"100.0", "100Hz"}, {"200.0", "200Hz"},
    {"500.0", "500Hz"},   {"1000.0", "1KHz"}, {"2000.0", "2KHz"}, {"5000.0", "5KHz"},
    {"10000.0", "10KHz"}, {"20000.0", ""},
};

// Level grid in dB for AddVAxis; the labels carry no minus sign.
inline constexpr int kLevelAxisCount = 7;
inline constexpr AxisTextEntry kLevelAxisEntries[kLevelAxisCount] = {
    {"-120.0", ""},    {"-100.0", "100dB"}, {"-80.0", "80dB"}, {"-60.0", "60dB"},
    {"-40.0", "40dB"}, {"-20.0", "20dB"},   {"0.0", "0 dB"},
};

// Colours of both axes of this program: grid lines and labels.
inline constexpr std::array<int, 4> kAxisLineColor = {48, 48, 48, 255};
inline constexpr std::array<int, 4> kAxisLabelColor = {170, 170, 170, 255};

}  // namespace graph
