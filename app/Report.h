// What the command line writes from an effect after playing: its display as JSON or CSV, the
// picture of its editor, each file written whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "host/AcfHost.h"

namespace app {

// 17 significant digits, so that stored doubles read back exactly.
std::string Number(double v);

// text as a JSON string: quoted, with what JSON escapes escaped.
std::string JsonString(const std::string& text);

// The analysis settings the curves were read with, the level match's gain (see
// SettingsJsonMembers), the graph's size and every curve's pixel points; with readout, the
// readout at the cursor as a "readout" member.
std::string DisplayJson(const AcfPluginDescription& plugin, double sampleRate,
                        const AcfEffect::Display& display, const AcfDisplaySettings& settings,
                        bool sideChainConnected, const AcfDisplayReadout* readout = nullptr);

// frequency_hz,signal_db,sc_signal_db,diff_db: one row per point, the frequency of the "signal"
// curve's point and each curve's level there. Empty with a reason in *error when the display
// lacks one of those curves or their points differ in count.
std::string DisplayCsv(const AcfEffect::Display& display, std::string* error);

// The curve of that name, or nullptr.
const AcfEffect::Curve* FindCurve(const AcfEffect::Display& display, const std::string& name);

// The editor as PNG bytes; false when the effect cannot draw it here (no OpenGL), with the
// reason in one phrase in *why (when given) instead of what OpenGL's start-up said on stderr.
bool EditorPng(const AcfEffect& effect, std::vector<unsigned char>* png,
               std::string* why = nullptr);

// One output written as the command writes every output (see Outputs.h): a file beside itself
// and renamed, a link's target the same way, a stream in place.
bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace app
