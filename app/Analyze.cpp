/*
 * Turns parsed command-line options into one run of the effect and the outputs asked for.
 * RunAnalyze resolves the output paths, reads the inputs, configures the effect and plays the
 * whole file; only then does it build the results and hand them to an OutputBatch, which one last
 * call commits. Each failure before that call returns without committing. ParseCursor has to run
 * earlier, because RunAnalyze takes the cursor from cursorHz alone, where 0 means that there is
 * none.
 */
#include "app/Analyze.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "analysis/AnalysisSettings.h"
#include "app/AudioFile.h"
#include "app/EqCurve.h"
#include "app/EqDesign.h"
#include "app/ExitCodes.h"
#include "app/Inputs.h"
#include "app/Outputs.h"
#include "app/Play.h"
#include "app/Report.h"

namespace app {

namespace {

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "duoscope: %s\n", message.c_str());
  return code;
}

}  // namespace

// Without --cursor this succeeds and leaves cursorHz at its present value. On failure cursorHz is
// not touched either, since it is assigned only after the last check.
bool ParseCursor(AnalyzeOptions* options, std::string* error) {
  if (!options->cursorGiven) return true;
  const std::string& text = options->cursorText;
  if (options->picturePath.empty()) {
    *error = "--cursor needs --out: the readout is drawn in the picture";
    return false;
  }
  // The whole text must be the number; the locale is C for the command line.
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
  // earlier call would reject a good number.
  errno = 0;
  const double hz = std::strtod(text.c_str(), &end);
  // An end pointer still at the start means that no number was found, as in an empty text; a
  // character left at the end rejects "440Hz". ERANGE catches values such as 1e999.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(hz) || !(hz > 0.0)) {
    *error = "--cursor " + text + ": not a positive finite frequency in Hz";
    return false;
  }
  options->cursorHz = hz;
  return true;
}

// Smoothing is judged by its value and averaging by whether its option was given. With an EQ
// output, smoothing that was explicitly turned off is therefore still raised to third-octave,
// while an explicit --average is kept whatever it says.
SettingChoices EffectiveSettings(const AnalyzeOptions& options) {
  SettingChoices settings = options.settings;
  if (!options.WritesEq()) return settings;
  if (settings[analysis::kSmoothSetting] == static_cast<int>(analysis::Smoothing::kOff))
    settings[analysis::kSmoothSetting] = static_cast<int>(analysis::Smoothing::kOct3);
  if (!options.settingsGiven[analysis::kAverageSetting])
    settings[analysis::kAverageSetting] = static_cast<int>(analysis::Averaging::kInfinite);
  return settings;
}

namespace {

bool EndsWithWav(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // Five characters are the least that leave a name before the extension: "a.WAV" passes, a file
  // called just ".wav" does not.
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".wav";
}

}  // namespace

