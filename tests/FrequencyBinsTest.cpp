#include <gtest/gtest.h>

#include <limits>

#include "utils/FrequencyBins.h"

namespace {

// Ratios 0.5 (22050 Hz), 1.5 and 2.5 round half away from zero, not to even; 8000 Hz rounds to
// 0 and is raised to 1.
TEST(SampleRateScaledSize, ScalesByRoundedRateRatioAtLeastOnce) {
  const struct {
    int size;
    double sampleRate;
    int expected;
  } cases[] = {
      {2048, 44100.0, 2048},
      {2048, 22050.0, 2048},
      {2048, 8000.0, 2048},
      {2048, 66150.0, 4096},
      {2048, 88200.0, 4096},
      {2048, 96000.0, 4096},
      {2048, 110250.0, 6144},
      {2048, 192000.0, 8192},
      {1024, 48000.0, 1024},
      {0, 96000.0, 0},
      // A rate no host uses: the size stops at the largest int instead of overflowing.
      {2048, 1e12, std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.sampleRate);
    EXPECT_EQ(utils::SampleRateScaledSize(c.size, c.sampleRate), c.expected);
  }
}

TEST(GetFftBinInfo, BinWidthAndHalfSizeFrequency) {
  const struct {
    int size;
    double sampleRate;
    double hzPerBin;
    double maxHz;
  } cases[] = {
      {2048, 44100.0, 21.533203125, 22050.0},
      {4096, 96000.0, 23.4375, 48000.0},
      {5, 10.0, 2.0, 4.0},  // odd size: bin size / 2 rounds down
      {0, 44100.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.sampleRate);
    const utils::FftBinInfo info = utils::GetFftBinInfo(c.size, c.sampleRate);
    EXPECT_DOUBLE_EQ(info.hzPerBin, c.hzPerBin);
    EXPECT_DOUBLE_EQ(info.maxHz, c.maxHz);
  }
}

}  // namespace
