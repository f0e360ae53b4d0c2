// Helpers of the editor-surface tests: a temporary resource folder with PNG files written by
// libpng, the resource variable pointed at it, a small effect that records what the surface
// calls, and reading ink out of a bitmap. Test thread.
#pragma once

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/IGraphicsStructs.h"
#include "framework/base/ResourceDir.h"
#include "framework/plugin/IPlugBase.h"
#include "framework/vector/LICE_MemBitmap.h"

namespace editortest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "duoscope-ui-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

inline void Touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x\n";
}

// Writes a PNG with libpng's simplified writer. pixels holds one entry per pixel in the
// layout of format (PNG_FORMAT_RGBA: 4 bytes, PNG_FORMAT_GRAY: 1 byte, ...), or palette
// indices when colormap is given (PNG_FORMAT_RGBA_COLORMAP).
inline bool WritePng(const std::filesystem::path& file, int w, int h, png_uint_32 format,
                     const std::vector<uint8_t>& pixels,
                     const std::vector<uint8_t>& colormap = {}) {
  std::filesystem::create_directories(file.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
  return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0,
                                 colormap.empty() ? nullptr : colormap.data()) != 0;
}

// Straight (not premultiplied) RGBA bytes, four per pixel, row 0 first.
inline bool WriteRgbaPng(const std::filesystem::path& file, int w, int h,
                         const std::vector<uint8_t>& rgba) {
  return WritePng(file, w, h, PNG_FORMAT_RGBA, rgba);
}

// $DUOSCOPE_RESOURCES set for a scope, restored after it.
class ScopedResourceVariable {
 public:
  explicit ScopedResourceVariable(const std::string& value) {
    if (const char* old = getenv(framework::kResourceDirVariable)) {
      previous = old;
      hadValue = true;
    }
    setenv(framework::kResourceDirVariable, value.c_str(), 1);
  }
  ~ScopedResourceVariable() {
    if (hadValue)
      setenv(framework::kResourceDirVariable, previous.c_str(), 1);
    else
      unsetenv(framework::kResourceDirVariable);
  }
  ScopedResourceVariable(const ScopedResourceVariable&) = delete;
  ScopedResourceVariable& operator=(const ScopedResourceVariable&) = delete;

 private:
  std::string previous;
  bool hadValue = false;
};

// A resource folder (with its marker) that $DUOSCOPE_RESOURCES points at for the scope.
class ResourceFolder {
 public:
  ResourceFolder() : variable(temp.Path().string()) { Touch(temp.Path() / "dummy.txt"); }
  const std::filesystem::path& Path() const { return temp.Path(); }
  std::filesystem::path Image(const std::string& name) const {
    return temp.Path() / "resources" / "img" / name;
  }

 private:
  TempDir temp;
  ScopedResourceVariable variable;
};

inline IPlugConfig PlugConfig(int nParams) {
  IPlugConfig c;
  c.nParams = nParams;
  c.channelIOStr = "1-1-1 2-2-1";
  return c;
}

// An effect with parameters 0..2 (integers 0 to 100, defaults 0, 25, 50) that records what
// reaches it: parameter changes with their normalised values, and the editor-resize hooks.
class RecordingPlug : public IPlugBase {
 public:
  RecordingPlug() : IPlugBase(PlugConfig(3)) {
    for (int i = 0; i < 3; ++i) GetParam(i)->InitInt("P", 25 * i, 0, 100);
  }
  void ParameterChanged(int idx) override {
    changes.emplace_back(idx, GetParam(idx)->GetNormalized());
  }
  void BeforeEditorResize() override {
    if (beforeResize) beforeResize();
  }
  void AfterEditorResize() override {
    if (afterResize) afterResize();
  }

  std::vector<std::pair<int, double>> changes;
  std::function<void()> beforeResize;
  std::function<void()> afterResize;
};

// Bounding box of the pixels whose alpha is above zero; empty when there are none.
struct Ink {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int count = 0;
};

inline Ink FindInk(const LICE_MemBitmap& bmp) {
  Ink ink;
  for (int y = 0; y < bmp.getHeight(); ++y) {
    for (int x = 0; x < bmp.getWidth(); ++x) {
      if (LICE_GETA(bmp.getPixel(x, y)) == 0) continue;
      if (ink.count == 0) ink = {x, y, x + 1, y + 1, 0};
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      ++ink.count;
    }
  }
  return ink;
}

// A vertical strip of 2 x 2 opaque frames, frame i (from 0) filled with FrameColour(i), and
// the bitmap record of it. Keep the strip alive while controls use the record.
class FrameStrip {
 public:
  static constexpr LICE_pixel FrameColour(int i) {
    return LICE_RGBA(4 * (i + 1), 4 * (i + 1), 4 * (i + 1), 255);
  }

  explicit FrameStrip(int frames) : pixels(2, 2 * frames) {
    for (int y = 0; y < 2 * frames; ++y)
      for (int x = 0; x < 2; ++x) pixels.setPixel(x, y, FrameColour(y / 2));
    record.bitmap = &pixels;
    record.W = 2, record.H = 2 * frames, record.N = frames;
  }
  FrameStrip(const FrameStrip&) = delete;
  FrameStrip& operator=(const FrameStrip&) = delete;

  const IBitmap& Bitmap() const { return record; }

 private:
  LICE_MemBitmap pixels;
  IBitmap record;
};

}  // namespace editortest
