#include "app/Report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/PngFile.h"

namespace app {

namespace {

std::string VersionText(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
}

}  // namespace

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

std::string DisplayJson(const AcfPluginDescription& plugin, double sampleRate,
                        const AcfEffect::Display& display) {
  std::ostringstream out;
  out << "{\"effect\": " << nlohmann::json(plugin.effectName).dump()
      << ", \"version\": " << nlohmann::json(VersionText(plugin.version)).dump()
      << ", \"sampleRate\": " << Number(sampleRate)
      << ",\n \"graph\": {\"width\": " << display.width << ", \"height\": " << display.height
      << "},\n \"curves\": [";
  for (size_t c = 0; c < display.curves.size(); ++c) {
    const auto& curve = display.curves[c];
    out << (c ? ",\n  " : "\n  ") << "{\"index\": " << c
        << ", \"name\": " << nlohmann::json(curve.name).dump() << ", \"points\": [";
    for (size_t i = 0; i < curve.xs.size(); ++i)
      out << (i ? ", " : "") << "[" << Number(curve.xs[i]) << ", " << Number(curve.ys[i]) << "]";
    out << "]}";
  }
  out << "]}\n";
  return out.str();
}

const AcfEffect::Curve* FindCurve(const AcfEffect::Display& display, const std::string& name) {
  for (const auto& curve : display.curves)
    if (curve.name == name) return &curve;
  return nullptr;
}

std::string DisplayCsv(const AcfEffect::Display& display, std::string* error) {
  const AcfEffect::Curve* signal = FindCurve(display, "signal");
  const AcfEffect::Curve* sc = FindCurve(display, "sc signal");
  const AcfEffect::Curve* diff = FindCurve(display, "diff");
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

bool EditorPng(const AcfEffect& effect, std::vector<unsigned char>* png) {
  AcfEffect::Picture picture;
  if (!effect.GetEditorPicture(&picture)) return false;
  *png = EncodePng(picture.pixels.data(), picture.width, picture.height);
  return !png->empty();
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string temp = path + ".tmp";
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder";
    return false;
  }
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        !file.flush()) {
      *error = path + ": cannot write (" + std::strerror(errno) + ")";
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = path + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace app
