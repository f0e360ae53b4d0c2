// `duoscope demo`, run as a program in a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/vector/LICE_MemBitmap.h"
#include "framework/vector/LICE_PNG.h"
#include "tests/CommandTestHelpers.h"
#include "tests/host/JsonText.h"

namespace {

namespace fs = std::filesystem;

using command::CurveRow;
using command::ReadCurvesCsv;

// The difference at the row nearest to hz on a logarithmic scale.
double DiffNear(const std::vector<CurveRow>& rows, double hz) {
  const CurveRow* best = nullptr;
  for (const CurveRow& r : rows)
    if (r.hz > 0.0 && (!best || std::abs(std::log(r.hz / hz)) < std::abs(std::log(best->hz / hz))))
      best = &r;
  return best ? best->diff : NAN;
}

std::string Signed(double dB) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", dB);
  return text;
}

class DemoCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir = command::FreshTestFolder("duoscope-demo");
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "scratch");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The demo writes its three files into the current folder, says where, and the difference
// shows the side-chain's tilt as a rise of about 6 dB per decade. Without OpenGL it writes the
// JSON and CSV all the same and says that the picture could not be drawn.
TEST_F(DemoCommand, WritesItsFilesHereAndShowsTheTilt) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool picture;
  } cases[] = {
      {"with OpenGL", {}, true},
      {"without OpenGL", {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir / "work";
    const command::Result run = command::Duoscope({"demo"}, dir / "scratch", work, c.env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("output equals the input bit for bit"), std::string::npos) << run.out;

    std::vector<std::string> expected = {"duoscope-demo.csv", "duoscope-demo.json"};
    if (c.picture) expected.push_back("duoscope-demo.png");
    EXPECT_EQ(command::Entries(work), expected);
    for (const std::string& name : expected)
      EXPECT_NE(run.out.find("wrote " + (work / name).string() + " "), std::string::npos)
          << run.out;
    if (c.picture) {
      EXPECT_EQ(run.err, "");
      LICE_MemBitmap picture;
      std::string error;
      ASSERT_TRUE(LICE_LoadPNG((work / "duoscope-demo.png").c_str(), &picture, &error)) << error;
      EXPECT_EQ(picture.getWidth(), 752);
      EXPECT_EQ(picture.getHeight(), 428);
    } else {
      EXPECT_NE(run.err.find("duoscope-demo.png: not written"), std::string::npos) << run.err;
    }

    const auto doc = jsontext::Parse(command::ReadText(work / "duoscope-demo.json"));
    ASSERT_EQ(doc["curves"].size(), 4u);
    const std::vector<CurveRow> rows = ReadCurvesCsv(work / "duoscope-demo.csv");
    ASSERT_EQ(rows.size(), 256u);
    const double low = DiffNear(rows, 100.0), high = DiffNear(rows, 10000.0);
    EXPECT_NEAR(high - low, 12.0, 2.0);
    EXPECT_NE(run.out.find(Signed(low) + " dB at 100 Hz, " + Signed(high) + " dB at 10 kHz"),
              std::string::npos)
        << run.out;
    // A steady rise: every octave from 200 Hz to 12.8 kHz above the one before it.
    for (double hz = 400.0; hz <= 12800.0; hz *= 2.0)
      EXPECT_GT(DiffNear(rows, hz), DiffNear(rows, hz / 2.0)) << hz;
    fs::remove_all(work);
    fs::create_directories(work);
  }
}

// The demo's files are the same bytes on every run: the picture's logo rests at its first frame
// instead of following the clock.
TEST_F(DemoCommand, WritesTheSameFilesEveryRun) {
  std::vector<std::string> first;
  for (int run = 0; run < 2; ++run) {
    const fs::path work = dir / ("run" + std::to_string(run));
    fs::create_directories(work);
    const command::Result result = command::Duoscope({"demo"}, dir / "scratch", work);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> files;
    for (const char* name : {"duoscope-demo.png", "duoscope-demo.json", "duoscope-demo.csv"})
      files.push_back(command::ReadText(work / name));
    if (run == 0) {
      first = files;
      ASSERT_FALSE(first[0].empty());
    } else {
      for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(files[i] == first[i]) << i;
    }
  }
}

}  // namespace
