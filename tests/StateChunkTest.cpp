// Saving, restoring and comparing the effect's state through the host's chunk calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/host/HostHarness.h"

namespace {

using host::HostEffect;

// Copies each double's bit pattern unchanged, so NaN, infinities and -0.0 reach the effect exactly
// as written. Five values make the 40 bytes that the effect reads first.
std::vector<uint8_t> Chunk(std::initializer_list<double> values) {
  std::vector<uint8_t> bytes;
  for (double v : values) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    bytes.insert(bytes.end(), b, b + 8);
  }
  return bytes;
}

// The inverse of Chunk. The integer division drops trailing bytes that don't fill a double: 20
// bytes give two values. Copying rather than casting the pointer avoids any alignment demand on
// the byte buffer.
std::vector<double> Values(const std::vector<uint8_t>& bytes) {
  std::vector<double> values(bytes.size() / 8);
  std::memcpy(values.data(), bytes.data(), values.size() * 8);
  return values;
}

// The settings' extension after the five values: "DSET", version, count, count doubles.
std::vector<uint8_t> Extension(std::initializer_list<double> values, uint32_t version = 1,
                               const char* tag = "DSET") {
  std::vector<uint8_t> bytes(tag, tag + 4);
  // The count is taken from the list itself, so a case with three or five values is consistent in
  // itself and tests how the effect treats the count. The header is 12 bytes (tag, version,
  // count); with four values the extension is 44 bytes.
  const uint32_t words[2] = {version, static_cast<uint32_t>(values.size())};
  const auto* w = reinterpret_cast<const uint8_t*>(words);
  bytes.insert(bytes.end(), w, w + sizeof(words));
  const std::vector<uint8_t> doubles = Chunk(values);
  bytes.insert(bytes.end(), doubles.begin(), doubles.end());
  return bytes;
}

// Takes the first part by value, so a test can append different extensions to the same seed
// without altering it.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Checks with EXPECT because gtest's ASSERT macros return without a value and so can't be used in
// a function that returns one. After a failure the caller goes on with whatever bytes came back.
std::vector<uint8_t> Saved(HostEffect& fx) {
  int32_t rc = 0;
  const auto bytes = fx.Effect().GetChunk(host::ChunkId(), &rc);
  EXPECT_EQ(rc, ACF_OK);
  return bytes;
}

// The five values of the saved state, which a reader of the first 40 bytes alone gets.
std::vector<double> SavedValues(HostEffect& fx) {
  // The size check doesn't stop the function, so the copy below is limited to the bytes present; a
  // short chunk then shows up as a failed comparison instead of a read past the end.
  const auto bytes = Saved(fx);
  EXPECT_EQ(bytes.size(), 84u);
  return Values(
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min<size_t>(40, bytes.size())));
}

// The settings' values of the saved state's extension.
std::vector<double> SavedSettings(HostEffect& fx) {
  const auto bytes = Saved(fx);
  // The fixed offsets below need the full 84 bytes. With any other size the empty result fails the
  // caller's comparison with four values.
  if (bytes.size() != 84u) return {};
  // The header is compared byte by byte, which fixes the stored form as little-endian: version 1,
  // then count 4.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 52),
            (std::vector<uint8_t>{'D', 'S', 'E', 'T', 1, 0, 0, 0, 4, 0, 0, 0}));
  return Values(std::vector<uint8_t>(bytes.begin() + 52, bytes.end()));
}

// The size announced to the host must match what is then saved: 40 bytes of values, 12 of header
// and 32 of settings make 84. The third value is 1 because a new effect already has a size
// selected.
TEST(StateChunk, NewEffectSavesTheFiveValuesThenTheSettings) {
  HostEffect fx(host::StereoId());
  uint32_t size = 0;
  ASSERT_EQ(fx.Effect().Table().getChunkSize(fx.Effect().Raw(), host::ChunkId(), &size), ACF_OK);
  EXPECT_EQ(size, 84u);
  EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 1, 0, 0}));
  EXPECT_EQ(SavedSettings(fx), (std::vector<double>{0, 0, 0, 0}));
}

TEST(StateChunk, HostParametersAreTheBypassTheEditorsAndTheSettings) {
  HostEffect fx(host::MonoId());
  const auto params = fx.Effect().Parameters();
  // Stops the test on a different count, since the loop below indexes the expected table by the
  // effect's own parameter positions.
  ASSERT_EQ(params.size(), 9u);
  const struct {
    const char* id;
    const char* name;
    double max;
    int automatable;
  } expected[] = {
      {"MasterBypassID", "Master Bypass", 1, 1},
      {"2", "Graph", 1, 1},
      {"3", "SmallGUI", 1, 1},
      {"4", "MediumGUI", 1, 1},
      {"5", "BigGUI", 1, 1},
      {"6", "Channel", 3, 1},
      {"7", "Smoothing", 5, 1},
      {"8", "Level match", 1, 1},
      {"9", "Averaging", 2, 1},
  };
  for (size_t i = 0; i < params.size(); ++i) {
    EXPECT_STREQ(params[i].id, expected[i].id);
    EXPECT_STREQ(params[i].name, expected[i].name);
    EXPECT_EQ(params[i].defaultValue, 0.0);
    EXPECT_EQ(params[i].minValue, 0.0);
    EXPECT_EQ(params[i].maxValue, expected[i].max) << expected[i].id;
    EXPECT_EQ(params[i].automatable, expected[i].automatable) << expected[i].id;
  }
  // Id 1, which would belong to the first of the five saved values, is not known to the host. Id 3
  // reads 1 although its declared default is 0, in line with the size a new effect selects.
  EXPECT_TRUE(std::isnan(fx.Effect().GetParameter("1")));
  EXPECT_EQ(fx.Effect().GetParameter("3"), 1.0);
}

