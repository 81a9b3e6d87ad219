// The output text as a buffered stream: every "\n" is stored as CR LF,
// whatever the platform. Writes are not checked one by one; `failed` tells at
// the end whether any write to the file went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "peltrix/io.h"

namespace peltrix {

class TextOut {
 public:
  explicit TextOut(TextSink* sink = nullptr) : sink_(sink) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut() = default;

  // Starts over on another sink, with nothing buffered and no failure.
  void attach(TextSink* sink) {
    sink_ = sink;
    len_ = 0;
    failed_ = false;
  }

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

  TextSink* sink_;
  bool failed_ = false;
  size_t len_ = 0;
  char buf_[1 << 16];
};

}  // namespace peltrix
