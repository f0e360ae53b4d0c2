/*
 * Rounds a frequency to a note number, then splits that into the octave and pitch class that the
 * name is printed from.
 */
#include "utils/NoteNames.h"

#include <cmath>
#include <cstdio>

namespace utils {

namespace {

constexpr double kA4Hz = 440.0;
constexpr int kA4Midi = 69;
// A frequency computed as exactly halfway may land a rounding error below it: this much of a
// semitone still counts as halfway.
constexpr double kHalfwaySlack = 1e-9;

constexpr const char* kPitchClassNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};

// Rounds down below 0 too, where plain division truncates: -1 gives -1, not 0.
int FloorDiv12(int v) {
  return v >= 0 ? v / 12 : -((-v + 11) / 12);
}

}  // namespace

NearestNote NoteNearest(double hz) {
  NearestNote note;
  // The negated comparison also rejects NaN.
  if (!(hz > 0.0) || !std::isfinite(hz)) return note;
  const double semitones = 12.0 * std::log2(hz / kA4Hz);
  // 450 Hz lies 0.389 semitones above A4: nearest is 0, midi 69, cents 38.9.
  const double nearest = std::floor(semitones + 0.5 + kHalfwaySlack);
  note.valid = true;
  note.midi = kA4Midi + static_cast<int>(nearest);
  note.octave = FloorDiv12(note.midi) - 1;
  note.pitchClass = note.midi - 12 * FloorDiv12(note.midi);
  note.cents = 100.0 * (semitones - nearest);
  return note;
}

const char* PitchClassName(int pitchClass) {
  // % keeps the sign, so -1 needs the added 12 to become 11.
  const int p = ((pitchClass % 12) + 12) % 12;
  return kPitchClassNames[p];
}

int FormatNoteName(const NearestNote& note, char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  text[0] = '\0';
  if (!note.valid) return 0;
  const int n = std::snprintf(text, size, "%s%d", PitchClassName(note.pitchClass), note.octave);
  // snprintf returns the untruncated length; "C#5" in 3 bytes reports 2.
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size) - 1);
}

}  // namespace utils
