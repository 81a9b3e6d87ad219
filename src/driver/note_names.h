// A key's names, each stated once. A song text names a key by its pitch
// class and the driver's octave in four characters: from key 24 up the
// octave key / 12 - 2 and a space ("Cn3 " is key 60), below it an 'M' and
// 2 - key / 12 ("CnM2" is key 0). People read the same octave numbering
// with '#' for a sharp ("C3", "C#3", "C-2"). The renderer reads the text's
// names back into keys.
#pragma once

#include <string>
#include <string_view>

#include "base/text_out.h"

namespace peltrix {

inline constexpr std::string_view kPitchClasses[12] = {"Cn", "Cs", "Dn", "Ds", "En", "Fn",
                                                       "Fs", "Gn", "Gs", "An", "As", "Bn"};
// Below this key the octave is written after an 'M', counted downwards.
inline constexpr int kLowOctaveKeys = 24;

// The four characters of key 0 to 127 as a song text writes them.
void key_name(TextOut& out, int key);
// The key a note name gives (trailing space left off: "Cn3", "CnM2"), or -1.
int key_of_name(std::string_view s);
// "C3" for key 60, "C#3" for 61, "C-2" for key 0, "G8" for 127.
std::string pitch_name(int key);

}  // namespace peltrix
