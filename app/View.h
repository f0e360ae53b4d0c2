// `duoscope view`: the effect's editor in a window while audio files play through the effect in
// real time, looping: to a JACK server when one runs, else clocked without sound.
#pragma once

#include <string>

#include "app/SettingOptions.h"
#include "host/AcfHost.h"

namespace app {

struct ViewOptions {
  std::string mainPath;
  std::string sideChainPath;  // empty: no side-chain connected
  std::string editorSize;     // one of kEditorSizeNames; empty: the effect's own choice
  bool printSizes = false;    // print every size the window takes to stdout (for tests)
  SettingChoices settings{};  // the analysis settings, each 0 unless an option chose it
};

// Returns the process exit code once the window is closed.
int RunView(const AcfModule& module, const ViewOptions& options);

}  // namespace app
