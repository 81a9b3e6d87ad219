// How an operand is spelled against the song's symbols, written and read
// through one description: a volume as "<v>*<label>_mvl/mxv", a tempo as
// "<bpm>*<label>_tbs/2", a centred value as "c_v<+n or -n>", a key shift as
// "<label>_key<+n or -n>", and any other operand as its number. The writer
// writes operands here; the editable export reads them back here.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text_out.h"
#include "driver/commands.h"

namespace peltrix {

// Writes the operand of `form` for `value` (a centred value as the MIDI
// value, 64 the centre) in the song labelled `label`.
void write_operand(TextOut& t, Operands form, int32_t value, std::string_view label);

// The part of `text` that holds the value when `text` is spelled as
// write_operand spells an operand of `form`: "100" of "100*song_mvl/mxv",
// "+2" of "song_key+2", "-3" of "c_v-3", the whole text for a plain number.
// False, with `value` untouched, when it is spelled otherwise.
bool operand_value(std::string_view text, Operands form, std::string_view label, std::string_view& value);

}  // namespace peltrix
