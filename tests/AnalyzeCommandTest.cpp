// `duoscope analyze`, run as a program on generated files.
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Version.h"
#include "framework/vector/LICE_MemBitmap.h"
#include "framework/vector/LICE_PNG.h"
#include "tests/CommandTestHelpers.h"
#include "tests/host/HostHarness.h"
#include "tests/host/JsonText.h"
#include "utils/Levels.h"

namespace {

namespace fs = std::filesystem;
using command::Duoscope;
using command::Entries;
using command::ReadText;
using command::WriteAudio;

// Runs the duoscope program's analyze command on audio files generated for each test and checks
// what it leaves behind: exit code, stderr, JSON, CSV, PNG and audio. The fixture gives each test
// a fresh folder, which holds both inputs and outputs, so a listing of it shows stray files.
// Expected values come from outside the command: the same signal played through the host harness,
// samples read back with libsndfile, or pixels at known places in the picture.
void WriteWav(const fs::path& path, const host::Signal& channels, int sampleRate) {
  WriteAudio(path, channels, sampleRate);
}

// Most digits after a decimal point anywhere in the text.
size_t LongestFraction(const std::string& text) {
  // Counts the digits directly after each point and keeps the longest run, so an exponent ends a
  // run: "0.125e-7" gives 3. A text without a point gives 0.
  size_t longest = 0;
  for (size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + 1)) {
    size_t n = 0;
    // The bound is checked before the character is read, for a point at the very end of the text.
    // The cast matters because isdigit is undefined for negative char values.
    while (i + 1 + n < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1 + n])))
      ++n;
    longest = std::max(longest, n);
  }
  return longest;
}

