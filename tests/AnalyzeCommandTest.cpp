// `duoscope analyze`, run as a program on generated files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "framework/LICE_MemBitmap.h"
#include "framework/LICE_PNG.h"
#include "tests/host/HostHarness.h"
#include "utils/Levels.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int exitCode = -1;
  std::string err;
};

CommandResult Duoscope(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> all = {DUOSCOPE_APP_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errPath = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  CommandResult run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream err(errPath);
  std::stringstream ss;
  ss << err.rdbuf();
  run.err = ss.str();
  return run;
}

void WriteWav(const fs::path& path, const host::Signal& channels, int sampleRate) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = static_cast<int>(channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr);
  std::vector<float> interleaved(channels[0].size() * channels.size());
  for (size_t i = 0; i < channels[0].size(); ++i)
    for (size_t c = 0; c < channels.size(); ++c)
      interleaved[i * channels.size() + c] = channels[c][i];
  sf_writef_float(sf, interleaved.data(), static_cast<sf_count_t>(channels[0].size()));
  sf_close(sf);
}

// Most digits after a decimal point anywhere in the text.
size_t LongestFraction(const std::string& text) {
  size_t longest = 0;
  for (size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + 1)) {
    size_t n = 0;
    while (i + 1 + n < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1 + n])))
      ++n;
    longest = std::max(longest, n);
  }
  return longest;
}

class AnalyzeCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::temp_directory_path() / ("duoscope-analyze-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(AnalyzeCommand, WritesTheCurvesAHostWouldSee) {
  const int frames = 30000;
  const host::Channel left = host::Sine(frames, 1000.0, 48000.0, 0.5f);
  const host::Channel right = host::Noise(frames, 2u, 0.3f);
  const host::Channel sc = host::Noise(frames - 7000, 3u, 0.1f);  // shorter: silence follows
  WriteWav(dir / "main.wav", {left, right}, 48000);
  WriteWav(dir / "sc.wav", {sc}, 48000);

  const CommandResult run =
      Duoscope({"analyze", (dir / "main.wav").string(), "--sidechain", (dir / "sc.wav").string(),
                "--json", (dir / "out.json").string(), "--block", "1000"},
               dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(dir / "out.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto doc = nlohmann::json::parse(text.str());

  EXPECT_EQ(doc["effect"], "OV Duoscope");
  EXPECT_EQ(doc["version"], "5.0.7");
  EXPECT_EQ(doc["sampleRate"], 48000);

  // The same signal played through the harness, in the same blocks, gives the same points.
  host::HostEffect fx(host::kStereoId, 48000.0);
  host::Channel paddedSc(frames, 0.0f);
  std::copy(sc.begin(), sc.end(), paddedSc.begin());
  host::PlayOptions options;
  options.blockSize = 1000;
  fx.Play({left, right}, paddedSc, options);
  AcfEffect::Display display;
  ASSERT_TRUE(fx.Effect().GetDisplay(&display));

  EXPECT_EQ(doc["graph"]["width"], display.width);
  EXPECT_EQ(doc["graph"]["height"], display.height);
  ASSERT_EQ(doc["curves"].size(), 4u);
  const char* names[] = {"", "signal", "sc signal", "diff"};
  for (size_t c = 0; c < 4; ++c) {
    const auto& curve = doc["curves"][c];
    EXPECT_EQ(curve["index"], c);
    EXPECT_EQ(curve["name"], names[c]);
    ASSERT_EQ(curve["points"].size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(curve["points"][i][0].get<double>(), display.curves[c].xs[i]) << c << "/" << i;
      ASSERT_EQ(curve["points"][i][1].get<double>(), display.curves[c].ys[i]) << c << "/" << i;
    }
  }
  // 17 significant digits: fractional point values are written in full.
  EXPECT_GE(LongestFraction(text.str()), 12u);
}

TEST_F(AnalyzeCommand, MonoFileUsesTheMonoConfigurationWithoutSideChain) {
  WriteWav(dir / "mono.wav", {host::Noise(5000, 4u)}, 44100);
  const CommandResult run = Duoscope(
      {"analyze", (dir / "mono.wav").string(), "--json", (dir / "out.json").string()}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(dir / "out.json");
  const auto doc = nlohmann::json::parse(in);
  // Without a side-chain no spectrum is smoothed in: the curves keep the smoothed spectra's
  // start level (amplitude 60), above the top edge.
  const double height = doc["graph"]["height"];
  for (const auto& point : doc["curves"][1]["points"])
    EXPECT_NEAR(point[1].get<double>(), height * utils::AmpToDBNorm(60.0, -120.0, 0.0), 1e-9);
  EXPECT_EQ(doc["sampleRate"], 44100);
}

TEST_F(AnalyzeCommand, BadInputsFailWithOneLineAndNoOutput) {
  WriteWav(dir / "good.wav", {host::Noise(3000, 4u)}, 44100);
  std::ofstream(dir / "text.wav") << "this is not audio\n";
  WriteWav(dir / "four.wav",
           {host::Noise(100, 1u), host::Noise(100, 2u), host::Noise(100, 3u), host::Noise(100, 4u)},
           44100);
  WriteWav(dir / "other-rate.wav", {host::Noise(3000, 4u)}, 48000);
  const std::string good = (dir / "good.wav").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string mentioned;
  } cases[] = {
      {"missing main", {(dir / "missing.wav").string()}, "missing.wav"},
      {"unreadable main", {(dir / "text.wav").string()}, "text.wav"},
      {"too many channels", {(dir / "four.wav").string()}, "four.wav"},
      {"missing side-chain", {good, "--sidechain", (dir / "nope.wav").string()}, "nope.wav"},
      {"side-chain at another rate",
       {good, "--sidechain", (dir / "other-rate.wav").string()},
       "other-rate.wav"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"analyze"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--json");
    args.push_back((dir / "out.json").string());
    const CommandResult run = Duoscope(args, dir);
    EXPECT_NE(run.exitCode, 0) << c.name;
    EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.json")) << c.name;
  }
}

// The picture of the editor after the last block: the composed surface as PNG, the curves
// where the analysis put them; an output that cannot be written leaves nothing behind.
TEST_F(AnalyzeCommand, OutWritesThePictureOfTheEditor) {
  const int frames = 44100 * 2;
  WriteWav(dir / "sine.wav", {host::Sine(frames, 1000.0, 44100.0, 0.5f)}, 44100);
  WriteWav(dir / "quiet.wav", {host::Noise(frames, 3u, 0.001f)}, 44100);
  const CommandResult run =
      Duoscope({"analyze", (dir / "sine.wav").string(), "--sidechain", (dir / "quiet.wav").string(),
                "--out", (dir / "editor.png").string()},
               dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  LICE_MemBitmap picture;
  std::string error;
  ASSERT_TRUE(LICE_LoadPNG((dir / "editor.png").string().c_str(), &picture, &error)) << error;
  ASSERT_EQ(picture.getWidth(), 464);
  ASSERT_EQ(picture.getHeight(), 266);
  // The -60 line at the graph's mid-height, and the curves' peak at 1 kHz far above it: the
  // first bright pixel of that column below the legend.
  const LICE_pixel line = picture.getPixel(120, 100);
  EXPECT_EQ(LICE_GETR(line), 200);
  EXPECT_EQ(LICE_GETB(line), 255);
  int peakRow = 200;
  for (int row = 45; row < 200 && peakRow == 200; ++row) {
    for (int column = 254; column <= 262; ++column) {
      const LICE_pixel p = picture.getPixel(column, row);
      if (std::max({LICE_GETR(p), LICE_GETG(p), LICE_GETB(p)}) > 150) peakRow = row;
    }
  }
  EXPECT_LT(peakRow, 60);
  // Away from the peak, at 5 kHz, the signal is far below the reference line.
  for (int row = 45; row < 150; ++row)
    if (row < 97 || row > 102) {
      EXPECT_LT(LICE_GETB(picture.getPixel(370, row)), 150) << row;
    }
  EXPECT_FALSE(fs::exists(dir / "editor.png.tmp"));

  const CommandResult denied = Duoscope(
      {"analyze", (dir / "sine.wav").string(), "--out", (dir / "no-such-dir" / "e.png").string()},
      dir);
  EXPECT_NE(denied.exitCode, 0);
  EXPECT_NE(denied.err.find("e.png"), std::string::npos) << denied.err;
  EXPECT_FALSE(fs::exists(dir / "no-such-dir"));

  const CommandResult nothing = Duoscope({"analyze", (dir / "sine.wav").string()}, dir);
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_NE(nothing.err.find("--out"), std::string::npos) << nothing.err;
}

// --size writes the editor composed at that size, with the graph grown to fill it and the
// selected size button lit.
TEST_F(AnalyzeCommand, SizeSelectsTheEditorOfThePicture) {
  WriteWav(dir / "sine.wav", {host::Sine(44100, 1000.0, 44100.0, 0.5f)}, 44100);
  WriteWav(dir / "quiet.wav", {host::Noise(44100, 3u, 0.001f)}, 44100);
  struct Case {
    const char* size;
    int width, height, buttonX, buttonY;
  };
  const Case cases[] = {
      {"small", 464, 266, 10, 208}, {"medium", 752, 428, 38, 370}, {"big", 1040, 592, 66, 534}};
  std::vector<LICE_MemBitmap> pictures(3);
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.size);
    const fs::path out = dir / (std::string(c.size) + ".png");
    const CommandResult run =
        Duoscope({"analyze", (dir / "sine.wav").string(), "--sidechain",
                  (dir / "quiet.wav").string(), "--out", out.string(), "--size", c.size},
                 dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string error;
    ASSERT_TRUE(LICE_LoadPNG(out.string().c_str(), &pictures[i], &error)) << error;
    EXPECT_EQ(pictures[i].getWidth(), c.width);
    EXPECT_EQ(pictures[i].getHeight(), c.height);
    // The -60 line at the graph's mid-height, where the difference lies below it.
    const int graphHeight = (200 + c.height - 266) / 4 * 4;
    const LICE_pixel line = pictures[i].getPixel(c.width * 120 / 464, graphHeight / 2);
    EXPECT_EQ(LICE_GETR(line), 200);
    EXPECT_EQ(LICE_GETB(line), 255);
  }
  // The lit button is the selected one: its middle differs between the pictures where it is
  // on and where it is off.
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    const LICE_pixel on = pictures[i].getPixel(c.buttonX + 12, cases[i].buttonY + 12);
    const LICE_pixel off =
        pictures[(i + 1) % 3].getPixel(c.buttonX + 12, cases[(i + 1) % 3].buttonY + 12);
    EXPECT_NE(on, off) << c.size;
  }

  const CommandResult bad = Duoscope(
      {"analyze", (dir / "sine.wav").string(), "--out", (dir / "x.png").string(), "--size", "huge"},
      dir);
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("--size"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace
