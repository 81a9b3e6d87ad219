/*
 * Writes a key as the song text's four-character name, reads such a name back to its key, and
 * gives the sharp name people read, all three on the octave numbering key / 12 - 2.
 */
#include "driver/note_names.h"

namespace peltrix {

void key_name(TextOut& out, int key) {
  out.str(kPitchClasses[key % 12]);
  if (key >= kLowOctaveKeys) {
    // Key 60 gives "Cn" and 60 / 12 - 2 = 3, so "Cn3 ".
    out.u(static_cast<uint32_t>(key / 12 - 2)).chr(' ');
  } else {
    out.chr('M').u(static_cast<uint32_t>(2 - key / 12));
  }
}

int key_of_name(std::string_view s) {
  if (s.size() != 3 && s.size() != 4) return -1;
  int pc = 0;
  while (pc < 12 && (s[0] != kPitchClasses[pc][0] || s[1] != kPitchClasses[pc][1])) ++pc;
  if (pc == 12) return -1;
  if (s.size() == 4) {
    if (s[2] != 'M' || (s[3] != '1' && s[3] != '2')) return -1;
    // "CnM1" gives (2 - 1) * 12 + 0 = 12; only M1 and M2 exist, covering keys 0 to 23.
    return (2 - (s[3] - '0')) * 12 + pc;
  }
  if (s[2] < '0' || s[2] > '9') return -1;
  const int key = (s[2] - '0' + 2) * 12 + pc;
  // Digit 9 reaches key 143, so keys past 127 are refused: "Gn8" is 127, "Gs8" would be 128.
  return key <= 127 ? key : -1;
}

std::string pitch_name(int key) {
  static const char* const kClasses[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Floor division keeps the octave running on below key 0 should a caller
  // ever pass one; keys 0 to 11 are octave -2.
  const int octave = (key >= 0 ? key / 12 : (key - 11) / 12) - 2;
  const int cls = ((key % 12) + 12) % 12;
  return std::string(kClasses[cls]) + std::to_string(octave);
}

}  // namespace peltrix
