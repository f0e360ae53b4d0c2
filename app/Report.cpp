/*
 * Turns what an effect displays into JSON, CSV or PNG bytes, and writes finished bytes to an
 * output. The text builders only read the display they are given and return a string, with Number
 * formatting the coordinates and levels in both. EditorPng swaps stderr for a temporary file while
 * the effect draws, then either prints what was caught or replaces it by a short reason.
 */
#include "app/Report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/Outputs.h"
#include "app/SettingOptions.h"
#include "framework/png/PngFile.h"

namespace app {

namespace {

// Major number in the high 16 bits, then one byte each for the other two: 0x00010203 gives
// "1.2.3".
std::string VersionText(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
}

}  // namespace

std::string Number(double v) {
  // The longest result of %.17g is 24 characters, as in -1.7976931348623157e+308, so 40 leaves
  // room for the terminator.
  char text[40];
  std::snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

std::string JsonString(const std::string& text) {
  // dump() throws when text is not valid UTF-8, so callers must be ready for an exception.
  return nlohmann::json(text).dump();
}

std::string DisplayJson(const AcfPluginDescription& plugin, double sampleRate,
                        const AcfEffect::Display& display, const AcfDisplaySettings& settings,
                        bool sideChainConnected, const AcfDisplayReadout* readout) {
  std::ostringstream out;
  out << "{\"effect\": " << JsonString(plugin.effectName)
      << ", \"version\": " << JsonString(VersionText(plugin.version))
      << ", \"sampleRate\": " << Number(sampleRate) << ",\n "
      << SettingsJsonMembers(settings, sideChainConnected)
      << ",\n \"graph\": {\"width\": " << display.width << ", \"height\": " << display.height
      << "},\n \"curves\": [";
  for (size_t c = 0; c < display.curves.size(); ++c) {
    const auto& curve = display.curves[c];
    out << (c ? ",\n  " : "\n  ") << "{\"index\": " << c << ", \"name\": " << JsonString(curve.name)
        << ", \"points\": [";
    // One index walks both arrays, so ys must hold at least as many points as xs.
    for (size_t i = 0; i < curve.xs.size(); ++i)
      out << (i ? ", " : "") << "[" << Number(curve.xs[i]) << ", " << Number(curve.ys[i]) << "]";
    out << "]}";
  }
  out << "]";
  if (readout) {
    // strnlen stops at the array's end, so a note that fills the array without a terminating zero
    // is still read within bounds.
    const std::string note(readout->note, strnlen(readout->note, sizeof readout->note));
    out << ",\n \"readout\": {\"index\": " << readout->pointIndex
        << ", \"frequency_hz\": " << Number(readout->hz) << ", \"note\": " << JsonString(note)
        << ", \"cents\": " << Number(readout->cents)
        << ", \"signal_db\": " << Number(readout->signalDb)
        << ", \"sc_signal_db\": " << Number(readout->scSignalDb)
        << ", \"diff_db\": " << Number(readout->diffDb) << "}";
  }
  out << "}\n";
  return out.str();
}

// The first match wins. The pointer refers into display, so it holds only while display lives and
// its curves are not changed.
const AcfEffect::Curve* FindCurve(const AcfEffect::Display& display, const std::string& name) {
  for (const auto& curve : display.curves)
    if (curve.name == name) return &curve;
  return nullptr;
}

std::string DisplayCsv(const AcfEffect::Display& display, std::string* error) {
  const AcfEffect::Curve* signal = FindCurve(display, "signal");
  const AcfEffect::Curve* sc = FindCurve(display, "sc signal");
  const AcfEffect::Curve* diff = FindCurve(display, "diff");
  // The rows below share one index across the three curves, so their level counts must agree
  // before any row is built.
  if (!signal || !sc || !diff || sc->dB.size() != signal->dB.size() ||
      diff->dB.size() != signal->dB.size()) {
    *error = "--csv: the effect's display lacks the \"signal\", \"sc signal\" or \"diff\" curve";
    return {};
  }
  std::string out = "frequency_hz,signal_db,sc_signal_db,diff_db\n";
  for (size_t i = 0; i < signal->hz.size(); ++i)
    out += Number(signal->hz[i]) + "," + Number(signal->dB[i]) + "," + Number(sc->dB[i]) + "," +
           Number(diff->dB[i]) + "\n";
  return out;
}

namespace {

// What the process writes to stderr while it lives goes to a temporary file; Release gives it
// back, to be shown or summed up.
class StderrCapture {
 public:
  StderrCapture() {
    // Text already buffered belongs to the real stderr and has to leave before the descriptor is
    // redirected.
    std::fflush(stderr);
    file = std::tmpfile();
    saved = file != nullptr ? dup(STDERR_FILENO) : -1;
    // Redirecting the descriptor rather than the stream also catches libraries that write to
    // descriptor 2 directly.
    if (saved >= 0) dup2(fileno(file), STDERR_FILENO);
  }
  ~StderrCapture() { Release(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts stderr back and returns the caught text. saved doubles as the "capturing" mark: once it
  // is -1, a second call, such as the destructor's, returns an empty string and touches nothing.
  std::string Release() {
    std::string text;
    if (saved < 0) return text;
    // Flushed while the descriptor still leads to the file; after the dup2 the rest of the caught
    // text would go to the real stderr.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    saved = -1;
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    file = nullptr;
    return text;
  }

 private:
  FILE* file = nullptr;
  int saved = -1;
};

}  // namespace

bool EditorPng(const AcfEffect& effect, std::vector<unsigned char>* png, std::string* why) {
  // OpenGL's start-up may say several lines on the way to failing: they are summed up in *why,
  // and shown as they were when it works.
  StderrCapture capture;
  AcfEffect::Picture picture;
  const bool drawn = effect.GetEditorPicture(&picture);
  // Released before anything is printed, or the fputs below would write into the temporary file.
  const std::string said = capture.Release();
  if (!drawn) {
    if (why) {
      const bool egl = said.find("eglInitialize") != std::string::npos;
      *why = egl ? "no OpenGL: EGL cannot start here" : "no OpenGL here";
    }
    return false;
  }
  std::fputs(said.c_str(), stderr);
  *png = pngfile::Encode(picture.pixels.data(), picture.width, picture.height);
  return !png->empty();
}

bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string* error) {
  Output output;
  // ResolveOutput needs somewhere to put a code; it is not passed on, so the caller learns of a
  // failure from false and *error alone.
  int code = 0;
  if (!ResolveOutput("", path, true, &output, error, &code)) return false;
  OutputBatch batch;
  batch.AddBytes(output, bytes);
  return batch.Commit(error);
}

}  // namespace app
