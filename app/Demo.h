// `duoscope demo`: the built-in demonstration: generated pink noise against a tilted copy of
// itself, played through the effect; writes the editor's picture, JSON and CSV here.
#pragma once

#include "host/AcfHost.h"

namespace app {

// Returns the process exit code (app/ExitCodes.h).
int RunDemo(const AcfModule& module);

}  // namespace app
