// Buffered CR LF output. Numbers are formatted here rather than through
// printf: the writer emits tens of thousands of short lines per song.
#include "base/text_out.h"

#include <cstring>

namespace peltrix {

void TextOut::drain() {
  if (len_ == 0) return;
  if (!sink_ || !sink_->write(buf_, len_)) failed_ = true;
  len_ = 0;
}

TextOut& TextOut::str(std::string_view s) {
  // Room for every byte doubled: then no byte needs its own room check.
  if (sizeof buf_ - len_ < 2 * s.size()) drain();
  if (sizeof buf_ < 2 * s.size()) {
    for (char c : s) chr(c);
    return *this;
  }
  // The texts are short pieces of a line: one pass copies them, with no call
  // to look for the line end first.
  char* p = buf_ + len_;
  for (char c : s) {
    if (c == '\n') *p++ = '\r';
    *p++ = c;
  }
  len_ = static_cast<size_t>(p - buf_);
  return *this;
}

TextOut& TextOut::chr(char c) {
  if (c == '\n') put_raw('\r');
  put_raw(c);
  return *this;
}

TextOut& TextOut::u(uint32_t v, int width) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) put_raw('0');
  while (n > 0) put_raw(digits[--n]);
  return *this;
}

TextOut& TextOut::sd(int32_t v) {
  put_raw(v < 0 ? '-' : '+');
  return u(v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
}

TextOut& TextOut::hex2(uint32_t v) {
  static const char kHex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[v & 15];
    v >>= 4;
  } while (v != 0);
  if (n < 2) put_raw('0');
  while (n > 0) put_raw(digits[--n]);
  return *this;
}

bool TextOut::flush() {
  drain();
  return !failed_;
}

}  // namespace peltrix
