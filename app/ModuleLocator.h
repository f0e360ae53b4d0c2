// Finds the effect module the command line loads: an explicit path, then $DUOSCOPE_MODULE,
// then ../lib/ov-duoscope.so beside the running executable (build tree and installed prefix).
#pragma once

#include <string>

namespace app {

std::string LocateModule(const std::string& explicitPath);

}  // namespace app
