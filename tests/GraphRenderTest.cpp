// The graph as the editor shows it: real pixels of its rendered image on the headless Mesa
// context (row 0 at the top of the picture, the graph's y axis pointing up).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/AnalysisConstants.h"
#include "effect/Duoscope.h"
#include "framework/png/PngFile.h"
#include "framework/vector/LICE_MemBitmap.h"
#include "framework/vector/LICE_PNG.h"
#include "graph/GraphControl10.h"
#include "tests/GLTestHelpers.h"
#include "tests/GoldenPicture.h"
#include "utils/Levels.h"

namespace {

using gltest::Picture;
using gltest::Rgba;

using analysis::kDiffCurve;
using analysis::kSignalCurve;

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class GraphRender : public gltest::GLTest {
 protected:
  void SetUp() override {
    gltest::GLTest::SetUp();
    LICE_GL_SysBitmap::SetBGRAUploads(true);
    fx = std::make_unique<effect::Duoscope>();
    graph = fx->GetGraph();
    ASSERT_NE(graph, nullptr);
    graph->SetFontPath(kFont);
  }
  void TearDown() override {
    // The graph's GL objects belong to this test's context.
    if (graph != nullptr) graph->GLReset();
    gltest::GLTest::TearDown();
  }

  Picture Render() {
    LICE_GL_SysBitmap* image = graph->GLDraw(true);
    EXPECT_NE(image, nullptr);
    return image ? gltest::ReadPicture(*image) : Picture{};
  }

  // A flat spectrum at level dB on curve, through the effect's own hand-off arithmetic.
  void FlatCurve(int curve, double levelDB) {
    WDL_TypedBuf<double> values(1024);
    const double value = curve == kDiffCurve ? levelDB : std::exp(levelDB * utils::kDBToAmp);
    for (double& v : values) v = value;
    graph->SetCurveValues(curve, values, 2048, 44100.0, 0.25, -120.0);
  }

  std::unique_ptr<effect::Duoscope> fx;
  graph::GraphControl10* graph = nullptr;
};

bool Near(const Rgba& c, const Rgba& expected, int tolerance) {
  return gltest::MaxChannelDifference(c, expected) <= tolerance;
}

// Columns with ink (any channel above the background) in rows [top, bottom) and columns
// [left, right).
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool Found() const { return left >= 0; }
  double CenterX() const { return 0.5 * (left + right); }
};

