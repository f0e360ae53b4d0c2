// The command line's inputs, read and checked the same way by every subcommand that plays files:
// a main file of one or two channels holding audio, and an optional side-chain file at its rate.
#pragma once

#include <string>

#include "app/AudioFile.h"

namespace app {

struct Inputs {
  AudioFile main;
  AudioFile sideChain;
  bool hasSideChain = false;
};

// Reads both files (sideChainPath empty: none) and says on stderr, one line each, what the user
// should know: a file cut inside its audio data (the frames it holds of those its header
// promised), a side-chain with more than one channel, no side-chain at all (silence plays in its
// place, as in a host that connects nothing). False with a one-line reason in *error when an
// input cannot be used (exit code kExitBadInput).
bool ReadInputs(const std::string& mainPath, const std::string& sideChainPath, Inputs* inputs,
                std::string* error);

}  // namespace app
