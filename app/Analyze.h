// `duoscope analyze`: plays an audio file (and an optional side-chain file) through the effect
// exactly as a host would, then writes the effect's display curves as JSON or CSV, a picture of
// its editor after the last block, and the pass-through audio, as asked.
#pragma once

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
  std::string editorSize;     // one of kEditorSizeNames; empty: as the effect starts
  int blockSize = 512;
  SettingChoices settings{};  // the analysis settings, each 0 unless an option chose it
  bool cursorGiven = false;   // --cursor was given
  std::string cursorText;     // its value as given
  double cursorHz = 0.0;      // its frequency, set by ParseCursor

  bool WritesSomething() const {
    return !jsonPath.empty() || !csvPath.empty() || !picturePath.empty() || !outputPath.empty();
  }
};

// Checks --cursor: it needs --out, and its value must be a positive finite number (Hz); sets
// options->cursorHz. False with the message in *error (a usage error).
bool ParseCursor(AnalyzeOptions* options, std::string* error);

// Returns the process exit code (app/ExitCodes.h); errors go to stderr as one line each.
int RunAnalyze(const AcfModule& module, const AnalyzeOptions& options);

}  // namespace app
