// The run driver: one whole conversion from the banner to the completion line.
// Callable in-process: every failure comes back as an exit status, and all
// console text goes to `console`.
#pragma once

#include <cstdio>

namespace peltrix {

// Runs "PELTRIX input_file [output_file] [options]" with argv[0] the program
// name. Returns 0 after a complete run, 1 after the usage text, 2 after a
// fatal error (the partly written output file is then removed). The English
// diagnostics and warnings go to `errors`.
int run(int argc, char** argv, std::FILE* console, std::FILE* errors = stderr);

}  // namespace peltrix