Ink FindInk(const Picture& p, int left, int right, int top, int bottom, int threshold) {
  Ink ink;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const Rgba c = p.At(x, y);
      if (std::max({c.r, c.g, c.b}) <= threshold) continue;
      if (!ink.Found()) ink = {x, x, y, y};
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

// Picture column of a frequency on the warped logarithmic axis at 44.1 kHz.
double ColumnOf(double hz, int width) {
  const double xMin = 44100.0 / 2048.0;
  const double xMax = 22050.0;
  return utils::LinearToLogNorm(hz / xMax, xMin, xMax) * width;
}

TEST_F(GraphRender, TheSceneOfAFreshEffect) {
  const Picture p = Render();
  ASSERT_EQ(p.w, 464);
  ASSERT_EQ(p.h, 200);

  // Background, away from every line and label.
  EXPECT_EQ(p.At(280, 50), (Rgba{0, 0, 0, 255}));

  // The -60 line: 2 pixels in 200, 200, 255 at mid-height, across the whole width (labels
  // are drawn over it on the left).
  for (int x : {0, 3, 60, 150, 232, 300, 400, 463})
    for (int row : {99, 100}) EXPECT_TRUE(Near(p.At(x, row), {200, 200, 255, 255}, 2)) << x;
  EXPECT_TRUE(Near(p.At(232, 97), {0, 0, 0, 255}, 2));
  EXPECT_TRUE(Near(p.At(232, 102), {0, 0, 0, 255}, 2));

  // The 1 kHz grid line at 0.557 W in 48, 48, 48, and its label under it.
  const double x1k = ColumnOf(1000.0, 464);
  EXPECT_NEAR(x1k / 464.0, 0.557, 0.001);
  const int column = static_cast<int>(x1k);
  for (int row : {20, 50, 80, 120, 150})
    EXPECT_TRUE(Near(p.At(column, row), {48, 48, 48, 255}, 10)) << row;
  EXPECT_TRUE(Near(p.At(column - 3, 50), {0, 0, 0, 255}, 2));
  // Between the neighbouring labels "500Hz" and "2KHz"; bottom aligned 2.8 pixels above the
  // bottom edge: the font's descender line there, the baseline a few pixels higher.
  const Ink label1k = FindInk(p, column - 17, column + 18, 180, 200, 100);
  ASSERT_TRUE(label1k.Found());
  EXPECT_NEAR(label1k.CenterX(), x1k, 2.0);
  EXPECT_LE(label1k.bottom, 197);
  EXPECT_GE(label1k.bottom, 190);

  // The level labels start at x = 6.8; "0 dB" hangs under the top edge.
  const Ink label100 = FindInk(p, 0, 60, 158, 176, 100);  // "100dB" at -100 dB
  ASSERT_TRUE(label100.Found());
  EXPECT_GE(label100.left, 7);  // 6.8 plus the glyph's own left bearing
  EXPECT_LE(label100.left, 10);
  const Ink label0 = FindInk(p, 0, 38, 0, 24, 100);
  ASSERT_TRUE(label0.Found());
  EXPECT_GE(label0.left, 6);
  EXPECT_LE(label0.bottom, 22);

  // The legend from the top: sample lines in the curves' colours and widths (the 1-pixel line
  // of "sc signal" lies across two rows), then the texts.
  const struct {
    int row;
    Rgba color;
    int tolerance;
  } legend[] = {
      {14, {64, 64, 255, 255}, 8}, {26, {100, 100, 128, 255}, 30}, {38, {255, 200, 64, 255}, 8}};
  for (const auto& l : legend) {
    EXPECT_TRUE(Near(p.At(50, l.row), l.color, l.tolerance)) << l.row << ": " << p.At(50, l.row);
    EXPECT_TRUE(Near(p.At(50, l.row - 4), {0, 0, 0, 255}, 2)) << l.row;
    EXPECT_TRUE(FindInk(p, 65, 140, l.row - 8, l.row + 4, 100).Found()) << l.row;
  }
  const Ink signal = FindInk(p, 65, 140, 4, 18, 100);
  const Ink sc = FindInk(p, 65, 140, 18, 31, 100);
  ASSERT_TRUE(signal.Found() && sc.Found());
  EXPECT_GT(sc.right - sc.left, signal.right - signal.left);  // "sc signal" is the longer

  // The separator: 2 pixels in 24, 24, 24 along the bottom edge.
  for (int x : {0, 100, 350, 463})
    for (int row : {198, 199}) EXPECT_TRUE(Near(p.At(x, row), {24, 24, 24, 255}, 2)) << x;
}

// A filled curve covers the area under its line once, in its colour at alpha 0.2: the same
// colour in every column between the grid lines, no seam where two fill shapes meet.
// The note sits in the top-right corner, right-aligned 8 pixels from the edge (less the last
// glyph's bearing), and only while it is set: the corner is empty without one.
TEST_F(GraphRender, TheNoteIsDrawnInTheTopRightCornerOnlyWhileSet) {
  const Picture plain = Render();
  ASSERT_EQ(plain.w, 464);
  EXPECT_FALSE(FindInk(plain, 300, 464, 0, 30, 100).Found());
  {
    WDL_MutexLock lock(&fx->GetMutex());
    graph->SetNote("match +3.2 dB");
  }
  const Picture noted = Render();
  const Ink ink = FindInk(noted, 300, 464, 0, 30, 100);
  ASSERT_TRUE(ink.Found());
  EXPECT_NEAR(ink.right, 464 - 8, 4);
  EXPECT_GT(ink.right - ink.left, 60);
  EXPECT_LT(ink.bottom, 24);
  {
    WDL_MutexLock lock(&fx->GetMutex());
    graph->SetNote(nullptr);
  }
  const Picture cleared = Render();
  EXPECT_FALSE(FindInk(cleared, 300, 464, 0, 30, 100).Found());
}

TEST_F(GraphRender, FillsAreEvenWithoutSeams) {
  FlatCurve(kSignalCurve, -90.0);  // a quarter of the height: y = 50
  const Picture p = Render();
  const Rgba fill{13, 13, 51, 255};  // 0.2 x (64, 64, 255) over black
  std::vector<int> gridColumns;
  for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
    gridColumns.push_back(static_cast<int>(ColumnOf(hz, 464)));
  const auto nearGrid = [&](int x) {
    for (int g : gridColumns)
      if (std::abs(x - g) <= 1) return true;
    return false;
  };
  int compared = 0;
  for (int row : {155, 180}) {
    for (int x = 45; x < 463; ++x) {
      if (nearGrid(x)) continue;
      ASSERT_TRUE(Near(p.At(x, row), fill, 1))
          << "column " << x << ", row " << row << ": " << p.At(x, row);
      ++compared;
    }
  }
  EXPECT_GT(compared, 700);
  // The line on top of the fill, at y = 50.
  EXPECT_TRUE(Near(p.At(280, 149), {64, 64, 255, 255}, 30));
  EXPECT_TRUE(Near(p.At(280, 140), {0, 0, 0, 255}, 2));
}

TEST_F(GraphRender, RendersOnlyWhenSomethingChanged) {
  Render();
  const long first = graph->GetRenderCount();
  Render();
  EXPECT_EQ(graph->GetRenderCount(), first);
  FlatCurve(kDiffCurve, -30.0);
  Render();
  EXPECT_EQ(graph->GetRenderCount(), first + 1);
  EXPECT_EQ(graph->GLDraw(false), graph->GLDraw(true));
  EXPECT_EQ(graph->GetRenderCount(), first + 1);
}

TEST_F(GraphRender, ResizeAndResetRenderAnew) {
  EXPECT_EQ(graph->GLDraw(false), nullptr);  // nothing before the first render
  Render();
  graph->Resize(461, 203);
  const Picture resized = Render();
  EXPECT_EQ(resized.w, 460);
  EXPECT_EQ(resized.h, 200);
  const long count = graph->GetRenderCount();
  graph->GLReset();
  EXPECT_EQ(graph->GLDraw(false), nullptr);
  const Picture again = Render();
  EXPECT_EQ(graph->GetRenderCount(), count + 1);
  EXPECT_EQ(again.argb, resized.argb);
}

// A writer changes every point of a curve at once (under the effect mutex, as the hand-off
// does) while renders run: each render shows one whole state, the diff line at one height.
TEST_F(GraphRender, ARenderShowsOneWholeState) {
  std::atomic<bool> done{false};
  std::atomic<long> writes{0};
  std::thread writer([&] {
    WDL_TypedBuf<double> values(1024);
    for (int k = 0; !done.load(); ++k) {
      for (double& v : values) v = k % 2 == 0 ? -90.0 : -30.0;
      WDL_MutexLock lock(&fx->GetMutex());
      graph->SetCurveValues(kDiffCurve, values, 2048, 44100.0, 0.25, -120.0);
      writes.fetch_add(1);
    }
  });
  while (writes.load() == 0) std::this_thread::yield();
  int renders = 0;
  for (int i = 0; i < 40; ++i) {
    {
      WDL_MutexLock lock(&fx->GetMutex());
      graph->MarkForRedraw();
    }
    const Picture p = Render();
    // The diff line (255, 200, 64) lies at y = 50 or y = 150, never at both.
    const auto diffAt = [&](int row) {
      int n = 0;
      for (int x = 70; x < 460; x += 7)
        if (Near(p.At(x, row), {255, 200, 64, 255}, 40)) ++n;
      return n;
    };
    const int low = diffAt(149) + diffAt(150);
    const int high = diffAt(49) + diffAt(50);
    EXPECT_TRUE((low > 0) != (high > 0)) << "render " << i << ": " << low << " and " << high;
    ++renders;
  }
  done = true;
  writer.join();
  EXPECT_EQ(renders, 40);
  EXPECT_GT(writes.load(), 40);
}

// A known scene against its stored picture; DUOSCOPE_UPDATE_GOLDEN=1 writes the picture anew
// (look at it before committing it).
TEST_F(GraphRender, MatchesTheGoldenPicture) {
  WDL_TypedBuf<double> signal(1024), sc(1024), diff(1024);
  for (int k = 0; k < 1024; ++k) {
    const double dB = -30.0 - 50.0 * k / 1024.0 + 12.0 * std::sin(k * 0.05);
    const double scDB = -40.0 - 45.0 * k / 1024.0;
    signal[k] = std::exp(dB * utils::kDBToAmp);
    sc[k] = std::exp(scDB * utils::kDBToAmp);
    diff[k] = (dB - scDB) * 0.5 - 60.0;
  }
  graph->SetCurveValues(1, signal, 2048, 44100.0, 0.25, -120.0);
  graph->SetCurveValues(2, sc, 2048, 44100.0, 0.25, -120.0);
  graph->SetCurveValues(3, diff, 2048, 44100.0, 0.25, -120.0);
  const Picture p = Render();
  gltest::ExpectMatchesGolden(p, "graph-scene.png");
}

// A held curve is a thin, faint line in the difference curve's colour: held flat at -30 (y = 150)
// under a live difference at -90 (y = 50), it shows at its own height, dimmer than the live line.
TEST_F(GraphRender, AHeldCurveIsAFaintThinLineInTheDiffColour) {
  FlatCurve(kDiffCurve, -30.0);
  {
    WDL_MutexLock lock(&fx->GetMutex());
    graph->HoldCurve(kDiffCurve);
  }
  FlatCurve(kDiffCurve, -90.0);
  const Picture p = Render();
  ASSERT_EQ(p.w, 464);
  // Columns away from the frequency grid's lines.
  std::vector<int> columns;
  for (int x = 100; x < 450; x += 37) {
    bool nearGrid = false;
    for (double hz : {200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
      nearGrid = nearGrid || std::abs(x - ColumnOf(hz, 464)) < 3.0;
    if (!nearGrid) columns.push_back(x);
  }
  ASSERT_GE(columns.size(), 5u);
  for (int x : columns) {
    SCOPED_TRACE(x);
    // The held line: rows 49 and 50 share its one pixel; the brightest of them.
    Rgba held{0, 0, 0, 255};
    for (int row = 47; row <= 52; ++row)
      if (p.At(x, row).r > held.r) held = p.At(x, row);
    EXPECT_GT(held.r, 30);
    EXPECT_LT(held.r, 150) << "fainter than the live line";
    EXPECT_GT(held.r, held.g);
    EXPECT_GT(held.g, held.b);
    EXPECT_NEAR(static_cast<double>(held.g) / held.r, 200.0 / 255.0, 0.1);
    // Only a thin line: the rows around it are background.
    EXPECT_TRUE(Near(p.At(x, 46), {0, 0, 0, 255}, 2)) << p.At(x, 46);
    EXPECT_TRUE(Near(p.At(x, 53), {0, 0, 0, 255}, 2)) << p.At(x, 53);
    // The live line keeps its full colour.
    EXPECT_TRUE(Near(p.At(x, 149), {255, 200, 64, 255}, 40) ||
                Near(p.At(x, 150), {255, 200, 64, 255}, 40));
  }
  {
    WDL_MutexLock lock(&fx->GetMutex());
    graph->ReleaseHeldCurve();
  }
  const Picture released = Render();
  for (int x : columns)
    for (int row = 46; row <= 53; ++row)
      EXPECT_TRUE(Near(released.At(x, row), {0, 0, 0, 255}, 2)) << "the held line is gone";
}

// The golden scene with the difference curve held, then moved: the held line under the live
// curves, against its stored picture.
TEST_F(GraphRender, AHeldCurveMatchesTheGoldenPicture) {
  WDL_TypedBuf<double> signal(1024), sc(1024), diff(1024), held(1024);
  for (int k = 0; k < 1024; ++k) {
    const double dB = -30.0 - 50.0 * k / 1024.0 + 12.0 * std::sin(k * 0.05);
    const double scDB = -40.0 - 45.0 * k / 1024.0;
    signal[k] = std::exp(dB * utils::kDBToAmp);
    sc[k] = std::exp(scDB * utils::kDBToAmp);
    diff[k] = (dB - scDB) * 0.5 - 60.0;
    held[k] = -76.0 + 8.0 * std::cos(k * 0.012);
  }
  graph->SetCurveValues(kDiffCurve, held, 2048, 44100.0, 0.25, -120.0);
  {
    WDL_MutexLock lock(&fx->GetMutex());
    graph->HoldCurve(kDiffCurve);
  }
  graph->SetCurveValues(1, signal, 2048, 44100.0, 0.25, -120.0);
  graph->SetCurveValues(2, sc, 2048, 44100.0, 0.25, -120.0);
  graph->SetCurveValues(kDiffCurve, diff, 2048, 44100.0, 0.25, -120.0);
  const Picture p = Render();
  gltest::ExpectMatchesGolden(p, "graph-held-curve.png");
}

// Without a current OpenGL context the graph draws nothing and says so, and the effect goes on
// passing its audio.
TEST(GraphRenderWithoutGL, DrawsNothingAndTheAudioPasses) {
  effect::Duoscope fx;
  ASSERT_TRUE(fx.SelectChannelConfig(0));
  fx.SetHostSampleRate(44100.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fx.GetGraph()->GLDraw(true), nullptr);
  EXPECT_EQ(fx.GetGraph()->GLDraw(true), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  std::vector<float> in(512, 0.25f), out(512, 0.0f);
  const float* inputs[1] = {in.data()};
  float* outputs[1] = {out.data()};
  const AcfRenderContext context = AcfMakeRenderContext(inputs, 1, nullptr, outputs, 1, 512, 1);
  fx.RenderAudio(context);
  EXPECT_EQ(out, in);
}

}  // namespace
