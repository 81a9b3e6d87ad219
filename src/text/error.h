// How reading or playing a song stops: with the one error record
// (base/error.h), its line filled in; the command line adds the file it was
// reading. Playing a song while it is read never raises one: it only says
// that the song must be read whole, which then raises the error.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace peltrix::render {

// Stops reading or playing with `what` on `line`.
[[noreturn]] void fail(int32_t line, std::string what);

}  // namespace peltrix::render