TEST(StateChunk, SettingsShowTheirTexts) {
  HostEffect fx(host::MonoId());
  const struct {
    const char* id;
    std::vector<const char*> texts;
  } cases[] = {
      {"6", {"left", "right", "mid", "side"}},
      {"7", {"off", "1/24", "1/12", "1/6", "1/3", "1"}},
      {"8", {"off", "on"}},
      {"9", {"seed", "slow", "infinite"}},
  };
  for (const auto& c : cases) {
    const double last = static_cast<double>(c.texts.size() - 1);
    // Texts are asked for by normalised value, the index divided by the last index: for id 7,
    // index 4 of 0 to 5 is 0.8 and must read "1/3".
    for (size_t v = 0; v < c.texts.size(); ++v)
      EXPECT_EQ(fx.Effect().ParameterText(c.id, static_cast<double>(v) / last), c.texts[v])
          << c.id << " value " << v;
  }
  EXPECT_EQ(fx.Effect().ParameterText("3", 1.0), "1");
}

// The host sends normalised values and the state stores plain ones, scaled by each maximum: 1.0 of
// 3 gives 3, 0.8 of 5 gives 4, 1.0 of 1 gives 1 and 0.5 of 2 gives 1.
TEST(StateChunk, HostChangesOfSettingsReachTheEffect) {
  HostEffect fx(host::MonoId());
  ASSERT_EQ(fx.Effect().SetParameter("6", 1.0), ACF_OK);
  ASSERT_EQ(fx.Effect().SetParameter("7", 0.8), ACF_OK);
  ASSERT_EQ(fx.Effect().SetParameter("8", 1.0), ACF_OK);
  ASSERT_EQ(fx.Effect().SetParameter("9", 0.5), ACF_OK);
  EXPECT_EQ(SavedSettings(fx), (std::vector<double>{3, 4, 1, 1}));
}

TEST(StateChunk, SettingsRestoreCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Differs from the starting state below in which size is selected, so the check of the five
  // values shows that this chunk was really read.
  const std::vector<uint8_t> seed = Chunk({0, 0, 0, 1, 0});
  const struct {
    const char* name;
    std::vector<uint8_t> chunk;
    std::vector<double> settings;  // what the effect saves afterwards
  } cases[] = {
      {"complete state", Join(seed, Extension({2, 4, 1, 2})), {2, 4, 1, 2}},
      {"values out of range are clamped", Join(seed, Extension({9, -1, 3, 7})), {3, 0, 1, 2}},
      {"40 bytes restore the defaults", seed, {0, 0, 0, 0}},
      {"a later version's extra values are skipped",
       Join(seed, Extension({1, 2, 1, 1, 5}, 2)),
       {1, 2, 1, 1}},
      {"another tag", Join(seed, Extension({1, 1, 1, 1}, 1, "XSET")), {0, 0, 0, 0}},
      {"version 0", Join(seed, Extension({1, 1, 1, 1}, 0)), {0, 0, 0, 0}},
      {"too few values", Join(seed, Extension({1, 1, 1})), {0, 0, 0, 0}},
      {"cut short",
       [&] {
         auto c = Join(seed, Extension({1, 1, 1, 1}));
         // Leaves 83 bytes while the header still promises four values. The three complete ones
         // must not be applied: the settings are restored together or all go to their defaults.
         c.pop_back();
         return c;
       }(),
       {0, 0, 0, 0}},
      {"not a number", Join(seed, Extension({1, nan, 1, 1})), {0, 0, 0, 0}},
      {"the five values cut short", Chunk({0, 0, 1}), {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    HostEffect fx(host::MonoId());
    // Every setting starts at 1, so a case that expects defaults fails if the effect merely keeps
    // what it had.
    ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(),
                                   Join(Chunk({0, 0, 1, 0, 0}), Extension({1, 1, 1, 1}))),
              ACF_OK);
    ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(), c.chunk), ACF_OK) << c.name;
    EXPECT_EQ(SavedSettings(fx), c.settings) << c.name;
    // A bad extension still restores the five values as they are.
    if (c.chunk.size() >= 40) {
      EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 0, 1, 0})) << c.name;
    }
    // The host's copies follow.
    const char* ids[] = {"6", "7", "8", "9"};
    const double maxima[] = {3, 5, 1, 2};
    // The host holds normalised values, so each plain setting is divided by its maximum: a saved 4
    // for id 7 must read 0.8.
    for (size_t i = 0; i < 4; ++i)
      EXPECT_DOUBLE_EQ(fx.Effect().GetParameter(ids[i]), c.settings[i] / maxima[i])
          << c.name << " id " << ids[i];
  }
}

