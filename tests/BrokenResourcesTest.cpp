// A bundle with one item missing, empty or corrupt (an image, a font, the manual):
// the editor draws without it, the user is told once, and the audio passes as always.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effect/Duoscope.h"
#include "framework/base/ResourceDir.h"
#include "framework/gui/IGraphicsLinux.h"
#include "tests/EditorTestEffect.h"
#include "tests/EditorTestHelpers.h"

namespace {

namespace fs = std::filesystem;

enum class Damage { kMissing, kEmpty, kCorrupt };

struct BrokenCase {
  const char* name;
  const char* item;  // relative to the resource folder
  Damage damage;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class BrokenResources : public testing::TestWithParam<BrokenCase> {};

// Each case runs in a process of its own (ctest runs every test so), as images are loaded
// once per process.
TEST_P(BrokenResources, TheEditorDrawsWithoutTheItemAndTheAudioPasses) {
  const BrokenCase& c = GetParam();
  const std::string installed = framework::ResourceDir();
  ASSERT_FALSE(installed.empty()) << "the build's resource folder";
  editortest::TempDir copy;
  fs::copy(installed, copy.Path(), fs::copy_options::recursive);
  const fs::path item = copy.Path() / c.item;
  ASSERT_TRUE(fs::exists(item)) << item;
  switch (c.damage) {
    case Damage::kMissing:
      fs::remove(item);
      break;
    case Damage::kEmpty:
      fs::resize_file(item, 0);
      break;
    case Damage::kCorrupt: {
      // The first bytes kept, the rest garbage: a header may still read.
      const auto size = fs::file_size(item);
      std::fstream file(item, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(std::min<uintmax_t>(size / 4, 64)));
      for (uintmax_t i = 0; i < size / 2; ++i) file.put(static_cast<char>(i * 37));
      break;
    }
  }
  editortest::ScopedResourceVariable variable(copy.Path().string());

  testing::internal::CaptureStderr();
  std::string firstEditor;
  bool drawn = false;
  for (int editor = 0; editor < 2; ++editor) {
    effect::Duoscope fx;
    ASSERT_TRUE(fx.SelectChannelConfig(1));
    fx.SetHostSampleRate(48000.0);
    const std::vector<float> left = [] {
      std::vector<float> v(48000);
      for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>((i * 7919 % 2000) / 1000.0 - 1);
      return v;
    }();
    std::vector<float> outL(512), outR(512);
    for (size_t offset = 0; offset + 512 <= left.size(); offset += 512) {
      editortest::RenderStereo(fx, left, left, left, offset, 512, outL, outR);
      ASSERT_TRUE(std::equal(outL.begin(), outL.end(), left.begin() + offset));
      ASSERT_TRUE(std::equal(outR.begin(), outR.end(), left.begin() + offset));
    }
    const gltest::Picture picture = editortest::ComposedEditor(fx);
    drawn = drawn || !picture.argb.empty();
    if (!picture.argb.empty()) {
      EXPECT_EQ(picture.w, 464);
      EXPECT_EQ(picture.h, 266);
    }
    static_cast<IGraphicsLinux*>(fx.GetGUI())->DiscardGL();
    if (editor == 0) firstEditor = testing::internal::GetCapturedStderr();
    if (editor == 0) testing::internal::CaptureStderr();
  }
  const std::string secondEditor = testing::internal::GetCapturedStderr();
  // Told by the first editor (an image or font when it is drawn, so only where OpenGL runs),
  // and only once.
  if (drawn || std::string(c.item).find(".pdf") != std::string::npos) {
    EXPECT_EQ(CountLines(firstEditor), 1) << firstEditor;
  }
  EXPECT_EQ(CountLines(secondEditor), 0) << "only once: " << secondEditor;
}

INSTANTIATE_TEST_SUITE_P(
    Items, BrokenResources,
    testing::Values(
        BrokenCase{"MissingBackground", "resources/img/background.png", Damage::kMissing},
        BrokenCase{"EmptyBackground", "resources/img/background.png", Damage::kEmpty},
        BrokenCase{"CorruptBackground", "resources/img/background.png", Damage::kCorrupt},
        BrokenCase{"CorruptSizeButton", "resources/img/med-gui-button.png", Damage::kCorrupt},
        BrokenCase{"MissingFont", "font.ttf", Damage::kMissing},
        BrokenCase{"EmptyFont", "font.ttf", Damage::kEmpty},
        BrokenCase{"CorruptFont", "font.ttf", Damage::kCorrupt},
        BrokenCase{"MissingTahoma", "tahoma.ttf", Damage::kMissing},
        BrokenCase{"EmptyTahomaBold", "tahomabd.ttf", Damage::kEmpty},
        BrokenCase{"MissingManual", "OV-Duoscope_manual-EN.pdf", Damage::kMissing}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
