// Where `duoscope analyze` writes and what it says, as a user meets it: outputs that are links,
// FIFOs, devices or standard output; all outputs or none; no side-chain; files that hold no
// audio or are cut; the exported graph of the chosen size; a mistyped subcommand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tests/CommandTestHelpers.h"
#include "tests/host/JsonText.h"

namespace {

namespace fs = std::filesystem;
using command::Duoscope;
using command::ReadText;

class CommandOutputs : public testing::Test {
 protected:
  void SetUp() override {
    dir = command::FreshTestFolder("duoscope-outputs");
    command::WriteAudio(dir / "main.wav", {host::Noise(6000, 4u), host::Noise(6000, 5u)}, 44100);
    command::WriteAudio(dir / "sc.wav", {host::Noise(6000, 6u)}, 44100);
    main = (dir / "main.wav").string();
    sc = (dir / "sc.wav").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  command::Result Analyze(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"analyze", main, "--sidechain", sc};
    all.insert(all.end(), args.begin(), args.end());
    return Duoscope(all, dir, {}, env);
  }

  static bool IsJson(const std::string& text) {
    return jsontext::IsJson(text) && text.find("\"curves\"") != std::string::npos;
  }

  fs::path dir;
  std::string main, sc;
};

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each kind of place an output may name: what is written where, and what stays as it was.
TEST_F(CommandOutputs, EachKindOfPlaceIsWrittenAsItIs) {
  fs::create_directory(dir / "real");
  std::ofstream(dir / "real" / "old.json") << "old\n";
  fs::create_symlink("real/old.json", dir / "link.json");
  fs::create_symlink("real/new.json", dir / "dangling.json");
  fs::create_symlink("nowhere/x.json", dir / "lost.json");
  fs::create_symlink("link.json", dir / "chain.json");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::string option, path;
    int exitCode;
    fs::path written;  // the regular file that holds the output afterwards; empty: none
    fs::path stillLink;
  };
  const Case cases[] = {
      {"link to a file", "--json", (dir / "link.json").string(), 0, dir / "real" / "old.json",
       dir / "link.json"},
      {"link to a link", "--json", (dir / "chain.json").string(), 0, dir / "real" / "old.json",
       dir / "chain.json"},
      {"dangling link", "--json", (dir / "dangling.json").string(), 0, dir / "real" / "new.json",
       dir / "dangling.json"},
      {"dangling link into no folder",
       "--json",
       (dir / "lost.json").string(),
       4,
       {},
       dir / "lost.json"},
      {"plain file", "--json", (dir / "plain.json").string(), 0, dir / "plain.json", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const command::Result run = Analyze({c.option, c.path});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (!c.written.empty()) {
      EXPECT_TRUE(IsJson(ReadText(c.written)));
    }
    if (!c.stillLink.empty()) {
      EXPECT_TRUE(fs::is_symlink(c.stillLink));
    }
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // A FIFO is written in place, for the reader at its other end.
  auto reader = std::async(std::launch::async, [&] { return ReadText(dir / "fifo"); });
  const command::Result fifo = Analyze({"--csv", (dir / "fifo").string()});
  EXPECT_EQ(fifo.exitCode, 0) << fifo.err;
  EXPECT_EQ(reader.get().rfind("frequency_hz,", 0), 0u);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));

  // A character device too (a null device of the test's own where devices can be made).
  if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const command::Result device = Analyze({"--csv", (dir / "null").string()});
    EXPECT_EQ(device.exitCode, 0) << device.err;
    EXPECT_TRUE(fs::is_character_file(dir / "null"));
  }
  if (mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    const command::Result full = Analyze({"--csv", (dir / "full").string()});
    EXPECT_EQ(full.exitCode, 4);
    EXPECT_NE(full.err.find("No space left"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_character_file(dir / "full"));
  }
}

