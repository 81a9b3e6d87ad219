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

// The character set the error messages are printed in: Shift-JIS (code page
// 932) as the program has always printed them, or UTF-8 for a console whose
// locale is UTF-8.
enum class Charset { kShiftJis, kUtf8 };

// Thrown by `fatal` and `usage`; carries the exact console text and status,
// and the message with its argument so that it can be printed in another
// character set.
struct RunError {
  int status;        // 2 after fatal, 1 after usage
  std::string text;  // bytes to print, already expanded, messages in Shift-JIS
  Msg msg = Msg::kInvalid;
  std::string arg;   // the message's argument, when it takes one
};

// The message formats.
const char* message_format(Msg m, Charset cs = Charset::kShiftJis);
// The console text of a fatal error: "\nERROR : ", the message with its
// argument, "\n\n".
std::string error_text(Msg m, const char* arg, Charset cs);

[[noreturn]] void fatal(Msg m, const char* arg = nullptr);
[[noreturn]] void usage();

extern const char kBanner[];
extern const char kUsage[];
extern const char kCompleted[];

}  // namespace peltrix
