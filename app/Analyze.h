// `duoscope analyze`: plays an audio file (and an optional side-chain file) through the effect
// exactly as a host would, then writes the effect's display curves as JSON and, on request, a
// picture of its editor after the last block.
#pragma once

#include <string>

#include "host/AcfHost.h"

namespace app {

struct AnalyzeOptions {
  std::string mainPath;
  std::string sideChainPath;  // empty: no side-chain connected
  std::string jsonPath;       // empty: no JSON
  std::string picturePath;    // empty: no picture
  std::string editorSize;     // "small", "medium" or "big"; empty: as the effect starts
  int blockSize = 512;
};

// Returns the process exit code; errors go to stderr as one line each.
int RunAnalyze(const AcfModule& module, const AnalyzeOptions& options);

}  // namespace app
