#include "base/input_file.h"

#include <cerrno>
#include <cstdio>

namespace peltrix {

bool read_whole_file(const std::string& name, std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  // One allocation of the file's size where it tells it: a large song text
  // grown a block at a time would be copied over and over.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) bytes.reserve(bytes.size() + static_cast<size_t>(size));
    std::rewind(f);
  }
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  const int err = errno;
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) errno = err != 0 ? err : EIO;
  return ok;
}

}  // namespace peltrix
