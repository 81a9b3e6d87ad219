// The run driver: one whole conversion from the banner to the completion line.
// Callable in-process: every failure comes back as an exit status, and all
// console text goes to `console`.
#pragma once

#include <cstdio>

#include "base/messages.h"

namespace peltrix {

// Runs "PELTRIX input_file [output_file] [options]" with argv[0] the program
// name. Returns 0 after a complete run, 1 after the usage text, 2 after a
// fatal error (the partly written output file is then removed).
// The error messages are printed in `charset`.
int run(int argc, char** argv, std::FILE* console, Charset charset = Charset::kShiftJis);

// The character set of the console's locale: UTF-8 where the locale's (on
// Windows, the console output code page's) is, else Shift-JIS.
Charset console_charset();

}  // namespace peltrix
