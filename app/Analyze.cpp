#include "app/Analyze.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/AudioFile.h"
#include "app/ExitCodes.h"
#include "app/Play.h"
#include "app/Report.h"

namespace app {

namespace {

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "duoscope: %s\n", message.c_str());
  return code;
}

// Why path cannot be written, checked before the analysis so that a long run does not end in
// a folder that is not there; empty when it looks writable.
std::string OutputProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path + ": is a folder";
  const fs::path parent = fs::path(path).parent_path();
  const fs::path folder = parent.empty() ? fs::path(".") : parent;
  if (!fs::is_directory(folder, ec)) return path + ": no folder " + folder.string();
  if (access(folder.c_str(), W_OK) != 0) return path + ": folder not writable";
  return {};
}

}  // namespace

int RunAnalyze(const AcfModule& module, const AnalyzeOptions& options) {
  std::string error;
  AudioFile main;
  if (!ReadAudioFile(options.mainPath, &main, &error)) return Fail(kExitBadInput, error);
  if (main.channels.size() > 2)
    return Fail(kExitBadInput, options.mainPath + ": " + std::to_string(main.channels.size()) +
                                   " channels; the main input takes 1 or 2");

  AudioFile sideChain;
  const bool hasSideChain = !options.sideChainPath.empty();
  if (hasSideChain) {
    if (!ReadAudioFile(options.sideChainPath, &sideChain, &error))
      return Fail(kExitBadInput, error);
    if (sideChain.sampleRate != main.sampleRate)
      return Fail(kExitBadInput, options.sideChainPath + ": sample rate " +
                                     Number(sideChain.sampleRate) +
                                     " differs from the main file's " + Number(main.sampleRate));
    if (sideChain.channels.size() > 1)
      std::fprintf(stderr, "duoscope: %s: %zu channels; the side-chain uses the first\n",
                   options.sideChainPath.c_str(), sideChain.channels.size());
  }

  for (const std::string* path :
       {&options.jsonPath, &options.csvPath, &options.picturePath, &options.outputPath}) {
    if (path->empty()) continue;
    const std::string problem = OutputProblem(*path);
    if (!problem.empty()) return Fail(kExitCannotWrite, problem);
  }

  const int numInputs = static_cast<int>(main.channels.size());
  const AcfComponentDescription* component = module.ComponentForInputs(numInputs);
  if (!component)
    return Fail(kExitFailed, module.Path() + ": no configuration for " + options.mainPath);
  AcfEffect effect(module, component->pluginId);
  if (!effect.Valid()) return Fail(kExitFailed, module.Path() + ": cannot create the effect");
  if (effect.SetSampleRate(main.sampleRate) != ACF_OK)
    return Fail(kExitBadInput,
                options.mainPath + ": unsupported sample rate " + Number(main.sampleRate));
  if (!options.editorSize.empty() &&
      !SelectEditorSize(effect, module.Plugin().productId, options.editorSize, &error))
    return Fail(kExitFailed, error);

  std::vector<float> sc;
  if (hasSideChain) sc = SideChainFor(sideChain, main.NumFrames());

  Channels outputs;
  ProgressBar bar("duoscope: " + options.mainPath, main.NumFrames() / main.sampleRate);
  const bool played = Play(effect, main.channels, hasSideChain ? &sc : nullptr, options.blockSize,
                           options.outputPath.empty() ? nullptr : &outputs, bar.Callback(), &error);
  bar.Finish();
  if (!played) return Fail(kExitFailed, error);

  if (!options.jsonPath.empty() || !options.csvPath.empty()) {
    AcfEffect::Display display;
    if (!effect.GetDisplay(&display))
      return Fail(kExitFailed, module.Path() + ": the effect has no display");
    if (!options.jsonPath.empty() &&
        !WriteFileAtomically(options.jsonPath,
                             DisplayJson(module.Plugin(), main.sampleRate, display), &error))
      return Fail(kExitCannotWrite, error);
    if (!options.csvPath.empty()) {
      const std::string csv = DisplayCsv(display, &error);
      if (csv.empty()) return Fail(kExitFailed, error);
      if (!WriteFileAtomically(options.csvPath, csv, &error)) return Fail(kExitCannotWrite, error);
    }
  }
  if (!options.picturePath.empty()) {
    std::vector<unsigned char> png;
    if (!EditorPng(effect, &png))
      return Fail(kExitCannotWrite,
                  options.picturePath + ": the editor cannot be drawn here (no OpenGL)");
    if (!WriteFileAtomically(options.picturePath, std::string(png.begin(), png.end()), &error))
      return Fail(kExitCannotWrite, error);
  }
  if (!options.outputPath.empty() &&
      !WriteAudioFile(options.outputPath, outputs, main.sampleRate, main.format, &error))
    return Fail(kExitCannotWrite, error);
  return kExitOk;
}

}  // namespace app
