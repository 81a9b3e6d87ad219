#include "events/note_name.h"

namespace peltrix {

std::string pitch_name(int key) {
  static const char* const kClasses[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Floor division keeps the octave running on below key 0 should a caller
  // ever pass one; keys 0 to 11 are octave -2.
  const int octave = (key >= 0 ? key / 12 : (key - 11) / 12) - 2;
  const int cls = ((key % 12) + 12) % 12;
  return std::string(kClasses[cls]) + std::to_string(octave);
}

}  // namespace peltrix
