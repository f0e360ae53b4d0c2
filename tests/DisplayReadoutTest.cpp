// The readout as a host and the command line see it: the display table's cursor and readout,
// the editor's pointer, and `duoscope analyze --cursor`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "framework/vector/LICE_MemBitmap.h"
#include "framework/vector/LICE_PNG.h"
#include "tests/CommandTestHelpers.h"
#include "tests/host/HostHarness.h"
#include "tests/host/JsonText.h"

namespace {

namespace fs = std::filesystem;

using analysis::kDiffCurve;
using analysis::kScCurve;
using analysis::kSignalCurve;

// A tone over noise in the main input, the noise alone in the side-chain.
host::Signal ToneOverNoise(int frames) {
  // The arguments 9u and 0.3f are repeated wherever these tests build the side-chain, so both
  // inputs carry the same noise and differ by the tone alone. Change them in all places together,
  // or the difference curve no longer isolates the tone.
  const host::Channel noise = host::Noise(frames, 9u, 0.3f);
  host::Channel tone = host::Sine(frames, 1000.0, 44100.0, 0.5f);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
  return {tone, tone};
}

// A failed call marks the test as failed but does not stop it. The zeroed struct then makes the
// caller compare zeros instead of indeterminate values.
AcfDisplayReadout Readout(const AcfEffect& effect) {
  AcfDisplayReadout r{};
  EXPECT_TRUE(effect.GetDisplayReadout(&r));
  return r;
}

// The MIDI note nearest hz, by search over the scale's frequencies.
int NearestMidi(double hz) {
  // Distance is the absolute log of the frequency ratio, so it is measured in pitch rather than in
  // Hz. For 1000 Hz the candidates are note 83 (987.8 Hz) and note 84 (1046.5 Hz), and 83 wins.
  // The strict comparison keeps the lower note on a tie.
  int best = 0;
  for (int m = 1; m < 160; ++m)
    if (std::fabs(std::log(hz / (440.0 * std::pow(2.0, (m - 69) / 12.0)))) <
        std::fabs(std::log(hz / (440.0 * std::pow(2.0, (best - 69) / 12.0)))))
      best = m;
  return best;
}

TEST(DisplayReadout, EveryDisplayNameGivesTheSameTable) {
  host::HostEffect fx(host::StereoId());
  const AcfEffectInterface& table = fx.Effect().Table();
  const void* current = table.getExtension("org.orvale.acf.display/3");
  ASSERT_NE(current, nullptr);
  // The older names must return the very same pointer, not merely an equal table, while a version
  // that does not exist gives null.
  EXPECT_EQ(table.getExtension("org.orvale.acf.display/2"), current);
  EXPECT_EQ(table.getExtension("org.orvale.acf.display/1"), current);
  EXPECT_EQ(table.getExtension("org.orvale.acf.display/4"), nullptr);
  const auto* ext = static_cast<const AcfDisplayExtension*>(current);
  // The null checks are separate: a missing instance is reported even with a valid frequency, and
  // a missing output struct even with a valid instance.
  EXPECT_EQ(ext->setDisplayCursor(nullptr, 100.0), ACF_ERR_NO_INSTANCE);
  EXPECT_EQ(ext->getDisplayReadout(fx.Effect().Raw(), nullptr), ACF_ERR_INVALID_ARG);
}

// The readout's numbers are the display's point values at the cursor's point, and that point
// is the one around the frequency asked for.
TEST(DisplayReadout, TheReadoutIsTheDisplaysPointAtTheCursor) {
  host::HostEffect fx(host::StereoId(), 44100.0);
  const host::Signal main = ToneOverNoise(44100);
  // The signal is played before the display is fetched, so the curves compared below come from
  // real audio.
  fx.Play(main, host::Noise(44100, 9u, 0.3f), host::PlayOptions{});
  AcfEffect::Display display;
  ASSERT_TRUE(fx.Effect().GetDisplay(&display));
  const AcfEffect::Curve& signal = display.curves[kSignalCurve];
  // With no cursor set yet the readout call still succeeds; cursorSet is what tells the host that
  // there is nothing to show.
  EXPECT_EQ(Readout(fx.Effect()).cursorSet, 0);
  for (double hz : {40.0, 1000.0, 5000.0, 15000.0}) {
    SCOPED_TRACE(hz);
    ASSERT_TRUE(fx.Effect().SetDisplayCursor(hz));
    const AcfDisplayReadout r = Readout(fx.Effect());
    ASSERT_EQ(r.cursorSet, 1);
    const size_t i = static_cast<size_t>(r.pointIndex);
    // These two fatal checks keep the neighbours i - 1 and i + 1 inside the curve for the
    // comparisons that follow.
    ASSERT_GT(i, 0u);
    ASSERT_LT(i + 1, signal.hz.size());
    // The neighbours must enclose the requested frequency, while the point itself may lie on
    // either side of it.
    EXPECT_LT(signal.hz[i - 1], hz);
    EXPECT_GT(signal.hz[i + 1], hz);
    // Exact equality is intended: the readout has to hand out the curves' own values at this
    // index, not interpolated ones.
    EXPECT_EQ(r.hz, signal.hz[i]);
    EXPECT_EQ(r.signalDb, signal.dB[i]);
    EXPECT_EQ(r.scSignalDb, display.curves[kScCurve].dB[i]);
    EXPECT_EQ(r.diffDb, display.curves[kDiffCurve].dB[i]);
    const int midi = NearestMidi(r.hz);
    const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Octave numbers start at -1 for note 0, so note 69 gives names[9] and 69 / 12 - 1 = 4, which
    // is "A4".
    EXPECT_EQ(std::string(r.note), names[midi % 12] + std::to_string(midi / 12 - 1));
    // Cents are measured from the note to the point's own frequency, not to the frequency asked
    // for. A point at 1000 Hz would be about 21.3 cents above B5.
    EXPECT_NEAR(r.cents, 1200.0 * std::log2(r.hz / (440.0 * std::pow(2.0, (midi - 69) / 12.0))),
                1e-9);
  }
  // The tone stands out of the difference at 1 kHz.
  ASSERT_TRUE(fx.Effect().SetDisplayCursor(1000.0));
  EXPECT_GT(Readout(fx.Effect()).diffDb, 10.0);
  // Zero, negative, NaN and negative infinite frequencies are accepted as requests for no cursor:
  // the call succeeds and the readout goes back to zeros.
  for (double none : {0.0, -3.0, std::nan(""), -HUGE_VAL}) {
    ASSERT_TRUE(fx.Effect().SetDisplayCursor(none));
    const AcfDisplayReadout r = Readout(fx.Effect());
    EXPECT_EQ(r.cursorSet, 0) << none;
    EXPECT_EQ(r.pointIndex, 0);
    EXPECT_EQ(r.hz, 0.0);
  }
}

// The pointer over the editor's graph (at its top-left corner) shows the readout, leaving the
// editor hides it; the picture shows it while it is there.
TEST(DisplayReadout, ThePointerOverTheGraphShowsTheReadout) {
  host::HostEffect fx(host::StereoId(), 44100.0);
  fx.Play(ToneOverNoise(22050), host::Noise(22050, 9u, 0.3f), host::PlayOptions{});
  AcfEffect::Picture plain;
  // Taken before the pointer moves, as the base for both later comparisons. Where no picture can
  // be drawn, the pixel checks are skipped and the readout checks still run.
  const bool drawn = fx.Effect().GetEditorPicture(&plain);
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_MOVE, 230, 80, 0), ACF_OK);
  const AcfDisplayReadout over = Readout(fx.Effect());
  EXPECT_EQ(over.cursorSet, 1);
  AcfEffect::Display display;
  ASSERT_TRUE(fx.Effect().GetDisplay(&display));
  // Ties the pointer's x to the curve's pixel positions: the chosen point must be drawn within one
  // pixel of column 230.
  EXPECT_NEAR(display.curves[kSignalCurve].xs[static_cast<size_t>(over.pointIndex)], 230.0, 1.0);
  if (drawn) {
    AcfEffect::Picture shown;
    ASSERT_TRUE(fx.Effect().GetEditorPicture(&shown));
    EXPECT_NE(shown.pixels, plain.pixels);
  }
  // The position 0, 0 is itself over the graph, so it has to be the leave event, not the
  // coordinates, that hides the readout.
  ASSERT_EQ(fx.Effect().EditorMouse(ACF_MOUSE_LEAVE, 0, 0, 0), ACF_OK);
  EXPECT_EQ(Readout(fx.Effect()).cursorSet, 0);
  if (drawn) {
    AcfEffect::Picture after;
    ASSERT_TRUE(fx.Effect().GetEditorPicture(&after));
    // The graph's rows alike (the animated logo below it moves between pictures).
    const size_t graphPixels =
        static_cast<size_t>(display.height) * static_cast<size_t>(after.width);
    // Pixels are compared as whole rows from the top, so the count uses the picture's width; 200
    // rows of 464 pixels would be the first 92800. The check keeps the iterators below within the
    // picture.
    ASSERT_LE(graphPixels, after.pixels.size());
    EXPECT_TRUE(std::equal(after.pixels.begin(),
                           after.pixels.begin() + static_cast<long>(graphPixels),
                           plain.pixels.begin()));
  }
}

