/*
 * Feeds buffers of ones through the restarter, so each output sample is the gain applied to it. A
 * new restarter is armed: the next call with a non-empty list multiplies the first half of the
 * matching buffers by the rising side of a Hanning window and uses the fade up, until Reset arms
 * it again. The parameterized test replays resets and calls on one restarter, so it also checks
 * the state carried between calls.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "analysis/SecureRestarter.h"
#include "analysis/Windows.h"

namespace {

WDL_TypedBuf<double> Ones(int n) {
  WDL_TypedBuf<double> buf(n);
  for (double& x : buf) x = 1.0;
  return buf;
}

// Gain applied to each sample of a buffer of ones.
void ExpectFadedIn(const WDL_TypedBuf<double>& buf) {
  const int n = buf.GetSize();
  WDL_TypedBuf<double> window;
  analysis::MakeHanningWindow(n, window);
  // For odd lengths n / 2 rounds down: with 7, samples 0 to 2 follow the window and sample 3, its
  // peak, is already 1.0.
  for (int i = 0; i < n; i++) ASSERT_EQ(buf[i], i < n / 2 ? window[i] : 1.0) << i;
}

void ExpectUntouched(const WDL_TypedBuf<double>& buf) {
  for (int i = 0; i < buf.GetSize(); i++) ASSERT_EQ(buf[i], 1.0) << i;
}

TEST(SecureRestarter, FadesTheFirstHalfOfTheFirstBlockOnly) {
  analysis::SecureRestarter restarter;
  BufferList blocks = {Ones(512), Ones(512)};
  restarter.Process(blocks);
  EXPECT_EQ(blocks[0][0], 0.0);
  // The window spans n - 1 steps: 0.5 - 0.5 * cos(2 * pi * 255 / 511) is about 0.99999. Dividing
  // by 512 would give about 0.99996, outside the tolerance.
  EXPECT_NEAR(blocks[0][255], 0.99999, 1e-5);
  EXPECT_LT(blocks[0][255], 1.0);
  EXPECT_EQ(blocks[0][256], 1.0);
  ExpectFadedIn(blocks[0]);
  ExpectFadedIn(blocks[1]);

  BufferList next = {Ones(512)};
  restarter.Process(next);
  ExpectUntouched(next[0]);
}

struct Case {
  std::string name;
  // The three vectors run in parallel, one entry per call, and are indexed without bounds checks,
  // so their lengths must agree.
  std::vector<std::vector<int>> calls;   // buffer sizes of each call's list
  std::vector<std::vector<bool>> faded;  // per buffer of each call
  std::vector<int> resetBefore;          // resets before each call
};

// GoogleTest finds this by argument-dependent lookup and prints the name for the parameter.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SecureRestarterCases : public testing::TestWithParam<Case> {};

TEST_P(SecureRestarterCases, FadesWhatTheArmedCallHolds) {
  const Case& c = GetParam();
  analysis::SecureRestarter restarter;
  for (size_t call = 0; call < c.calls.size(); call++) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    for (int r = 0; r < c.resetBefore[call]; r++) restarter.Reset();
    BufferList buffers;
    for (int size : c.calls[call]) buffers.push_back(Ones(size));
    restarter.Process(buffers);
    for (size_t b = 0; b < buffers.size(); b++) {
      SCOPED_TRACE("buffer " + std::to_string(b));
      if (c.faded[call][b])
        ExpectFadedIn(buffers[b]);
      else
        ExpectUntouched(buffers[b]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SecureRestarterCases,
    testing::Values(
        // Only buffers of the first buffer's length are faded.
        Case{"MixedSizes", {{512, 256, 512}}, {{true, false, true}}, {0}},
        // n / 2 = 0: nothing multiplied, fade used up.
        Case{"OneSample", {{1}, {512}}, {{false}, {false}}, {0, 0}},
        Case{"EmptyListKeepsItArmed", {{}, {64}}, {{}, {true}}, {0, 0}},
        Case{"EmptyFirstBufferUsesItUp", {{0, 64}, {64}}, {{false, false}, {false}}, {0, 0}},
        Case{"DoubleResetFadesOnce", {{64}, {64}, {64}}, {{true}, {true}, {false}}, {0, 2, 0}},
        // The cached window follows the block length across resets.
        Case{"NewLengthAfterReset", {{512}, {300}, {512}}, {{true}, {true}, {true}}, {0, 1, 1}},
        Case{"OddLength", {{7}}, {{true}}, {0}}, Case{"LongBlock", {{20000}}, {{true}}, {0}}),
    [](const auto& p) { return p.param.name; });

}  // namespace
