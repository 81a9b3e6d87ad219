// The English lines on standard error: what failed, where in the file and
// the song, and what the user can do; and the warnings of a run that
// succeeds but would surprise. Each line begins "peltrix: " and ends "\n".
#pragma once

#include <cstdint>
#include <string>

#include "base/messages.h"
#include "core/run_state.h"
#include "midi/midi_input.h"
#include "peltrix/peltrix.h"

namespace peltrix {

// The diagnostic of a failed conversion.
std::string failure_line(const Error& e, const Names& names);
// What it says after the file's name: the text's line where there is one,
// then error_words.
std::string failure_words(const Error& e);
// The outcome of a run that stopped with `e`: its status, its console text
// in `cs`, the message inside that text and, for a failed conversion with
// `names`, the diagnostic.
Outcome failure_outcome(const Error& e, Charset cs, const Names* names);
// "peltrix: <name>: warning: <text>\n".
std::string warning_line(const std::string& name, const std::string& text);
// A warning when the label cannot be an assembler symbol; else nothing.
std::string label_warning(const Names& names);
// 'label "Battle Theme v2" is written as "Battle_Theme_v2": a blank cannot
// stand in a symbol', where the label taken from the output's name was made
// a symbol; else "".
std::string label_note(const Names& names);

}  // namespace peltrix
