// Saving, restoring and comparing the effect's state through the host's chunk calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/host/HostHarness.h"

namespace {

using host::HostEffect;

std::vector<uint8_t> Chunk(std::initializer_list<double> values) {
  std::vector<uint8_t> bytes;
  for (double v : values) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    bytes.insert(bytes.end(), b, b + 8);
  }
  return bytes;
}

std::vector<double> Values(const std::vector<uint8_t>& bytes) {
  std::vector<double> values(bytes.size() / 8);
  std::memcpy(values.data(), bytes.data(), values.size() * 8);
  return values;
}

std::vector<double> SavedValues(HostEffect& fx) {
  int32_t rc = 0;
  const auto bytes = fx.Effect().GetChunk(host::ChunkId(), &rc);
  EXPECT_EQ(rc, ACF_OK);
  EXPECT_EQ(bytes.size(), 40u);
  return Values(bytes);
}

TEST(StateChunk, NewEffectSavesFortyBytes) {
  HostEffect fx(host::StereoId());
  uint32_t size = 0;
  ASSERT_EQ(fx.Effect().Table().getChunkSize(fx.Effect().Raw(), host::ChunkId(), &size), ACF_OK);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 1, 0, 0}));
}

TEST(StateChunk, HostParametersAreTheFourIntegersAndTheBypass) {
  HostEffect fx(host::MonoId());
  const auto params = fx.Effect().Parameters();
  ASSERT_EQ(params.size(), 5u);
  const char* ids[] = {"MasterBypassID", "2", "3", "4", "5"};
  const char* names[] = {"Master Bypass", "Graph", "SmallGUI", "MediumGUI", "BigGUI"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(params[i].id, ids[i]);
    EXPECT_STREQ(params[i].name, names[i]);
    EXPECT_EQ(params[i].defaultValue, 0.0);
    EXPECT_EQ(params[i].minValue, 0.0);
    EXPECT_EQ(params[i].maxValue, 1.0);
  }
  EXPECT_TRUE(std::isnan(fx.Effect().GetParameter("1")));
  EXPECT_EQ(fx.Effect().GetParameter("3"), 1.0);
}

struct RestoreCase {
  const char* name;
  std::vector<uint8_t> chunk;
  std::vector<double> saved;  // what the effect saves afterwards
};

TEST(StateChunk, RestoreCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RestoreCase cases[] = {
      {"complete chunk", Chunk({0, 1, 0, 1, 0}), {0, 1, 0, 1, 0}},
      {"16 bytes: 0 and 1 read, 2 zeroed, 3 and 4 kept", Chunk({1, 1}), {1, 1, 0, 1, 0}},
      {"stored 7 is clamped to 1", Chunk({0, 0, 7, 0, 0}), {0, 0, 1, 0, 0}},
      {"negative values are clamped to 0", Chunk({-3, -1, 0, 0, 0}), {0, 0, 0, 0, 0}},
      {"not a number restores the default", Chunk({nan, nan, nan, nan, nan}), {0, 0, 0, 0, 0}},
      {"infinities are clamped", Chunk({INFINITY, -INFINITY, 0, 0, 0}), {1, 0, 0, 0, 0}},
      {"fractions are not rounded", Chunk({0.25, 0.5, 0, 0, 0}), {0.25, 0.5, 0, 0, 0}},
      {"empty chunk zeroes the first", {}, {0, 1, 0, 1, 0}},
      {"longer chunk reads five", Chunk({0, 0, 1, 0, 0, 1, 1}), {0, 0, 1, 0, 0}},
      {"two sizes selected: the lower one wins", Chunk({0, 0, 0, 1, 1}), {0, 0, 0, 1, 0}},
  };
  for (const RestoreCase& c : cases) {
    HostEffect fx(host::MonoId());
    // Start from a state where parameters are 1 (one size is selected at a time), so that
    // what is kept shows.
    ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(), Chunk({1, 1, 0, 1, 0})), ACF_OK) << c.name;
    ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(), c.chunk), ACF_OK) << c.name;
    EXPECT_EQ(SavedValues(fx), c.saved) << c.name;
    // The host's copies follow the restored values.
    const char* ids[] = {"2", "3", "4", "5"};
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(fx.Effect().GetParameter(ids[i]), c.saved[i + 1]) << c.name << " id " << ids[i];
  }
}

TEST(StateChunk, RestoreCountsOneStateChange) {
  HostEffect fx(host::MonoId());
  const int before = fx.Effect().StateChangeCount();
  ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(), Chunk({0, 0, 1, 0, 0})), ACF_OK);
  EXPECT_EQ(fx.Effect().StateChangeCount(), before + 1);
}

TEST(StateChunk, OtherChunkIdsFail) {
  HostEffect fx(host::MonoId());
  const uint32_t other = ACF_FOURCC('x', 'x', 'x', 'x');
  int32_t rc = 0;
  EXPECT_TRUE(fx.Effect().GetChunk(other, &rc).empty());
  EXPECT_EQ(rc, ACF_ERR_UNKNOWN_ID);
  EXPECT_EQ(fx.Effect().SetChunk(other, Chunk({0, 0, 0, 0, 1})), ACF_ERR_UNKNOWN_ID);
  EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 1, 0, 0}));
  EXPECT_EQ(fx.Effect().CompareChunk(other, Chunk({5, 5})), 1);
}

TEST(StateChunk, Compare) {
  HostEffect fx(host::MonoId());
  const struct {
    const char* name;
    std::vector<uint8_t> chunk;
    int equal;
  } cases[] = {
      {"own state", Chunk({0, 0, 1, 0, 0}), 1},
      {"within single-precision tolerance", Chunk({0, 0, 1.000001, 0, 0}), 1},
      {"one value differs", Chunk({0, 0, 1, 0, 1}), 0},
      {"shorter than 40 bytes", Chunk({0, 0, 1, 0}), 0},
      {"empty", {}, 0},
      {"not a number", Chunk({0, 0, std::nan(""), 0, 0}), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), c.chunk), c.equal) << c.name;
}

TEST(StateChunk, HostChangesOfSizeParametersChangeNothingInside) {
  HostEffect fx(host::MonoId());
  for (const char* id : {"2", "3", "4", "5"}) ASSERT_EQ(fx.Effect().SetParameter(id, 1.0), ACF_OK);
  EXPECT_EQ(fx.Effect().GetParameter("5"), 1.0) << "the host keeps its own copy";
  EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 1, 0, 0}));
}

TEST(StateChunk, AnyBytesRestoreIntoRange) {
  std::mt19937 rng(1234);
  HostEffect fx(host::StereoId());
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(static_cast<size_t>(rng() % 97));
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    // Every fourth round, plant special doubles.
    if (round % 4 == 0 && bytes.size() >= 8) {
      const double specials[] = {std::nan(""), INFINITY, -INFINITY, 1e308, -0.0, 5e-324};
      const double v = specials[rng() % 6];
      std::memcpy(bytes.data() + (rng() % (bytes.size() / 8)) * 8, &v, 8);
    }
    ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(), bytes), ACF_OK);
    for (double v : SavedValues(fx)) ASSERT_TRUE(v >= 0.0 && v <= 1.0) << "round " << round;
  }
  // And the effect still passes audio through.
  const host::Channel main = host::Noise(4096, 8u);
  const auto out = fx.Play({main, main}, main, host::PlayOptions{});
  EXPECT_EQ(out[0], main);
}

}  // namespace
