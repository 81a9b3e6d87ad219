// The command line of peltrix-render and the one place that prints and picks
// the exit status: 0 done, 1 a bad command line (with the usage text), 2 a
// file that cannot be read, played or written. Nothing is left behind by a
// failed run: the outputs are written under temporary names in their own
// folders and renamed once both are complete.
#pragma once

#include <cstdio>

namespace peltrix::render {

int render_main(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace peltrix::render
