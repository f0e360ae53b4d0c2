// `duoscope analyze`: plays an audio file (and an optional side-chain file) through the effect
// exactly as a host would, then writes the effect's display curves as JSON or CSV, a picture of
// its editor after the last block, the pass-through audio, and the EQ that undoes the
// difference (an impulse response and a table of gains), as asked.
#pragma once

#include <array>
#include <string>

#include "app/SettingOptions.h"
#include "host/AcfHost.h"

namespace app {

struct AnalyzeOptions {
  std::string mainPath;
  std::string sideChainPath;  // empty: no side-chain connected
  std::string jsonPath;       // empty: no JSON
  std::string csvPath;        // empty: no CSV
  std::string picturePath;    // empty: no picture
  std::string outputPath;     // empty: the pass-through audio is not written
  std::string eqIrPath;       // empty: no impulse response of the undoing EQ
  std::string eqCsvPath;      // empty: no table of its gains
  std::string editorSize;     // one of kEditorSizeNames; empty: as the effect starts
  int blockSize = 512;
  SettingChoices settings{};  // the analysis settings, each 0 unless an option chose it
  std::array<bool, analysis::kNumSettings> settingsGiven{};  // which options were given
  bool cursorGiven = false;                                  // --cursor was given
  std::string cursorText;                                    // its value as given
  double cursorHz = 0.0;                                     // its frequency, set by ParseCursor

  bool WritesEq() const { return !eqIrPath.empty() || !eqCsvPath.empty(); }
  bool WritesSomething() const {
    return !jsonPath.empty() || !csvPath.empty() || !picturePath.empty() || !outputPath.empty() ||
           WritesEq();
  }
};

// Checks --cursor: it needs --out, and its value must be a positive finite number (Hz); sets
// options->cursorHz. False with the message in *error (a usage error).
bool ParseCursor(AnalyzeOptions* options, std::string* error);

// The settings the run uses: the EQ outputs read the long-term average (infinite averaging unless
// --average was given) at third-octave smoothing unless another smoothing was chosen.
SettingChoices EffectiveSettings(const AnalyzeOptions& options);

// Returns the process exit code (app/ExitCodes.h); errors go to stderr as one line each.
int RunAnalyze(const AcfModule& module, const AnalyzeOptions& options);

}  // namespace app
