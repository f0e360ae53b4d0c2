// `duoscope demo`: the built-in demonstration, needing no files.
#pragma once

#include "host/AcfHost.h"

namespace app {

// Returns the process exit code.
int RunDemo(const AcfModule& module);

}  // namespace app
