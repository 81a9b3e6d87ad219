// How either program ends on its standard streams: a write to standard
// output or standard error that failed (a full disk, a closed pipe) is a
// failure of the run, never a success, whatever became of its files.
#pragma once

#include <cstdio>
#include <string>

namespace peltrix {

// Flushes `out` and tells whether every byte written to it arrived: empty
// when it did, else the diagnostic line "PROGRAM: -: cannot write to
// standard output: REASON\n".
std::string stdout_failure(std::FILE* out, const char* program);

// Flushes `err`; false when a write to it failed, which nothing can tell.
bool stderr_ok(std::FILE* err);

}  // namespace peltrix