// A result of 1 means equal. A chunk without an extension stands for default settings, so it
// matches only until a setting moves: once id 8 is on, both the bare seed and explicit zeros
// differ, and only an extension with 1 in third place matches.
TEST(StateChunk, CompareIncludesTheSettings) {
  HostEffect fx(host::MonoId());
  const std::vector<uint8_t> seed = Chunk({0, 0, 1, 0, 0});
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), Join(seed, Extension({0, 0, 0, 0}))), 1);
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), seed), 1) << "no extension: the defaults";
  ASSERT_EQ(fx.Effect().SetParameter("8", 1.0), ACF_OK);
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), seed), 0);
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), Join(seed, Extension({0, 0, 0, 0}))), 0);
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), Join(seed, Extension({0, 0, 1, 0}))), 1);
  EXPECT_EQ(fx.Effect().CompareChunk(host::ChunkId(), Saved(fx)), 1);
}

struct RestoreCase {
  const char* name;
  std::vector<uint8_t> chunk;
  std::vector<double> saved;  // what the effect saves afterwards
};

// In a chunk that ends early, the value just after the last complete one becomes 0 and the later
// ones stay. From the starting state 1, 1, 0, 1, 0, an empty chunk therefore clears only the first
// and gives 0, 1, 0, 1, 0.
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
  // Counted from here, so changes reported while the effect was set up don't matter. A restore
  // writes several parameters but must notify the host once.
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
  // This chunk would select another size if it were applied, so the unchanged values below prove
  // that it was refused.
  EXPECT_EQ(fx.Effect().SetChunk(other, Chunk({0, 0, 0, 0, 1})), ACF_ERR_UNKNOWN_ID);
  EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 1, 0, 0}));
  // Comparing under an unknown id reports equal, whatever the bytes are, unlike reading and
  // restoring, which return an error.
  EXPECT_EQ(fx.Effect().CompareChunk(other, Chunk({5, 5})), 1);
}

// Stricter than restoring: a chunk under 40 bytes never matches, even when the values it has
// agree, and NaN equals nothing. The tolerance case is off by 1e-6, so the comparison isn't exact.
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

// Unlike the settings, ids 2 to 5 don't pass from the host into the effect. The host's copy and
// the saved state may disagree afterwards, and the state keeps its single selected size.
TEST(StateChunk, HostChangesOfSizeParametersChangeNothingInside) {
  HostEffect fx(host::MonoId());
  for (const char* id : {"2", "3", "4", "5"}) ASSERT_EQ(fx.Effect().SetParameter(id, 1.0), ACF_OK);
  EXPECT_EQ(fx.Effect().GetParameter("5"), 1.0) << "the host keeps its own copy";
  EXPECT_EQ(SavedValues(fx), (std::vector<double>{0, 0, 1, 0, 0}));
}

TEST(StateChunk, AnyBytesRestoreIntoRange) {
  std::mt19937 rng(1234);
  // One effect serves all rounds, so short chunks meet values left by earlier ones. The fixed seed
  // repeats the same sequence in each run.
  HostEffect fx(host::StereoId());
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 96, so they fall on both sides of the 40 and 84 byte marks.
    std::vector<uint8_t> bytes(static_cast<size_t>(rng() % 97));
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    // Every fourth round, plant special doubles.
    if (round % 4 == 0 && bytes.size() >= 8) {
      const double specials[] = {std::nan(""), INFINITY, -INFINITY, 1e308, -0.0, 5e-324};
      const double v = specials[rng() % 6];
      // Lands on a multiple of 8, where the effect reads a double: with 20 bytes the offset is 0
      // or 8. The size check above also keeps the modulus from being zero.
      std::memcpy(bytes.data() + (rng() % (bytes.size() / 8)) * 8, &v, 8);
    }
    ASSERT_EQ(fx.Effect().SetChunk(host::ChunkId(), bytes), ACF_OK);
    // NaN fails both comparisons, so this catches it as well as values out of range.
    for (double v : SavedValues(fx)) ASSERT_TRUE(v >= 0.0 && v <= 1.0) << "round " << round;
  }
  // And the effect still passes audio through.
  const host::Channel main = host::Noise(4096, 8u);
  const auto out = fx.Play({main, main}, main, host::PlayOptions{});
  // Compared without tolerance: whatever state the last round left, the samples must come out
  // unchanged.
  EXPECT_EQ(out[0], main);
}

}  // namespace
