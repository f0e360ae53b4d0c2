#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "utils/NoteNames.h"

namespace {

struct NoteCase {
  double hz;
  const char* name;
  int midi;
  double cents;
};

std::string NameOf(double hz) {
  char text[8];
  utils::FormatNoteName(utils::NoteNearest(hz), text, sizeof text);
  return text;
}

// Frequencies of the equal-tempered scale as tuning tables print them, and the cents between
// a frequency and its note from the table's neighbours.
TEST(NoteNearest, NamesKnownFrequencies) {
  const NoteCase cases[] = {
      {440.0, "A4", 69, 0.0},
      {466.16, "A#4", 70, -0.01},
      {261.63, "C4", 60, 0.03},
      {27.5, "A0", 21, 0.0},
      {16.352, "C0", 12, 0.04},
      {8.1758, "C-1", 0, 0.0},
      {4186.01, "C8", 108, 0.0},
      {1000.0, "B5", 83, 21.31},  // 987.77 Hz is B5
      {554.37, "C#5", 73, 0.0},
      {97.7, "G2", 43, -5.29},  // G2 98.00 Hz
      {20000.0, "D#10", 135, 7.62},
      {440.0 * std::pow(2.0, 49.9 / 1200.0), "A4", 69, 49.9},
      {440.0 * std::pow(2.0, 50.1 / 1200.0), "A#4", 70, -49.9},
      {440.0 * std::pow(2.0, -49.9 / 1200.0), "A4", 69, -49.9},
      {440.0 * std::pow(2.0, -50.1 / 1200.0), "G#4", 68, 49.9},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz");
    const utils::NearestNote note = utils::NoteNearest(c.hz);
    ASSERT_TRUE(note.valid);
    EXPECT_EQ(NameOf(c.hz), c.name);
    EXPECT_EQ(note.midi, c.midi);
    EXPECT_NEAR(note.cents, c.cents, 0.02);
    EXPECT_GE(note.cents, -50.0 - 1e-6);
    EXPECT_LT(note.cents, 50.0);
  }
}

// Halfway between A4 and A#4 is the quarter-tone 452.89 Hz; between B3 and C4 a rising octave
// boundary.
TEST(NoteNearest, HalfwayGoesToTheUpperNote) {
  const double aHalf = 440.0 * std::sqrt(std::pow(2.0, 1.0 / 12.0));
  EXPECT_EQ(NameOf(aHalf), "A#4");
  EXPECT_NEAR(utils::NoteNearest(aHalf).cents, -50.0, 1e-6);
  const double c4 = 261.6255653005986;
  const double bcHalf = c4 / std::sqrt(std::pow(2.0, 1.0 / 12.0));
  EXPECT_EQ(NameOf(bcHalf), "C4");
  EXPECT_EQ(NameOf(bcHalf * 0.9999), "B3");
}

TEST(NoteNearest, NoNoteForNoFrequency) {
  const double bad[] = {0.0, -440.0, std::nan(""), HUGE_VAL};
  for (double hz : bad) {
    SCOPED_TRACE(hz);
    EXPECT_FALSE(utils::NoteNearest(hz).valid);
    EXPECT_EQ(NameOf(hz), "");
  }
}

TEST(FormatNoteName, CutsToTheRoomGiven) {
  char text[3] = {'x', 'x', 'x'};
  utils::FormatNoteName(utils::NoteNearest(466.16), text, sizeof text);
  EXPECT_STREQ(text, "A#");
}

}  // namespace
