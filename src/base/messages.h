// Everything the program prints on the console, and the two ways a run ends
// early. `fatal` and `usage` throw; the run driver is the one place that prints
// the text and turns it into the exit status (2 and 1).
#pragma once

#include <cstdio>
#include <string>

namespace peltrix {

enum class Msg {
  kOpen,      // '%s' cannot be opened
  kClose,     // '%s' cannot be closed
  kSeek,      // '%s' cannot be sought
  kRead,      // '%s' cannot be read
  kWrite,     // '%s' cannot be written
  kInvalid,   // '%s' is invalid
  kAlloc,     // memory for '%s' cannot be allocated
  kFormat2,   // format 2 cannot be handled
  kTooMany,   // too many MIDI events
  kKeyOff,    // too few note-off events
};

// Thrown by `fatal` and `usage`; carries the exact console text and status.
struct RunError {
  int status;        // 2 after fatal, 1 after usage
  std::string text;  // bytes to print, already expanded
};

// The message formats as Shift-JIS bytes.
const char* message_format(Msg m);

[[noreturn]] void fatal(Msg m, const char* arg = nullptr);
[[noreturn]] void usage();

extern const char kBanner[];
extern const char kUsage[];
extern const char kCompleted[];

}  // namespace peltrix
