// The equal-tempered note nearest a frequency, for readouts: A4 = 440 Hz, sharps, scientific
// octave numbers (C4 is middle C), and the distance from the note in cents.
#pragma once

#include <cstddef>

namespace utils {

struct NearestNote {
  bool valid = false;  // false for a frequency that is not above 0 or not finite
  int midi = 0;        // MIDI note number of the note: A4 is 69, C4 60
  int octave = 0;      // C4 is middle C; the octave starts at C
  int pitchClass = 0;  // 0 C, 1 C#, ... 11 B
  double cents = 0.0;  // from the note up to the frequency, in [-50, 50)
};

// The note nearest hz; a frequency halfway between two notes goes to the upper one.
NearestNote NoteNearest(double hz);

// "C", "C#", ... "B" for a pitch class 0 to 11 (taken modulo 12).
const char* PitchClassName(int pitchClass);

// The note's name and octave ("A4", "C#5", "G-1") into text of size bytes, always terminated;
// empty for an invalid note. Returns the length written.
int FormatNoteName(const NearestNote& note, char* text, size_t size);

}  // namespace utils
