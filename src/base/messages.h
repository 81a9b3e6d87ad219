// Everything the program prints on the console, and the two ways a run ends
// early. `fatal` and `usage` throw an Error (base/error.h); the run driver is
// the one place that prints its text and turns it into the exit status (2
// and 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "base/error.h"
#include "peltrix/settings.h"

namespace peltrix {

// The message formats.
const char* message_format(Msg m, Charset cs = Charset::kShiftJis);
// The message with its argument.
std::string error_message(Msg m, const char* arg, Charset cs);
// The console text of a fatal error: "\nERROR : ", the message with its
// argument, "\n\n".
std::string error_text(Msg m, const char* arg, Charset cs);
// The console text of a run that stops with `e`: the message above after a
// fatal error, the usage text after a command line not understood.
std::string console_text(const Error& e, Charset cs);
// What `e` says in English, after the name of the file and the line: the
// place in the song, what is wrong, where reading stopped and what to do.
std::string error_words(const Error& e);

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
