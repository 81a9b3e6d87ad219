// The renderer's one error record: why a run stops and where. The reader
// and the player fill in the line; the command line adds the file it was
// reading. Playing a song while it is read never reports one: it only says
// that the song must be read whole, which then reports the error.
#pragma once

#include <cstdint>
#include <string>

namespace peltrix::render {

struct RenderError {
  int32_t line;       // the 1-based line of the song text; 0 when it concerns no line
  std::string what;   // what is wrong, in a few words
  std::string file;   // the file concerned; empty until the command line knows it
  int status = 2;     // 1: the command line was not understood (the usage text follows); 2: a file was not
};

// Stops reading or playing with `what` on `line`.
[[noreturn]] void fail(int32_t line, std::string what);

}  // namespace peltrix::render