class AnalyzeCommand : public testing::Test {
 protected:
  void SetUp() override { dir = command::FreshTestFolder("duoscope-analyze"); }
  // Deletes the folder with all it holds, so files needed to study a failure must be copied before
  // the test ends.
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Compares the exported numbers with those of an effect instance driven directly. Both sides must
// get the same samples, rate, configuration and block size, since the points are compared for
// exact equality.
TEST_F(AnalyzeCommand, WritesTheCurvesAHostWouldSee) {
  const int frames = 30000;
  const host::Channel left = host::Sine(frames, 1000.0, 48000.0, 0.5f);
  const host::Channel right = host::Noise(frames, 2u, 0.3f);
  // 23000 frames against the main file's 30000, so the command has to supply the last 7000 itself.
  const host::Channel sc = host::Noise(frames - 7000, 3u, 0.1f);  // shorter: silence follows
  WriteWav(dir / "main.wav", {left, right}, 48000);
  WriteWav(dir / "sc.wav", {sc}, 48000);

  const command::Result run = Duoscope(
      {"analyze", (dir / "main.wav").string(), "--sidechain", (dir / "sc.wav").string(), "--json",
       (dir / "out.json").string(), "--csv", (dir / "out.csv").string(), "--block", "1000"},
      dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = command::ReadText(dir / "out.json");
  const auto doc = jsontext::Parse(text);

  EXPECT_EQ(doc["effect"], "OV Duoscope");
  EXPECT_EQ(doc["version"], version::kString);
  EXPECT_EQ(doc["sampleRate"], 48000);

  // The same signal played through the harness, in the same blocks, gives the same points.
  host::HostEffect fx(host::StereoId(), 48000.0);
  // The harness gets a side-chain of full length: zeros first, then the 23000 real frames copied
  // over the start. This is the silence the command is expected to play after the file's end.
  host::Channel paddedSc(frames, 0.0f);
  std::copy(sc.begin(), sc.end(), paddedSc.begin());
  host::PlayOptions options;
  // Must equal the --block value given to the command above; 30000 frames then make 30 whole
  // blocks on both sides.
  options.blockSize = 1000;
  fx.Play({left, right}, paddedSc, options);
  AcfEffect::Display display;
  ASSERT_TRUE(fx.Effect().GetDisplay(&display));

  EXPECT_EQ(doc["graph"]["width"], display.width);
  EXPECT_EQ(doc["graph"]["height"], display.height);
  // Stops the test here on a wrong count, because the loop below indexes four curves and 256
  // points without further checks.
  ASSERT_EQ(doc["curves"].size(), 4u);
  // The curve at index 0 has an empty name. It appears in the JSON but has no column in the CSV,
  // whose three level columns are curves 1 to 3.
  const char* names[] = {"", "signal", "sc signal", "diff"};
  for (size_t c = 0; c < 4; ++c) {
    const auto& curve = doc["curves"][c];
    EXPECT_EQ(curve["index"], c);
    EXPECT_EQ(curve["name"], names[c]);
    ASSERT_EQ(curve["points"].size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
      // Exact comparison of doubles works across the text because 17 significant digits are enough
      // to read back the same value.
      ASSERT_EQ(curve["points"][i][0].get<double>(), display.curves[c].xs[i]) << c << "/" << i;
      ASSERT_EQ(curve["points"][i][1].get<double>(), display.curves[c].ys[i]) << c << "/" << i;
    }
  }
  // 17 significant digits: fractional point values are written in full.
  EXPECT_GE(LongestFraction(text), 12u);

  // The CSV: per point the "signal" curve's frequency, then each curve's level, as stored.
  std::istringstream csv(ReadText(dir / "out.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line, "frequency_hz,signal_db,sc_signal_db,diff_db");
  size_t row = 0;
  for (; std::getline(csv, line); ++row) {
    // Guards the indexing below: an extra line in the file fails here instead of reading past the
    // 256 points.
    ASSERT_LT(row, 256u);
    std::istringstream fields(line);
    std::string field;
    std::vector<double> values;
    while (std::getline(fields, field, ',')) values.push_back(std::stod(field));
    ASSERT_EQ(values.size(), 4u) << line;
    // Column 0 is the frequency and columns 1 to 3 line up with the curve indices, so the same c
    // serves for both sides of the next comparison.
    EXPECT_EQ(values[0], display.curves[1].hz[row]) << row;
    for (size_t c = 1; c < 4; ++c) EXPECT_EQ(values[c], display.curves[c].dB[row]) << row;
  }
  // Catches a file that ends early, which the loop above would accept without complaint.
  EXPECT_EQ(row, 256u);
}

// One channel in the main file must still give all four curves, and the reported rate must follow
// the file: 44100 here, 48000 in the test above.
TEST_F(AnalyzeCommand, MonoFileUsesTheMonoConfiguration) {
  WriteWav(dir / "mono.wav", {host::Noise(5000, 4u)}, 44100);
  WriteWav(dir / "sc.wav", {host::Noise(5000, 5u)}, 44100);
  const command::Result run =
      Duoscope({"analyze", (dir / "mono.wav").string(), "--sidechain", (dir / "sc.wav").string(),
                "--json", (dir / "out.json").string()},
               dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto doc = jsontext::Parse(command::ReadText(dir / "out.json"));
  EXPECT_EQ(doc["effect"], "OV Duoscope");
  EXPECT_EQ(doc["sampleRate"], 44100);
  EXPECT_EQ(doc["curves"].size(), 4u);
}

// Every failure: one line on stderr naming the file or the flag, the documented exit code (2
// usage, 3 input, 4 output) and nothing written, not even a temporary file.
TEST_F(AnalyzeCommand, BadInputsFailWithOneLineAndNoOutput) {
  // The valid main file for the cases whose fault lies elsewhere, so that the side-chain, flag or
  // output path is what fails.
  WriteWav(dir / "good.wav", {host::Noise(3000, 4u)}, 44100);
  std::ofstream(dir / "text.wav") << "this is not audio\n";
  std::ofstream(dir / "empty.wav").close();
  fs::create_directory(dir / "folder.wav");
  WriteAudio(dir / "cut.wav", {host::Noise(3000, 4u)}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // A WAV file starts with 12 bytes of RIFF header, then a format chunk of at least 24, so 30
  // bytes end inside that chunk.
  fs::resize_file(dir / "cut.wav", 30);  // inside the header
  WriteWav(dir / "three.wav", {host::Noise(100, 1u), host::Noise(100, 2u), host::Noise(100, 3u)},
           44100);
  WriteWav(dir / "other-rate.wav", {host::Noise(3000, 4u)}, 48000);
  // Taken once all the inputs exist. Each case must leave exactly this listing, so any file added
  // above belongs before this line.
  const std::vector<std::string> before = Entries(dir);
  const std::string good = (dir / "good.wav").string();
  const std::string json = (dir / "out.json").string();
  const std::string nowhere = (dir / "no-such-dir").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Text that must occur in the error line: the bare file name or the flag, so the wording
    // around it may change freely.
    std::string mentioned;
  } cases[] = {
      {"missing main", {(dir / "missing.wav").string(), "--json", json}, 3, "missing.wav"},
      {"folder as main", {(dir / "folder.wav").string(), "--json", json}, 3, "folder.wav"},
      {"not audio", {(dir / "text.wav").string(), "--json", json}, 3, "text.wav"},
      {"empty file", {(dir / "empty.wav").string(), "--json", json}, 3, "empty.wav"},
      {"cut in its header", {(dir / "cut.wav").string(), "--json", json}, 3, "cut.wav"},
      {"three channels", {(dir / "three.wav").string(), "--json", json}, 3, "three.wav"},
      {"missing side-chain",
       {good, "--sidechain", (dir / "nope.wav").string(), "--json", json},
       3,
       "nope.wav"},
      {"side-chain at another rate",
       {good, "--sidechain", (dir / "other-rate.wav").string(), "--json", json},
       3,
       "other-rate.wav"},
      {"unknown flag", {good, "--json", json, "--frobnicate"}, 2, "--frobnicate"},
      {"bad value", {good, "--json", json, "--block", "0"}, 2, "--block"},
      {"missing value", {good, "--json"}, 2, "--json"},
      {"unknown size", {good, "--json", json, "--size", "huge"}, 2, "--size"},
      {"no output asked for", {good}, 2, "--output"},
      {"JSON in a missing folder", {good, "--json", nowhere + "/a.json"}, 4, "a.json"},
      {"CSV in a missing folder", {good, "--csv", nowhere + "/a.csv"}, 4, "a.csv"},
      {"picture in a missing folder", {good, "--out", nowhere + "/a.png"}, 4, "a.png"},
      {"audio in a missing folder", {good, "--output", nowhere + "/a.wav"}, 4, "a.wav"},
      {"audio onto a folder", {good, "--output", (dir / "folder.wav").string()}, 4, "folder.wav"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"analyze"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const command::Result run = Duoscope(args, dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << c.name << ": " << run.err;
    // Counting line ends also fails a message that lacks its final newline.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_EQ(Entries(dir), before) << c.name;
    // Looks inside the folder too, where the case that names it as the output could have left
    // something.
    EXPECT_TRUE(fs::is_empty(dir / "folder.wav")) << c.name;
  }
}

// A file cut inside its audio data is read up to the cut, as libsndfile reports it.
TEST_F(AnalyzeCommand, FileCutInItsDataPlaysUpToTheCut) {
  const host::Channel noise = host::Noise(10000, 4u);
  WriteAudio(dir / "cut.wav", {noise}, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Cuts 6000 of the 10000 mono float samples, 24000 bytes, off the end. That leaves 4000 frames,
  // provided the audio data is the last thing in the file.
  fs::resize_file(dir / "cut.wav", fs::file_size(dir / "cut.wav") - 6000 * sizeof(float));
  const command::Result run = Duoscope(
      {"analyze", (dir / "cut.wav").string(), "--output", (dir / "out.wav").string()}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  SF_INFO info{};
  SNDFILE* sf = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  std::vector<float> read(static_cast<size_t>(info.frames));
  sf_readf_float(sf, read.data(), info.frames);
  sf_close(sf);
  // Vector equality covers the length as well: one frame more or less than 4000 fails, as does any
  // changed sample.
  EXPECT_EQ(read, host::Channel(noise.begin(), noise.begin() + 4000));
}

// The picture of the editor after the last block: the composed surface as PNG, the curves
// where the analysis put them.
TEST_F(AnalyzeCommand, OutWritesThePictureOfTheEditor) {
  const int frames = 44100 * 2;
  WriteWav(dir / "sine.wav", {host::Sine(frames, 1000.0, 44100.0, 0.5f)}, 44100);
  WriteWav(dir / "quiet.wav", {host::Noise(frames, 3u, 0.001f)}, 44100);
  const command::Result run =
      Duoscope({"analyze", (dir / "sine.wav").string(), "--sidechain", (dir / "quiet.wav").string(),
                "--out", (dir / "editor.png").string()},
               dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  LICE_MemBitmap picture;
  std::string error;
  ASSERT_TRUE(LICE_LoadPNG((dir / "editor.png").string().c_str(), &picture, &error)) << error;
  // With no --size given the picture has the dimensions of "small" in the size test below. The
  // fixed pixel positions that follow hold for this size only.
  ASSERT_EQ(picture.getWidth(), 464);
  ASSERT_EQ(picture.getHeight(), 266);
  // The -60 line at the graph's mid-height, and the curves' peak at 1 kHz far above it: the
  // first bright pixel of that column below the legend.
  const LICE_pixel line = picture.getPixel(120, 100);
  EXPECT_EQ(LICE_GETR(line), 200);
  EXPECT_EQ(LICE_GETB(line), 255);
  // 200 means nothing found yet. The outer loop stops at the first row with a bright pixel, and if
  // there is none the value stays 200 and fails the check against 60.
  int peakRow = 200;
  for (int row = 45; row < 200 && peakRow == 200; ++row) {
    // Nine columns around 1 kHz, so the peak may fall a few pixels to either side.
    for (int column = 254; column <= 262; ++column) {
      const LICE_pixel p = picture.getPixel(column, row);
      if (std::max({LICE_GETR(p), LICE_GETG(p), LICE_GETB(p)}) > 150) peakRow = row;
    }
  }
  EXPECT_LT(peakRow, 60);
  // Away from the peak, at 5 kHz, the signal is far below the reference line.
  for (int row = 45; row < 150; ++row)
    if (row < 97 || row > 102) {
      // Rows 97 to 102 are left out because the reference line at row 100 is itself bright in
      // blue.
      EXPECT_LT(LICE_GETB(picture.getPixel(370, row)), 150) << row;
    }
  EXPECT_FALSE(fs::exists(dir / "editor.png.tmp"));
}

// --size writes the editor composed at that size, with the graph grown to fill it and the
// selected size button lit.
TEST_F(AnalyzeCommand, SizeSelectsTheEditorOfThePicture) {
  // One second of signal is enough here: the checks concern the size, the reference line and the
  // buttons, not the curves' exact place.
  WriteWav(dir / "sine.wav", {host::Sine(44100, 1000.0, 44100.0, 0.5f)}, 44100);
  WriteWav(dir / "quiet.wav", {host::Noise(44100, 3u, 0.001f)}, 44100);
  struct Case {
    const char* size;
    // The button position is the corner of the button that belongs to this size. Each row lies 58
    // pixels above the bottom edge of its own picture, while the columns are the same in all
    // three.
    int width, height, buttonX, buttonY;
  };
  const Case cases[] = {
      {"small", 464, 266, 10, 208}, {"medium", 752, 428, 38, 370}, {"big", 1040, 592, 66, 534}};
  // Kept beyond the first loop, since the button check compares pictures with one another.
  std::vector<LICE_MemBitmap> pictures(3);
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.size);
    const fs::path out = dir / (std::string(c.size) + ".png");
    const command::Result run =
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
    // The column scales with the width and the row is half the graph's height, which is rounded
    // down to a multiple of 4. For small that gives (120, 100); for medium 200 + 428 - 266 = 362
    // becomes 360, so the pixel is (194, 180).
    const LICE_pixel line = pictures[i].getPixel(c.width * 120 / 464, graphHeight / 2);
    EXPECT_EQ(LICE_GETR(line), 200);
    EXPECT_EQ(LICE_GETB(line), 255);
  }
  // The lit button is the selected one: its middle differs between the pictures where it is
  // on and where it is off.
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    // 12 pixels in from the corner lands inside the button. The column is the same for both
    // pixels, but each row comes from its own picture's case, as the buttons move down with the
    // height.
    const LICE_pixel on = pictures[i].getPixel(c.buttonX + 12, cases[i].buttonY + 12);
    // The next picture in turn has another size selected, so this same button is off there: small
    // is compared with medium, medium with big, big with small.
    const LICE_pixel off =
        pictures[(i + 1) % 3].getPixel(c.buttonX + 12, cases[(i + 1) % 3].buttonY + 12);
    EXPECT_NE(on, off) << c.size;
  }
}

// Reads every sample: as int for integer formats, where that is exact, else as float (whose
// bits the int holds).
std::vector<int32_t> ReadSamples(const fs::path& path, SF_INFO* info, bool asFloat) {
  *info = SF_INFO{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, info);
  // An unreadable file gives an empty list; the caller's check on the expected size keeps two
  // empty lists from passing as equal.
  if (!sf) return {};
  std::vector<int32_t> samples(static_cast<size_t>(info->frames * info->channels));
  if (asFloat) {
    std::vector<float> floats(samples.size());
    sf_readf_float(sf, floats.data(), info->frames);
    // Copies bits rather than converting values, so the later comparison is exact and also tells
    // -0 from 0.
    std::memcpy(samples.data(), floats.data(), floats.size() * sizeof(float));
  } else {
    // libsndfile scales narrower integer samples up to the full 32-bit range, which loses nothing
    // for 8, 16 and 24 bits.
    sf_readf_int(sf, samples.data(), info->frames);
  }
  sf_close(sf);
  return samples;
}

// --output writes what the effect passed through in the main file's own format: the same
// samples, down to the full-scale extremes of integer formats.
TEST_F(AnalyzeCommand, OutputWritesThePassThroughInTheInputsFormat) {
  const struct {
    const char* name;
    int format;
    int channels;
  } cases[] = {
      {"WAV float, stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
      {"WAV 16-bit, mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
      {"WAV 24-bit, stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
      {"WAV 8-bit unsigned, mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
      {"AIFF 16-bit, stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
      {"FLAC 16-bit, stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
      {"FLAC 24-bit, mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1},
  };
  const int frames = 20000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mask drops the container part of the format and leaves the sample encoding.
    const bool isFloat = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    // The extension hints at no format, so the output's format has to follow the content of the
    // main file.
    const fs::path in = dir / "in.audio";
    const fs::path out = dir / "out.audio";
    {
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = c.channels;
      info.format = c.format;
      SNDFILE* sf = sf_open(in.c_str(), SFM_WRITE, &info);
      ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
      const size_t n = static_cast<size_t>(frames) * c.channels;
      std::vector<float> floats(n);
      std::vector<int32_t> ints(n);
      const host::Channel noise = host::Noise(static_cast<int>(n), 9u, 1.0f);
      for (size_t i = 0; i < n; ++i) {
        // Goes up to half again over full scale, so a clipped float sample would show up as a
        // difference.
        floats[i] = 1.5f * noise[i];
        // Multiplied as double because a float cannot hold 2147483647: it would round to
        // 2147483648, which is out of range for int32_t at a noise value of 1.
        ints[i] = static_cast<int32_t>(static_cast<double>(noise[i]) * 2147483647.0);
      }
      // Full scale both ways and beyond it, where the format can hold it.
      floats[0] = -1.5f, floats[1] = 1.5f, floats[2] = 1e-30f;
      ints[0] = INT32_MIN, ints[1] = INT32_MAX, ints[2] = 0;
      if (isFloat)
        sf_writef_float(sf, floats.data(), frames);
      else
        sf_writef_int(sf, ints.data(), frames);
      // Closing completes the file, so it has to happen before the command opens it.
      sf_close(sf);
    }
    // Blocks of 700 do not divide 20000 frames: 28 full ones leave a last block of 400, which must
    // be written in full and without padding.
    const command::Result run =
        Duoscope({"analyze", in.string(), "--output", out.string(), "--block", "700"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the line that says the side-chain plays silence.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("no --sidechain"), std::string::npos) << run.err;
    SF_INFO inInfo{}, outInfo{};
    const std::vector<int32_t> expected = ReadSamples(in, &inInfo, isFloat);
    const std::vector<int32_t> written = ReadSamples(out, &outInfo, isFloat);
    // Compares the whole format value, container and encoding together.
    EXPECT_EQ(outInfo.format, c.format);
    EXPECT_EQ(outInfo.channels, c.channels);
    EXPECT_EQ(outInfo.samplerate, 44100);
    EXPECT_EQ(outInfo.frames, frames);
    ASSERT_EQ(expected.size(), static_cast<size_t>(frames) * c.channels);
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.audio", "out.audio"}));
    // Removes both files so that an output left from this case cannot be taken for the next one's.
    fs::remove(in);
    fs::remove(out);
  }
}

// Of a side-chain file with more channels only the first is used, as stderr says in one line.
TEST_F(AnalyzeCommand, SideChainUsesTheFirstChannelOfItsFile) {
  // The same samples serve as the one channel of sc1.wav and the first of sc3.wav, so identical
  // CSV files show that the other two channels had no influence.
  const host::Channel first = host::Noise(20000, 5u, 0.2f);
  WriteWav(dir / "main.wav", {host::Noise(20000, 4u)}, 44100);
  WriteWav(dir / "sc1.wav", {first}, 44100);
  WriteWav(dir / "sc3.wav", {first, host::Noise(20000, 6u), host::Sine(20000, 500.0, 44100.0)},
           44100);
  std::string csv[2];
  const char* files[] = {"sc1.wav", "sc3.wav"};
  for (int i = 0; i < 2; ++i) {
    const command::Result run =
        Duoscope({"analyze", (dir / "main.wav").string(), "--sidechain", (dir / files[i]).string(),
                  "--csv", (dir / "out.csv").string()},
                 dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, i == 0 ? ""
                              : "duoscope: " + (dir / "sc3.wav").string() +
                                    ": 3 channels; the side-chain uses the first\n");
    // Read inside the loop, as the next run writes to the same path.
    csv[i] = ReadText(dir / "out.csv");
  }
  EXPECT_EQ(csv[0], csv[1]);
  // One header line and 256 points.
  EXPECT_EQ(std::count(csv[0].begin(), csv[0].end(), '\n'), 257);
}

// The progress bar: drawn only when stderr is a terminal and the file lasts over 10 s.
TEST_F(AnalyzeCommand, ProgressBarOnlyAtATerminalForLongFiles) {
  // 96000 frames at 8000 Hz last 12 s, and the other file's 64000 last 8 s, one on each side of
  // the 10 s limit. The low rate keeps the files small.
  WriteWav(dir / "long.wav", {host::Noise(12 * 8000, 4u)}, 8000);
  WriteWav(dir / "short.wav", {host::Noise(8 * 8000, 4u)}, 8000);
  const struct {
    const char* file;
    bool terminal;
    bool bar;
  } cases[] = {{"long.wav", true, true}, {"short.wav", true, false}, {"long.wav", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.terminal ? " at a terminal" : " into a file"));
    const std::string main = (dir / c.file).string();
    const std::string json = (dir / "out.json").string();
    std::string err;
    if (c.terminal) {
      int terminal = -1;
      // Starts the child with a pseudo-terminal as its stdin, stdout and stderr, so the text
      // gathered below mixes both output streams.
      const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        execl(DUOSCOPE_APP_PATH, DUOSCOPE_APP_PATH, "analyze", main.c_str(), "--json", json.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if the program could not be started. It leaves at once, without running the
        // test process's exit handlers in the child, and 127 then fails the status check.
        _exit(127);
      }
      char buffer[4096];
      // Drains the terminal before waiting for the child, which could otherwise block on a full
      // buffer and never exit. The loop ends on 0 or on an error, as Linux reports EIO once the
      // child's side is closed.
      for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) err.append(buffer, n);
      int status = 0;
      waitpid(pid, &status, 0);
      close(terminal);
      // The exit status below has a meaning only if the child ended by itself and not by a signal.
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    } else {
      const command::Result run = Duoscope({"analyze", main, "--json", json}, dir);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      err = run.err;
    }
    if (c.bar) {
      EXPECT_NE(err.find("100%"), std::string::npos) << err;
      EXPECT_NE(err.find("long.wav ["), std::string::npos) << err;
    } else {
      // Looks for the bar's two marks, the percent sign and the bracket, anywhere in the output,
      // so no other message in these cases may contain them.
      EXPECT_EQ(err.find('%'), std::string::npos) << err;
      EXPECT_EQ(err.find('['), std::string::npos) << err;
    }
  }
}

// Help must go to stdout with exit code 0, both for the program and for the command. A new flag is
// checked only once it is added to the list below.
TEST_F(AnalyzeCommand, HelpIsNoError) {
  const command::Result top = Duoscope({"--help"}, dir);
  EXPECT_EQ(top.exitCode, 0) << top.err;
  EXPECT_NE(top.out.find("analyze"), std::string::npos) << top.out;
  const command::Result analyze = Duoscope({"analyze", "--help"}, dir);
  EXPECT_EQ(analyze.exitCode, 0) << analyze.err;
  for (const char* flag : {"--sidechain", "--json", "--csv", "--out", "--output", "--size"})
    EXPECT_NE(analyze.out.find(flag), std::string::npos) << flag;
}

}  // namespace
