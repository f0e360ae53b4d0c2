// The command line's exit codes.
#pragma once

namespace app {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // the effect module cannot be loaded or fails
  kExitUsage = 2,        // bad arguments
  kExitBadInput = 3,     // an input file cannot be read or used
  kExitCannotWrite = 4,  // an output file cannot be written
};

}  // namespace app