int RunAnalyze(const AcfModule& module, const AnalyzeOptions& options) {
  // Every output is placed before anything is played, and at most one goes to standard output.
  struct Named {
    const std::string* path;
    const char* option;
    Output* output;
  };
  Output json, csv, picture, audio, eqIr, eqCsv;
  // Pairs each option with the Output it fills. The loops below skip entries with an empty path,
  // so an Output whose option was not given stays as constructed.
  const Named named[] = {
      {&options.jsonPath, "--json", &json},      {&options.csvPath, "--csv", &csv},
      {&options.picturePath, "--out", &picture}, {&options.outputPath, "--output", &audio},
      {&options.eqIrPath, "--eq-ir", &eqIr},     {&options.eqCsvPath, "--eq-csv", &eqCsv}};
  std::string error;
  if (options.WritesEq() && options.sideChainPath.empty())
    return Fail(kExitUsage, std::string(options.eqIrPath.empty() ? "--eq-csv" : "--eq-ir") +
                                " needs --sidechain: the EQ undoes the difference from the "
                                "side-chain reference");
  if (!options.eqIrPath.empty() && !EndsWithWav(options.eqIrPath))
    return Fail(kExitUsage, "--eq-ir " + options.eqIrPath +
                                ": the impulse response is written as a WAV file; name it .wav");
  int toStdout = 0;
  for (const Named& n : named) {
    if (n.path->empty()) continue;
    int code = kExitFailed;
    // The two outputs written as audio files are refused as streams; the JSON, the CSV, the
    // picture and the table of gains may be streamed.
    const bool streamable = n.output != &audio && n.output != &eqIr;
    if (!ResolveOutput(n.option, *n.path, streamable, n.output, &error, &code))
      return Fail(code, error);
    // A stream with an empty path is the one counted as standard output. The increment comes last
    // in the condition, so that files and streams that have a path do not raise the count.
    if (n.output->kind == Output::Kind::kStream && n.output->path.empty() && ++toStdout > 1)
      return Fail(kExitUsage, "only one output can go to standard output (-)");
  }
  // Two outputs into one file would leave only one of them.
  for (size_t i = 0; i < std::size(named); ++i)
    for (size_t j = i + 1; j < std::size(named); ++j) {
      const Output& a = *named[i].output;
      const Output& b = *named[j].output;
      if (named[i].path->empty() || named[j].path->empty() || a.kind != Output::Kind::kFile ||
          b.kind != Output::Kind::kFile)
        continue;
      std::error_code ec;
      // weakly_canonical also accepts a path whose last parts do not exist yet, as is usual for an
      // output, and it follows links, so two spellings of one file compare equal.
      if (std::filesystem::weakly_canonical(a.path, ec) ==
          std::filesystem::weakly_canonical(b.path, ec))
        return Fail(kExitUsage, std::string(named[i].option) + " and " + named[j].option +
                                    " name the same file " + a.path);
    }

  Inputs inputs;
  if (!ReadInputs(options.mainPath, options.sideChainPath, &inputs, &error))
    return Fail(kExitBadInput, error);
  const AudioFile& main = inputs.main;

  const int numInputs = static_cast<int>(main.channels.size());
  const SettingChoices choices = EffectiveSettings(options);
  if (!ChannelFitsInputs(choices, numInputs, &error)) return Fail(kExitUsage, error);
  // The configuration depends on the number of channels in the main file, which is why the inputs
  // are read before the effect is created.
  const AcfComponentDescription* component = module.ComponentForInputs(numInputs);
  if (!component)
    return Fail(kExitFailed, module.Path() + ": no configuration for " + options.mainPath);
  AcfEffect effect(module, component->pluginId);
  if (!effect.Valid()) return Fail(kExitFailed, module.Path() + ": cannot create the effect");
  if (effect.SetSampleRate(main.sampleRate) != ACF_OK)
    return Fail(kExitBadInput,
                options.mainPath + ": unsupported sample rate " + Number(main.sampleRate));
  if (!options.editorSize.empty() && !SelectEditorSize(effect, options.editorSize, &error))
    return Fail(kExitFailed, error);
  if (!ApplySettings(effect, choices, &error)) return Fail(kExitFailed, error);
  // The range is checked before playing, so that a bad cursor fails at once and not after a long
  // file. The first curve's limits stand for the whole graph, and both limits are themselves
  // allowed.
  if (options.cursorHz > 0.0) {
    AcfEffect::Display bounds;
    if (!effect.GetDisplay(&bounds) || bounds.curves.empty())
      return Fail(kExitFailed, module.Path() + ": the effect has no display");
    const AcfCurveInfo& info = bounds.curves.front().info;
    if (options.cursorHz < info.minHz || options.cursorHz > info.maxHz)
      return Fail(kExitUsage, "--cursor " + options.cursorText +
                                  ": outside the graph's frequency range, " + Number(info.minHz) +
                                  " Hz to " + Number(info.maxHz) + " Hz");
  }

  // Without a side-chain file, silence: what a host feeds an input it leaves unconnected.
  const std::vector<float> sc = inputs.hasSideChain
                                    ? SideChainFor(inputs.sideChain, main.NumFrames())
                                    : std::vector<float>(static_cast<size_t>(main.NumFrames()));

  Channels outputs;
  ProgressBar bar("duoscope: " + options.mainPath, main.NumFrames() / main.sampleRate);
  // The whole main file goes through in this one call. Without --output the null pointer tells
  // Play that nobody wants the processed audio.
  const bool played = Play(effect, main.channels, &sc, options.blockSize,
                           options.outputPath.empty() ? nullptr : &outputs, bar.Callback(), &error);
  // Finished before the result is tested, so that the bar is closed on failure too, ahead of the
  // error line.
  bar.Finish();
  if (!played) return Fail(kExitFailed, error);

  AcfDisplayReadout readout{};
  // The cursor has to be set before EditorPng below, because the readout is part of the picture.
  // The same readout goes into the JSON.
  if (options.cursorHz > 0.0 && (!effect.SetDisplayCursor(options.cursorHz) ||
                                 !effect.GetDisplayReadout(&readout) || readout.cursorSet == 0))
    return Fail(kExitFailed, module.Path() + ": the effect cannot show a readout");

  // Everything is made before anything is written: the picture (OpenGL) first.
  Channels eqImpulse;  // outlives the batch, which keeps a pointer to it
  OutputBatch batch;
  if (!options.picturePath.empty()) {
    std::vector<unsigned char> png;
    std::string why;
    if (!EditorPng(effect, &png, &why))
      return Fail(kExitCannotWrite, "--out " + options.picturePath +
                                        ": the editor cannot be drawn (" + why +
                                        "); nothing was written");
    batch.AddBytes(picture, std::string(png.begin(), png.end()));
  }
  // One display snapshot serves the JSON, the CSV and the EQ, so they all describe the same state
  // after the last block.
  if (!options.jsonPath.empty() || !options.csvPath.empty() || options.WritesEq()) {
    AcfEffect::Display display;
    if (!effect.GetDisplay(&display))
      return Fail(kExitFailed, module.Path() + ": the effect has no display");
    AcfDisplaySettings settings{};
    if (!options.jsonPath.empty() && !effect.GetDisplaySettings(&settings))
      return Fail(kExitFailed,
                  module.Path() + ": the effect does not report its analysis settings");
    if (!options.jsonPath.empty())
      batch.AddBytes(json,
                     DisplayJson(module.Plugin(), main.sampleRate, display, settings,
                                 inputs.hasSideChain, options.cursorHz > 0.0 ? &readout : nullptr));
    if (!options.csvPath.empty()) {
      std::string bytes = DisplayCsv(display, &error);
      // DisplayCsv reports failure by an empty string, with the reason in error.
      if (bytes.empty()) return Fail(kExitFailed, error);
      batch.AddBytes(csv, std::move(bytes));
    }
    // The measurement holds pointers to the module, the main channels and the side-chain, so these
    // must stay alive and unchanged until DesignEq returns. It also takes the effective settings,
    // not the raw options, to match the run above.
    if (options.WritesEq()) {
      EqMeasurement measurement;
      measurement.module = &module;
      measurement.pluginId = component->pluginId;
      measurement.sampleRate = main.sampleRate;
      measurement.settings = choices;
      measurement.smoothingOctaves = analysis::SmoothingOctaves(
          static_cast<analysis::Smoothing>(choices[analysis::kSmoothSetting]));
      measurement.blockSize = options.blockSize;
      measurement.main = &main.channels;
      measurement.sideChain = &sc;
      EqCurve eq({}, {});
      if (!DesignEq(measurement, display, &eq, &error)) return Fail(kExitFailed, error);
      const AcfEffect::Curve* diff = FindCurve(display, "diff");
      // The gains are tabulated at the frequencies of the "diff" curve, not on a grid of their
      // own.
      if (!options.eqCsvPath.empty()) batch.AddBytes(eqCsv, eq.Csv(diff->hz));
      if (!options.eqIrPath.empty()) {
        // The impulse response has a single channel, whatever the main file has. It is stored as
        // float, which keeps samples beyond +/-1 that an integer format would clip.
        eqImpulse.assign(1, eq.Impulse(main.sampleRate));
        batch.AddAudio(eqIr, eqImpulse, main.sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
      }
    }
  }
  if (!options.outputPath.empty()) batch.AddAudio(audio, outputs, main.sampleRate, main.format);
  if (!batch.Commit(&error)) return Fail(kExitCannotWrite, error);
  return kExitOk;
}

}  // namespace app
