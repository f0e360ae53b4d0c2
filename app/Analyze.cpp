#include "app/Analyze.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/AudioFile.h"
#include "app/PngFile.h"

namespace app {

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "duoscope: %s\n", message.c_str());
  return 1;
}

// Every number with 17 significant digits, so that the stored doubles round-trip exactly.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

std::string VersionText(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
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

// Writes beside the target and renames, so that a failure leaves no partial file.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) ||
        !file.flush()) {
      *error = path + ": cannot write";
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = path + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

// Selects the editor's size the way a host restoring a saved project does: the effect's state
// holds every parameter's value as a double in index order, and each size is the parameter of
// that name set to 1.
bool SelectEditorSize(AcfEffect& effect, uint32_t chunkId, const std::string& size,
                      std::string* error) {
  const std::pair<const char*, const char*> names[] = {
      {"small", "SmallGUI"}, {"medium", "MediumGUI"}, {"big", "BigGUI"}};
  std::vector<uint8_t> chunk = effect.GetChunk(chunkId);
  int found = 0;
  for (const AcfParameterInfo& info : effect.Parameters()) {
    for (const auto& [option, name] : names) {
      if (std::string(info.name) != name) continue;
      const size_t index = static_cast<size_t>(std::atoi(info.id)) - 1;
      if ((index + 1) * sizeof(double) > chunk.size()) continue;
      const double value = size == option ? 1.0 : 0.0;
      std::memcpy(chunk.data() + index * sizeof(double), &value, sizeof value);
      ++found;
    }
  }
  if (found != 3 || effect.SetChunk(chunkId, chunk) != ACF_OK) {
    *error = "--size: the effect's state holds no editor size";
    return false;
  }
  return true;
}

}  // namespace

int RunAnalyze(const AcfModule& module, const AnalyzeOptions& options) {
  std::string error;
  AudioFile main;
  if (!ReadAudioFile(options.mainPath, &main, &error)) return Fail(error);
  if (main.channels.size() > 2)
    return Fail(options.mainPath + ": " + std::to_string(main.channels.size()) +
                " channels; the main input takes 1 or 2");

  AudioFile sideChain;
  const bool hasSideChain = !options.sideChainPath.empty();
  if (hasSideChain) {
    if (!ReadAudioFile(options.sideChainPath, &sideChain, &error)) return Fail(error);
    if (sideChain.sampleRate != main.sampleRate)
      return Fail(options.sideChainPath + ": sample rate " + Number(sideChain.sampleRate) +
                  " differs from the main file's " + Number(main.sampleRate));
  }

  const int numInputs = static_cast<int>(main.channels.size());
  const AcfComponentDescription* component = module.ComponentForInputs(numInputs);
  if (!component) return Fail(module.Path() + ": no configuration for " + options.mainPath);
  AcfEffect effect(module, component->pluginId);
  if (!effect.Valid()) return Fail(module.Path() + ": cannot create the effect");
  if (effect.SetSampleRate(main.sampleRate) != ACF_OK)
    return Fail(options.mainPath + ": unsupported sample rate " + Number(main.sampleRate));

  if (!options.editorSize.empty() &&
      !SelectEditorSize(effect, module.Plugin().productId, options.editorSize, &error))
    return Fail(error);

  // The side-chain follows the main file: cut at its end, or followed by silence.
  const int frames = main.NumFrames();
  std::vector<float> sc;
  if (hasSideChain) {
    sc.assign(static_cast<size_t>(frames), 0.0f);
    const auto& first = sideChain.channels[0];
    std::copy_n(first.begin(), std::min(first.size(), sc.size()), sc.begin());
  }

  std::vector<std::vector<float>> outputs(main.channels.size(),
                                          std::vector<float>(static_cast<size_t>(frames)));
  for (int offset = 0; offset < frames; offset += options.blockSize) {
    const int n = std::min(options.blockSize, frames - offset);
    const float* in[2] = {};
    float* out[2] = {};
    for (int c = 0; c < numInputs; ++c) {
      in[c] = main.channels[static_cast<size_t>(c)].data() + offset;
      out[c] = outputs[static_cast<size_t>(c)].data() + offset;
    }
    if (effect.Render(in, numInputs, hasSideChain ? sc.data() + offset : nullptr, out, numInputs, n,
                      true) != ACF_OK)
      return Fail("render failed at frame " + std::to_string(offset));
  }

  if (!options.jsonPath.empty()) {
    AcfEffect::Display display;
    if (!effect.GetDisplay(&display)) return Fail(module.Path() + ": the effect has no display");
    if (!WriteFileAtomically(options.jsonPath,
                             DisplayJson(module.Plugin(), main.sampleRate, display), &error))
      return Fail(error);
  }
  if (!options.picturePath.empty()) {
    AcfEffect::Picture picture;
    if (!effect.GetEditorPicture(&picture))
      return Fail(options.picturePath + ": the editor cannot be drawn here (no OpenGL)");
    const std::vector<unsigned char> png =
        EncodePng(picture.pixels.data(), picture.width, picture.height);
    if (png.empty()) return Fail(options.picturePath + ": cannot encode the picture");
    if (!WriteFileAtomically(options.picturePath, std::string(png.begin(), png.end()), &error))
      return Fail(error);
  }
  return 0;
}

}  // namespace app
