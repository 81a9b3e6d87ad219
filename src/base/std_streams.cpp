#include "base/std_streams.h"

#include <cerrno>
#include <cstring>

namespace peltrix {

std::string stdout_failure(std::FILE* out, const char* program) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  const int error = errno;
  if (flushed && !std::ferror(out)) return "";
  // A write that failed earlier left no reason behind; the stream's last
  // flush may still know it.
  return std::string(program) + ": -: cannot write to standard output: " + std::strerror(error != 0 ? error : EIO) +
         "\n";
}

bool stderr_ok(std::FILE* err) { return std::fflush(err) == 0 && !std::ferror(err); }

}  // namespace peltrix