// "-" is standard output, which then carries the data alone; what cannot stream is refused.
TEST_F(CommandOutputs, StandardOutputCarriesOnlyTheData) {
  const command::Result json = Analyze({"--json", "-"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_TRUE(IsJson(json.out));
  const command::Result png = Analyze({"--out", "-", "--csv", (dir / "a.csv").string()});
  if (png.exitCode == 0) {
    EXPECT_EQ(png.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_TRUE(fs::exists(dir / "a.csv"));
  }
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string mentioned;
  } refused[] = {
      {"two outputs on standard output", {"--json", "-", "--csv", "-"}, "standard output"},
      {"audio to standard output", {"--output", "-"}, "--output"},
      {"audio to a FIFO", {"--output", (dir / "fifo").string()}, "FIFO"},
      {"two outputs into one file",
       {"--json", (dir / "same").string(), "--csv", (dir / "." / "same").string()},
       "same file"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const command::Result run = Analyze(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// Without OpenGL for the picture nothing is written at all, and the user reads one line.
TEST_F(CommandOutputs, AllOutputsOrNone) {
  fs::create_directory(dir / "no-drivers");
  const command::Result run =
      Analyze({"--csv", (dir / "a.csv").string(), "--out", (dir / "a.png").string(), "--json",
               (dir / "a.json").string()},
              {"LIBGL_DRIVERS_PATH=" + (dir / "no-drivers").string(), "EGL_PLATFORM=surfaceless"});
  if (run.exitCode == 0) GTEST_SKIP() << "OpenGL starts even without its drivers here";
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("--out"), std::string::npos) << run.err;
  for (const char* name : {"a.csv", "a.png", "a.json", "a.csv.tmp", "a.json.tmp"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// What the inputs hold, said in one line each: no side-chain (silence plays), a cut file, a
// header without audio; and the exported graph has the size chosen.
TEST_F(CommandOutputs, InputsAreSaidAsTheyAre) {
  const std::string json = (dir / "a.json").string();
  const command::Result alone = Duoscope({"analyze", main, "--json", json}, dir);
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_NE(alone.err.find("no --sidechain"), std::string::npos) << alone.err;
  EXPECT_EQ(Lines(alone.err), 1u);
  // The curves show the main input's spectrum, not the smoothing's start level above the top.
  const auto doc = jsontext::Parse(ReadText(json));
  const double height = doc["graph"]["height"];
  int below = 0;
  for (const auto& point : doc["curves"][1]["points"]) below += point[1].get<double>() < height;
  EXPECT_GT(below, 200);

  command::WriteAudio(dir / "cut.wav", {host::Noise(10000, 4u)}, 44100);
  fs::resize_file(dir / "cut.wav", fs::file_size(dir / "cut.wav") - 6000 * sizeof(float));
  const command::Result cut =
      Duoscope({"analyze", (dir / "cut.wav").string(), "--sidechain", sc, "--json", json}, dir);
  EXPECT_EQ(cut.exitCode, 0) << cut.err;
  EXPECT_NE(cut.err.find("4000 of 10000 frames"), std::string::npos) << cut.err;

  // A header that promises frames, and nothing after it.
  command::WriteAudio(dir / "header.wav", {host::Noise(10000, 4u)}, 44100);
  const std::string bytes = ReadText(dir / "header.wav");
  fs::resize_file(dir / "header.wav", bytes.find("data") + 8);
  for (const char* subcommand : {"analyze", "view"}) {
    SCOPED_TRACE(subcommand);
    std::vector<std::string> args = {subcommand, (dir / "header.wav").string()};
    if (std::strcmp(subcommand, "analyze") == 0) args.insert(args.end(), {"--json", json});
    const command::Result none = Duoscope(args, dir, {}, {"DISPLAY="});
    EXPECT_EQ(none.exitCode, 3) << none.err;
    EXPECT_NE(none.err.find("no audio"), std::string::npos) << none.err;
  }

  const command::Result big = Analyze({"--json", json, "--size", "big"});
  ASSERT_EQ(big.exitCode, 0) << big.err;
  const auto bigDoc = jsontext::Parse(ReadText(json));
  EXPECT_EQ(bigDoc["graph"]["width"], 1040);
  EXPECT_EQ(bigDoc["graph"]["height"], 524);
}

TEST_F(CommandOutputs, AMistypedSubcommandIsNamed) {
  const command::Result run = Duoscope({"analyse", main}, dir);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("\"analyse\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("analyze"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run.err), 1u);
}

}  // namespace
