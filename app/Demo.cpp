/*
 * Runs the effect on generated noise, with a tilted copy of that noise as the side-chain, so that
 * the expected difference curve is known beforehand. RunDemo plays it, compares the output with
 * the input bit for bit, prints the levels at two frequencies and writes the curves and the editor
 * picture into the current folder. The display is read after playing, since it shows the result of
 * the whole run. The exit code reports the comparison once all files are dealt with.
 */
#include "app/Demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "app/ExitCodes.h"
#include "app/Play.h"
#include "app/Report.h"

namespace app {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kSeconds = 10;
constexpr int kBlock = 512;
// Negative for a level that falls with frequency; Tilt flips the sign when it derives the distance
// between the corners.
constexpr double kTiltPerDecade = -6.0;

// Pink noise: white noise through a sum of one-pole filters spread over the audible band
// (-3 dB per octave within about 0.05 dB from 10 Hz up).
std::vector<float> PinkNoise(size_t frames, uint32_t seed) {
  // The seed is passed in, so repeated runs of one build produce the same noise.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  double b[7] = {};
  std::vector<float> out(frames);
  for (float& sample : out) {
    const double w = white(rng);
    b[0] = 0.99886 * b[0] + w * 0.0555179;
    b[1] = 0.99332 * b[1] + w * 0.0750759;
    b[2] = 0.96900 * b[2] + w * 0.1538520;
    b[3] = 0.86650 * b[3] + w * 0.3104856;
    b[4] = 0.55000 * b[4] + w * 0.5329522;
    b[5] = -0.7616 * b[5] - w * 0.0168980;
    // b[6] is updated only after this sum, so it adds the white noise of the previous sample.
    // Moving its update up would change the spectrum.
    sample =
        static_cast<float>(0.05 * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362));
    b[6] = w * 0.115926;
  }
  return out;
}

// A gentle tilt: first-order high-frequency shelves two per decade from 30 Hz, each cutting
// kTiltPerDecade / 2, so that the level falls about evenly from 30 Hz to 15 kHz.
std::vector<float> Tilt(const std::vector<float>& in) {
  std::vector<double> signal(in.begin(), in.end());
  // For -6 dB per decade this is 10^0.15, about 1.41: each zero lies 1.41 times above its pole,
  // and the shelf cuts 3 dB between them.
  const double ratio = std::pow(10.0, -kTiltPerDecade / 2.0 / 20.0);  // zero over pole
  // The poles fall at 30, 95, 300, 949, 3000 and 9487 Hz; the next, at 30000 Hz, ends the loop.
  // Six shelves of 3 dB make 18 dB in all.
  for (double pole = 30.0; pole < 10000.0; pole *= std::sqrt(10.0)) {
    // Bilinear transform of (1 + s/wz) / (1 + s/wp), both corners prewarped.
    const double wp = std::tan(M_PI * pole / kSampleRate);
    const double wz = std::tan(M_PI * pole * ratio / kSampleRate);
    const double a0 = 1.0 + 1.0 / wp, a1 = 1.0 - 1.0 / wp;
    // Dividing by a0 normalises the recursion. The gain at 0 Hz comes out as exactly 1, since both
    // a0 + a1 and the undivided numerator sum are 2, so each shelf only lowers the highs.
    const double b0 = (1.0 + 1.0 / wz) / a0, b1 = (1.0 - 1.0 / wz) / a0;
    const double feedback = a1 / a0;
    double x1 = 0.0, y1 = 0.0;
    // Filters in place: each shelf works on the result of the one before and starts from zero
    // state. The input has to be saved in x1 before x is overwritten.
    for (double& x : signal) {
      const double y = b0 * x + b1 * x1 - feedback * y1;
      x1 = x;
      y1 = y;
      x = y;
    }
  }
  return std::vector<float>(signal.begin(), signal.end());
}

// The level at the graph point nearest to hz on a logarithmic scale.
double LevelNear(const AcfEffect::Curve& frequencies, const AcfEffect::Curve& levels, double hz) {
  // The two curves must share their frequency points, because the index found in one is used in
  // the other. If no frequency is positive, the first level is returned.
  size_t best = 0;
  double bestDistance = INFINITY;
  for (size_t i = 0; i < frequencies.hz.size(); ++i) {
    if (!(frequencies.hz[i] > 0.0)) continue;  // the graph's first point lies at 0 Hz
    // The logarithm compares ratios: 50 Hz and 200 Hz are equally far from 100 Hz. On a tie the
    // earlier point wins.
    const double distance = std::abs(std::log(frequencies.hz[i] / hz));
    if (distance < bestDistance) bestDistance = distance, best = i;
  }
  return levels.dB[best];
}

}  // namespace

int RunDemo(const AcfModule& module) {
  const AcfPluginDescription& plugin = module.Plugin();
  const AcfComponentDescription* stereo = module.ComponentForInputs(2);
  if (!stereo) {
    std::fprintf(stderr, "duoscope: %s has no stereo configuration\n", module.Path().c_str());
    return kExitFailed;
  }
  AcfEffect effect(module, stereo->pluginId);
  if (!effect.Valid() || effect.SetSampleRate(kSampleRate) != ACF_OK) {
    std::fprintf(stderr, "duoscope: cannot create the effect\n");
    return kExitFailed;
  }
  std::string error;
  if (!SelectEditorSize(effect, kEditorSizeNames[1], &error)) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return kExitFailed;
  }

  // One pink noise in both main channels; the side-chain is the same noise, tilted.
  const auto frames = static_cast<size_t>(kSeconds * kSampleRate);
  const std::vector<float> noise = PinkNoise(frames, 7u);
  const Channels main = {noise, noise};
  const std::vector<float> sc = Tilt(noise);
  Channels outputs;
  if (!Play(effect, main, &sc, kBlock, &outputs, {}, &error)) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return kExitFailed;
  }
  // memcmp compares bit patterns, which is stricter than comparing values: 0.0 and -0.0 would
  // count as different.
  const bool equal = std::memcmp(outputs[0].data(), main[0].data(), frames * sizeof(float)) == 0 &&
                     std::memcmp(outputs[1].data(), main[1].data(), frames * sizeof(float)) == 0;

  // The version is packed with the minor and patch numbers in the two low bytes: 0x010203 prints
  // as 1.2.3.
  std::printf("%s %u.%u.%u by %s (%s)\n", plugin.effectName, plugin.version >> 16,
              (plugin.version >> 8) & 0xff, plugin.version & 0xff, plugin.manufacturerName,
              module.Path().c_str());
  std::printf(
      "played %d s of stereo pink noise at %.0f Hz, with the same noise tilted by %.0f dB per "
      "decade in the side-chain, in blocks of %d frames\n",
      kSeconds, kSampleRate, kTiltPerDecade, kBlock);
  std::printf("output %s the input bit for bit (%zu frames, 2 channels)\n",
              equal ? "equals" : "DIFFERS FROM", frames);

  AcfEffect::Display display;
  if (!effect.GetDisplay(&display)) {
    std::fprintf(stderr, "duoscope: %s: the effect has no display\n", module.Path().c_str());
    return kExitFailed;
  }
  AcfDisplaySettings settings{};
  if (!effect.GetDisplaySettings(&settings)) {
    std::fprintf(stderr, "duoscope: %s: the effect does not report its analysis settings\n",
                 module.Path().c_str());
    return kExitFailed;
  }
  // Built before any file is written, so a failure here leaves no JSON behind.
  const std::string csv = DisplayCsv(display, &error);
  if (csv.empty()) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return kExitFailed;
  }
  const AcfEffect::Curve& signal = *FindCurve(display, "signal");
  const AcfEffect::Curve& diff = *FindCurve(display, "diff");
  // 100 Hz and 10 kHz are two decades apart, so a side-chain falling by 6 dB per decade should
  // make the difference rise by about 12 dB.
  const double low = LevelNear(signal, diff, 100.0);
  const double high = LevelNear(signal, diff, 10000.0);
  std::printf(
      "the \"diff\" curve (main over side-chain) rises with frequency: %+.1f dB at 100 Hz, "
      "%+.1f dB at 10 kHz (%+.1f dB across two decades: the side-chain's tilt, undone)\n",
      low, high, high - low);

  const std::filesystem::path here = std::filesystem::current_path();
  const std::string jsonPath = (here / "duoscope-demo.json").string();
  const std::string csvPath = (here / "duoscope-demo.csv").string();
  const std::string picturePath = (here / "duoscope-demo.png").string();
  // The first failure stops the chain, so the CSV is not tried when the JSON cannot be written,
  // and error holds the reason for the one that failed.
  if (!WriteOutputFile(jsonPath, DisplayJson(plugin, kSampleRate, display, settings, true),
                       &error) ||
      !WriteOutputFile(csvPath, csv, &error)) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return kExitCannotWrite;
  }
  std::vector<unsigned char> png;
  // A picture that cannot be drawn is not an error: the JSON and CSV stay, a note goes to stderr
  // and the exit code is unaffected. Failing to write a picture that was drawn does end the run.
  const bool drawn = EditorPng(effect, &png);
  if (drawn && !WriteOutputFile(picturePath, std::string(png.begin(), png.end()), &error)) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return kExitCannotWrite;
  }
  if (drawn) std::printf("wrote %s (the editor)\n", picturePath.c_str());
  std::printf("wrote %s (the curves' pixel points)\n", jsonPath.c_str());
  std::printf("wrote %s (frequency_hz,signal_db,sc_signal_db,diff_db per graph point)\n",
              csvPath.c_str());
  if (!drawn)
    std::fprintf(stderr, "duoscope: %s: not written, the editor cannot be drawn here (no OpenGL)\n",
                 picturePath.c_str());
  // Output that differs from the input fails the run only here, after the files that help to
  // examine it have been written.
  return equal ? kExitOk : kExitFailed;
}

}  // namespace app
