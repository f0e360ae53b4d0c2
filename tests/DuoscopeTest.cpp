// The effect's own analysis pieces, called directly where the host interface cannot reach.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/Duoscope.h"
#include "effect/DuoscopeObj.h"
#include "graph/GraphAxis.h"
#include "utils/Levels.h"

namespace {

using effect::Duoscope;

// Records each parameter notification and then passes it on, so the effect behaves as usual while
// being watched. It also opens up the rate setter, which lets a test change the rate without the
// reset.
class CountingDuoscope : public Duoscope {
 public:
  void ParameterChanged(int paramIdx) override {
    calls.push_back(paramIdx);
    Duoscope::ParameterChanged(paramIdx);
  }
  void SetRateWithoutReset(double rate) { SetSampleRate(rate); }
  std::vector<int> calls;
};

// The expected values follow -60 + (signal dB - side-chain dB) / 2, with each level held at -120
// dB or above. For 0.01 against 0.1 that is -60 + (-40 + 20) / 2 = -70. The last case shows that
// levels above 0 dB are not cut off: 2.0 against 1.0 gives about -57.
TEST(Duoscope, DiffCurveLevels) {
  const struct {
    double s, q, d;
  } cases[] = {
      {1.0, 0.0, 0.0},      // 120 dB above the side-chain: top of the range
      {0.0, 1.0, -120.0},   // 120 dB below: bottom
      {0.5, 0.5, -60.0},    // equal: the reference line
      {1e-9, 1e-9, -60.0},  // both below the floor
      {0.01, 0.1, -70.0},   // 20 dB less signal moves down 10
      {-0.1, 0.01, -50.0},  // the sign is ignored
      {2.0, 1.0, -60.0 + 20.0 * std::log10(2.0) / 2.0},
  };
  for (const auto& c : cases) {
    WDL_TypedBuf<double> s, q, d;
    s.Add(c.s);
    q.Add(c.q);
    Duoscope::ComputeDiffCurve(s, q, d);
    ASSERT_EQ(d.GetSize(), 1);
    EXPECT_NEAR(d[0], c.d, 1e-9) << c.s << " vs " << c.q;
  }
}

// From levels, the curve agrees with ComputeDiffCurve on the amplitudes of those levels, above,
// at and below both of its floors (-120 dB, and the 1e-8 of amplitude at -160 dB).
TEST(Duoscope, DiffCurveFromLevelsEqualsTheCurveFromAmplitudes) {
  // Levels are normalised so that 0 is -120 dB and 1 is 0 dB; 1.3 is therefore 36 dB and -1/3 is
  // -160 dB. The values of plus and minus 1e-9 sit just either side of the first floor.
  const double levels[] = {1.3, 1.0, 0.75, 0.5, 1e-9, 0.0, -1e-9, -0.2, -1.0 / 3.0, -0.5, -2.0};
  WDL_TypedBuf<double> s, q;
  for (double a : levels) {
    // Pairing every level with every other gives 121 bins, so each floor is met by either input
    // alone and by both at once.
    for (double b : levels) {
      s.Add(a);
      q.Add(b);
    }
  }
  WDL_TypedBuf<double> sAmps, qAmps, fromAmps, fromLevels;
  for (int i = 0; i < s.GetSize(); ++i) {
    sAmps.Add(utils::DBNormToAmp(s[i], -120.0, 0.0));
    qAmps.Add(utils::DBNormToAmp(q[i], -120.0, 0.0));
  }
  Duoscope::ComputeDiffCurve(sAmps, qAmps, fromAmps);
  Duoscope::ComputeDiffCurveFromLevels(s, q, fromLevels);
  ASSERT_EQ(fromLevels.GetSize(), fromAmps.GetSize());
  for (int i = 0; i < s.GetSize(); ++i)
    EXPECT_NEAR(fromLevels[i], fromAmps[i], 1e-11) << s[i] << " vs " << q[i];

  // A missing side-chain bin counts as silence, as in ComputeDiffCurve.
  q.Resize(3);
  Duoscope::ComputeDiffCurveFromLevels(s, q, fromLevels);
  // Index 5 lies past the three side-chain bins left. Its signal level is still 1.3, or 36 dB, and
  // silence counts as -120 dB, so the result is (36 + 120) / 2 - 60 = 18.
  EXPECT_EQ(fromLevels[5], (s[5] * 120.0 - 120.0 + 120.0) * 0.5 - 60.0);
}

TEST(Duoscope, RestoreCallsParameterChangedForEveryParameterInOrder) {
  CountingDuoscope fx;
  ByteChunk chunk;
  const double values[] = {0.0, 0.0};
  for (double v : values) chunk.Put(&v);
  // Two values are too few for nine parameters, so the restore reports -1, yet every parameter
  // must still be notified. The recorded list starts empty because virtual calls made during the
  // base class's construction do not reach the override.
  EXPECT_EQ(fx.UnserializeParams(&chunk, 0), -1);
  EXPECT_EQ(fx.calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Duoscope, RestoreUpdatesTheBoundGraphControl) {
  CountingDuoscope fx;
  ASSERT_EQ(fx.GetGraph()->GetValue(), 0.0);
  const double values[] = {0.0, 1.0, 1.0, 0.0, 0.0};
  ASSERT_TRUE(fx.SetChunk(static_cast<uint32_t>(fx.GetUniqueID()), values, sizeof(values)));
  EXPECT_EQ(fx.GetGraph()->GetValue(), 1.0);
  // A restore counts as one state change, however many values it carries.
  EXPECT_EQ(fx.GetStateChangeCount(), 1);
}

TEST(Duoscope, SampleRateMovesTheAxisAtTheNextResetOnly) {
  CountingDuoscope fx;
  // The same pointer is used to the end, so the reset has to update this graph in place.
  const graph::GraphControl10* g = fx.GetGraph();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetHAxis()->data.size(), 10u);
  EXPECT_DOUBLE_EQ(g->GetXMax(), 22050.0);

  fx.SetRateWithoutReset(96000.0);
  // The new rate alone must leave the axis as it was; only the reset below may move it to 48000
  // Hz, half of the new rate.
  EXPECT_EQ(g->GetHAxis()->data.size(), 10u);
  EXPECT_DOUBLE_EQ(g->GetXMax(), 22050.0);

  fx.Reset();
  ASSERT_EQ(g->GetHAxis()->data.size(), 9u);
  EXPECT_EQ(g->GetHAxis()->data[0].label, "");
  EXPECT_EQ(g->GetHAxis()->data[1].label, "100Hz");
  EXPECT_DOUBLE_EQ(g->GetXMin(), 23.4375);
  EXPECT_DOUBLE_EQ(g->GetXMax(), 48000.0);
}

TEST(Duoscope, GraphIsConfiguredForTheThreeCurvesAndTheReference) {
  Duoscope fx;
  const graph::GraphControl10* g = fx.GetGraph();
  // The reference line is curve 0 and has no description; the three named curves follow it, so
  // their indices here are one higher than their place among the three.
  ASSERT_EQ(g->GetNumCurves(), 4);
  int w = 0, h = 0;
  g->GetSize(w, h);
  EXPECT_EQ(w, 464) << "the width of graph.png";
  EXPECT_EQ(h, 200);
  EXPECT_EQ(g->GetCurve(0)->GetDescription(), nullptr);
  EXPECT_STREQ(g->GetCurve(1)->GetDescription(), "signal");
  EXPECT_STREQ(g->GetCurve(2)->GetDescription(), "sc signal");
  EXPECT_STREQ(g->GetCurve(3)->GetDescription(), "diff");
  EXPECT_TRUE(g->GetCurve(1)->IsYScaleDB());
  EXPECT_TRUE(g->GetCurve(2)->IsYScaleDB());
  EXPECT_FALSE(g->GetCurve(3)->IsYScaleDB());
  // The reference line sits at half height.
  EXPECT_DOUBLE_EQ(g->GetCurve(0)->GetYValues()[0], h / 2.0);
  ASSERT_NE(g->GetVAxis(), nullptr);
  EXPECT_EQ(g->GetVAxis()->data.size(), 7u);
  EXPECT_EQ(g->GetVAxis()->data[6].label, "0 dB");
  // Entry 3 is the middle of the seven, at the same half height as the reference line.
  EXPECT_DOUBLE_EQ(g->GetVAxis()->data[3].position, 0.5);
}

TEST(DuoscopeObj, KeepsSideChainMagnitudesOnlyForFullFrames) {
  effect::DuoscopeObj obj(8, 44100.0);
  WDL_TypedBuf<FftComplex> spectrum(8), sc(8), shortSc(4);
  for (int k = 0; k < 8; ++k) {
    // Chosen for easy magnitudes: 3 and 4 give 5, and 0 and 2 give 2.
    spectrum[k] = {3.0, 4.0};
    sc[k] = {0.0, 2.0};
  }
  obj.ProcessFftBuffer(&spectrum, &sc);
  ASSERT_EQ(obj.GetMainMagns().GetSize(), 8);
  EXPECT_DOUBLE_EQ(obj.GetMainMagns()[7], 5.0);
  EXPECT_DOUBLE_EQ(obj.GetScMagns()[0], 2.0);

  // The 9 would appear in bin 0 if a frame of four bins were taken over. The earlier 2 must
  // remain, both after this short frame and after a null side-chain.
  shortSc[0] = {9.0, 0.0};
  obj.ProcessFftBuffer(&spectrum, &shortSc);
  ASSERT_EQ(obj.GetScMagns().GetSize(), 8);
  EXPECT_DOUBLE_EQ(obj.GetScMagns()[0], 2.0);
  obj.ProcessFftBuffer(&spectrum, nullptr);
  EXPECT_DOUBLE_EQ(obj.GetScMagns()[0], 2.0);
}

}  // namespace
