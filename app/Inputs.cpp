/*
 * Reads the main file and then the optional side-chain, stopping at the first that cannot be used.
 * Hard faults go to *error and return false, while conditions that still allow a run are only
 * reported on stderr. The main file is checked first because the side-chain's sample rate is
 * compared with it.
 */
#include "app/Inputs.h"

#include <cstdio>

#include "app/Report.h"

namespace app {

namespace {

void SayIfCut(const std::string& path, const AudioFile& file) {
  if (file.declaredFrames > file.NumFrames())
    std::fprintf(stderr, "duoscope: %s: cut inside its audio data: %d of %lld frames\n",
                 path.c_str(), file.NumFrames(), static_cast<long long>(file.declaredFrames));
}

}  // namespace

// Once the main file has passed, hasSideChain tells whether a side-chain was asked for; it is set
// before that file is read, so it can be true when the result is false.
bool ReadInputs(const std::string& mainPath, const std::string& sideChainPath, Inputs* inputs,
                std::string* error) {
  if (!ReadAudioFile(mainPath, &inputs->main, error)) return false;
  const AudioFile& main = inputs->main;
  if (main.channels.size() > 2) {
    *error = mainPath + ": " + std::to_string(main.channels.size()) +
             " channels; the main input takes 1 or 2";
    return false;
  }
  if (main.NumFrames() == 0) {
    *error = mainPath + ": no audio";
    return false;
  }
  SayIfCut(mainPath, main);
  inputs->hasSideChain = !sideChainPath.empty();
  if (!inputs->hasSideChain) {
    std::fprintf(stderr,
                 "duoscope: no --sidechain: silence plays in its place, and the curves show the "
                 "main input's spectrum\n");
    return true;
  }
  AudioFile& sc = inputs->sideChain;
  if (!ReadAudioFile(sideChainPath, &sc, error)) return false;
  // The rates must be exactly equal, as nothing here resamples.
  if (sc.sampleRate != main.sampleRate) {
    *error = sideChainPath + ": sample rate " + Number(sc.sampleRate) +
             " differs from the main file's " + Number(main.sampleRate);
    return false;
  }
  SayIfCut(sideChainPath, sc);
  if (sc.channels.size() > 1)
    std::fprintf(stderr, "duoscope: %s: %zu channels; the side-chain uses the first\n",
                 sideChainPath.c_str(), sc.channels.size());
  return true;
}

}  // namespace app
