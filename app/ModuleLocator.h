// Finds the effect module the command line loads: an explicit path, then $DUOSCOPE_MODULE,
// then the installed module (lib/ov-duoscope/ov-duoscope.so of the executable's prefix), else
// ../lib/ov-duoscope.so beside the executable (the build tree).
#pragma once

#include <string>

namespace app {

std::string LocateModule(const std::string& explicitPath);

}  // namespace app