// Gives each test its own folder with a stereo main file and a mono side-chain file, and runs the
// command on them through Analyze. The folder is removed afterwards with everything the command
// wrote into it.
class CursorCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir = command::FreshTestFolder("duoscope-cursor");
    const int frames = 44100;
    command::WriteAudio(dir / "main.wav", ToneOverNoise(frames), 44100);
    command::WriteAudio(dir / "sc.wav", {host::Noise(frames, 9u, 0.3f)}, 44100);
  }
  void TearDown() override { fs::remove_all(dir); }
  command::Result Analyze(std::vector<std::string> extra) {
    std::vector<std::string> args = {"analyze", (dir / "main.wav").string(), "--sidechain",
                                     (dir / "sc.wav").string()};
    // The test's own options follow the two inputs, so every run has a side-chain to compare with.
    args.insert(args.end(), extra.begin(), extra.end());
#if defined(DUOSCOPE_ASAN)
    // The address checks stay on; clang 14's leak checker crashes in its exit scan of these
    // runs' dynamic TLS (a fault of its own: the same runs pass it from a shell).
    return command::Duoscope(args, dir, {}, {"ASAN_OPTIONS=detect_leaks=0"});
#else
    return command::Duoscope(args, dir);
#endif
  }
  fs::path dir;
};

