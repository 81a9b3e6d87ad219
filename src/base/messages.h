// Everything the program prints on the console, and the two ways a run ends
// early. `fatal` and `usage` throw; the run driver is the one place that prints
// the text and turns it into the exit status (2 and 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "peltrix/settings.h"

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

// Thrown by `fatal` and `usage`; carries the exact console text and status,
// the message with its argument so that it can be printed in another
// character set, and what the diagnostic on standard error needs beyond the
// message: the layers that know more about the failure add it on the way up.
struct RunError {
  int status;           // 2 after fatal, 1 after usage
  std::string text;     // bytes to print, already expanded, messages in Shift-JIS
  Msg msg = Msg::kInvalid;
  std::string arg;      // the message's argument, when it takes one
  std::string detail;   // what went wrong, in English, when the raising site knows
  int64_t offset = -1;  // byte offset in the input where reading stopped, when known
  std::string where;    // the place in the song: track chunk and channel, when known
  int note_key = -1;    // the note at fault, when there is one
  int32_t note_time = 0;  // its time in ticks
  bool damaged = true;  // false: the file is sound, only unfit for what was asked
};

// The message formats.
const char* message_format(Msg m, Charset cs = Charset::kShiftJis);
// The message with its argument.
std::string error_message(Msg m, const char* arg, Charset cs);
// The console text of a fatal error: "\nERROR : ", the message with its
// argument, "\n\n".
std::string error_text(Msg m, const char* arg, Charset cs);

[[noreturn]] void fatal(Msg m, const char* arg = nullptr);
// The same with the English words of the diagnostic and, when it is not -1,
// the byte offset in the input where reading stopped.
[[noreturn]] void fatal(Msg m, const char* arg, std::string detail, int64_t offset = -1);
// The usage text, with `why` (the word at fault and what is wrong with it)
// as the one line the front end writes on standard error before it.
[[noreturn]] void usage(std::string why);

// `n` elements, left uninitialised; the run ends with the alloc message
// naming `name` when there is no memory for them.
template <typename T>
std::unique_ptr<T[]> allocate(size_t n, const char* name) {
  T* p = new (std::nothrow) T[n];
  if (!p) fatal(Msg::kAlloc, name);
  return std::unique_ptr<T[]>(p);
}

extern const char kBanner[];
extern const char kCompleted[];
extern const char kVersion[];      // the one line of --version

}  // namespace peltrix
