// One conversion through the library, as a program that embeds it makes it:
// the settings from the command's words, a converter, the text in memory.
#pragma once

#include <string>
#include <vector>

#include "peltrix/peltrix.h"

namespace peltrix::test {

// Converts `midi` with `words` (the input's name first) on `c`; the text,
// when there is one, goes to `text`. A failure of the words is the outcome.
Outcome convert_words(Converter& c, const std::vector<std::string>& words, const std::string& midi,
                      std::string& text, Charset cs = Charset::kShiftJis);

}  // namespace peltrix::test
