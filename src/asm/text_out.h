// The output file as a buffered text stream: every "\n" is stored as CR LF,
// whatever the platform. Writes are not checked one by one; `failed` tells at
// the end whether any write to the file went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace peltrix {

class TextOut {
 public:
  explicit TextOut(std::FILE* file = nullptr) : file_(file) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut() = default;

  void attach(std::FILE* file) { file_ = file; }

  TextOut& str(std::string_view s);
  TextOut& chr(char c);
  TextOut& nl() { return chr('\n'); }
  // "%u" of a 32-bit value, at least `width` digits padded with zeros ("%03u").
  TextOut& u(uint32_t v, int width = 0);
  // "%+d".
  TextOut& sd(int32_t v);
  // "%02X".
  TextOut& hex2(uint32_t v);

  // Writes out what is buffered; false when a write failed now or before.
  bool flush();
  bool failed() const { return failed_; }

 private:
  void put_raw(char c) {
    if (len_ == sizeof buf_) drain();
    buf_[len_++] = c;
  }
  void drain();

  std::FILE* file_;
  bool failed_ = false;
  size_t len_ = 0;
  char buf_[1 << 16];
};

}  // namespace peltrix
