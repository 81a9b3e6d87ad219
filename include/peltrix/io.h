// Where a conversion reads its MIDI bytes from and writes its text to. The
// converter never opens a file itself: a front end hands it a source and a
// sink, over a file it opened, over memory, or over anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace peltrix {

// A seekable run of bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes, or -1 when the source cannot be positioned.
  virtual int64_t size() = 0;
  // Up to `n` bytes from `pos` into `buf`; fewer at the end or when the read
  // failed (which `failed` then tells).
  virtual size_t read_at(int64_t pos, uint8_t* buf, size_t n) = 0;
  // All the bytes at once, when the source holds them in memory; else null.
  virtual const uint8_t* bytes() { return nullptr; }
  // Whether a read failed at some point.
  virtual bool failed() const { return false; }
  // Releases the source once the conversion is over; false when that failed.
  virtual bool close() { return true; }
  // The system's error number of the last failed read or close, 0 when unknown.
  virtual int error_number() const { return 0; }
};

// Bytes held by the caller, who keeps them alive for the conversion.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t size() override { return static_cast<int64_t>(size_); }
  size_t read_at(int64_t pos, uint8_t* buf, size_t n) override;
  const uint8_t* bytes() override { return data_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A file the caller opened for binary reading. `close` closes it.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  int64_t size() override;
  size_t read_at(int64_t pos, uint8_t* buf, size_t n) override;
  bool failed() const override { return failed_; }
  bool close() override;
  int error_number() const override { return errno_; }

 private:
  std::FILE* file_;
  int64_t size_ = -2;  // not asked yet
  bool failed_ = false;
  int errno_ = 0;
};

// Where text goes, byte for byte: line ends are already CR LF when they
// arrive here.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // False when the bytes could not all be written.
  virtual bool write(const char* data, size_t n) = 0;
  // Ends the text once it is complete; false when that failed.
  virtual bool close() { return true; }
  // The system's error number of the last failed write or close, 0 when unknown.
  virtual int error_number() const { return 0; }
};

// Collects the text in memory.
class StringSink final : public TextSink {
 public:
  bool write(const char* data, size_t n) override {
    text.append(data, n);
    return true;
  }
  std::string text;
};

// A file the caller opened for binary writing. `close` closes it; until then
// `is_open` holds, and a front end that gives up on the text may close and
// remove the file itself.
class FileSink final : public TextSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool write(const char* data, size_t n) override;
  bool close() override;
  int error_number() const override { return errno_; }
  bool is_open() const { return file_ != nullptr; }
  std::FILE* file() const { return file_; }
  // Gives the still open file back to the caller, who then closes it.
  std::FILE* release() {
    std::FILE* f = file_;
    file_ = nullptr;
    return f;
  }

 private:
  std::FILE* file_;
  int errno_ = 0;
};

}  // namespace peltrix
