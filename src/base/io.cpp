// The sources and sinks over memory and over files the caller opened.
#include "peltrix/io.h"

#include <cerrno>
#include <cstring>

namespace peltrix {
namespace {

// Closes the file and forgets it; false, with errno kept in `error`, when
// there was none or closing failed.
bool close_file(std::FILE*& file, int& error) {
  std::FILE* f = file;
  file = nullptr;
  if (f && std::fclose(f) == 0) return true;
  error = errno;
  return false;
}

}  // namespace

size_t MemorySource::read_at(int64_t pos, uint8_t* buf, size_t n) {
  if (pos < 0 || static_cast<uint64_t>(pos) >= size_) return 0;
  const size_t left = size_ - static_cast<size_t>(pos);
  if (n > left) n = left;
  std::memcpy(buf, data_ + pos, n);
  return n;
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

int64_t FileSource::size() {
  if (size_ != -2) return size_;
  size_ = -1;
  if (std::fseek(file_, 0, SEEK_END) != 0) return size_;
  const long size = std::ftell(file_);
  if (size >= 0) size_ = size;
  return size_;
}

size_t FileSource::read_at(int64_t pos, uint8_t* buf, size_t n) {
  if (std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) {
    failed_ = true;
    errno_ = errno;
    return 0;
  }
  const size_t got = std::fread(buf, 1, n, file_);
  // A failed read ends the bytes there, as the end of the file would; the
  // conversion reports it once it is over.
  if (std::ferror(file_)) {
    failed_ = true;
    errno_ = errno;
  }
  return got;
}

bool FileSource::close() { return close_file(file_, errno_); }

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

bool FileSink::write(const char* data, size_t n) {
  if (file_ && std::fwrite(data, 1, n, file_) == n) return true;
  errno_ = errno;
  return false;
}

bool FileSink::close() { return close_file(file_, errno_); }

}  // namespace peltrix
