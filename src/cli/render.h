// peltrix-render's command line: the files it reads and writes, and the one
// place that prints and picks the exit status. Nothing is left behind by a
// failed run: the outputs are written under temporary names in their own
// folders and renamed once both are complete.
#pragma once

#include <cstdio>

namespace peltrix {

// Runs "peltrix-render INPUT.s [options]" with argv[0] the program name;
// returns the exit status.
int render_main(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace peltrix