// --cursor draws the readout; the JSON's readout is the CSV's row of its point.
TEST_F(CursorCommand, DrawsTheReadoutAndReportsTheCsvRow) {
  const command::Result plain = Analyze({"--out", (dir / "plain.png").string()});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const command::Result run =
      Analyze({"--out", (dir / "cursor.png").string(), "--cursor", "1000", "--json",
               (dir / "out.json").string(), "--csv", (dir / "out.csv").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  LICE_MemBitmap a, b;
  ASSERT_TRUE(LICE_LoadPNG((dir / "plain.png").string().c_str(), &a));
  ASSERT_TRUE(LICE_LoadPNG((dir / "cursor.png").string().c_str(), &b));
  // Equal sizes are required before counting, because one pair of loop bounds serves both bitmaps.
  ASSERT_EQ(a.getWidth(), b.getWidth());
  ASSERT_EQ(a.getHeight(), b.getHeight());
  int differing = 0;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x) differing += a.getPixel(x, y) != b.getPixel(x, y);
  // The threshold asks for a readout that is plainly visible; a handful of changed pixels would
  // not pass.
  EXPECT_GT(differing, 1000);

  const auto doc = jsontext::Parse(command::ReadText(dir / "out.json"));
  ASSERT_TRUE(doc.contains("readout"));
  const auto& readout = doc["readout"];
  std::stringstream csv(command::ReadText(dir / "out.csv"));
  std::string line;
  std::getline(csv, line);
  // The header has already been read, so index + 1 further reads end on the point's row: index 0
  // takes one read, index 3 takes four.
  for (int row = 0; row <= readout["index"].get<int>(); ++row) std::getline(csv, line);
  std::vector<double> cells;
  std::stringstream fields(line);
  for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(std::stod(cell));
  ASSERT_EQ(cells.size(), 4u);
  // The values are compared exactly, so both files must write a number with digits that parse to
  // the same double.
  EXPECT_EQ(readout["frequency_hz"].get<double>(), cells[0]);
  EXPECT_EQ(readout["signal_db"].get<double>(), cells[1]);
  EXPECT_EQ(readout["sc_signal_db"].get<double>(), cells[2]);
  EXPECT_EQ(readout["diff_db"].get<double>(), cells[3]);
  EXPECT_NEAR(cells[0], 1000.0, 60.0);
  // The note belongs to the point, not to the requested 1000 Hz. B5 is the nearest note from about
  // 960 to 1017 Hz, which is a tighter demand than the 60 Hz above.
  EXPECT_EQ(readout["note"], "B5");

  const command::Result without = Analyze({"--json", (dir / "plain.json").string()});
  ASSERT_EQ(without.exitCode, 0) << without.err;
  EXPECT_FALSE(jsontext::Parse(command::ReadText(dir / "plain.json")).contains("readout"));
}

TEST_F(CursorCommand, BadCursorsFailWithOneLineAndNoOutput) {
  // Listed after SetUp has written the inputs, so any file a failing run leaves behind shows up as
  // a difference.
  const std::vector<std::string> before = command::Entries(dir);
  const std::string png = (dir / "out.png").string();
  const std::string json = (dir / "out.json").string();
  // Each case names the text its error message must contain. The negative value is joined with "="
  // so that its minus sign is not mistaken for the start of another option. 30000 exceeds 22050
  // Hz, half the files' rate, and 5 is a valid number that only fails against the graph's lower
  // end.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string mentioned;
  } cases[] = {
      {"without --out", {"--json", json, "--cursor", "1000"}, "--out"},
      {"not a number", {"--out", png, "--cursor", "loud"}, "loud"},
      {"a number and more", {"--out", png, "--cursor", "1000Hz"}, "1000Hz"},
      {"empty", {"--out", png, "--cursor", ""}, "--cursor"},
      {"zero", {"--out", png, "--cursor", "0"}, "--cursor"},
      {"negative", {"--out", png, "--cursor=-440"}, "-440"},
      {"not finite", {"--out", png, "--cursor", "inf"}, "inf"},
      {"no number", {"--out", png, "--cursor", "nan"}, "nan"},
      {"above the graph", {"--out", png, "--cursor", "30000"}, "30000"},
      {"below the graph", {"--out", png, "--json", json, "--cursor", "5"}, "range"},
  };
  for (const auto& c : cases) {
    const command::Result run = Analyze(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << c.name << ": " << run.err;
    // Exactly one newline means a single complete line, without a usage text after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(command::Entries(dir), before) << c.name;
  }
}

}  // namespace
