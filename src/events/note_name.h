// The one name of a key that people read: the pitch class, with '#' for a
// sharp, and the octave as the driver numbers it, the numbering the assembler
// text's note names use (key 60, written "Cn3", is C3).
#pragma once

#include <string>

namespace peltrix {

// "C3" for key 60, "C#3" for 61, "C-2" for key 0, "G8" for 127.
std::string pitch_name(int key);

}  // namespace peltrix
