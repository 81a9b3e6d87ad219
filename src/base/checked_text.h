// A text checked against the one it is expected to be as it arrives. Only
// what departs from the expected text is kept: a text that comes out as
// expected, as a converted song mostly does, costs no second copy.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "peltrix/io.h"

namespace peltrix {

class CheckedText final : public TextSink {
 public:
  explicit CheckedText(std::string_view expected) : expected_(expected) {}
  bool write(const char* data, size_t n) override {
    if (departed_) {
      rest_.append(data, n);
    } else if (n <= expected_.size() - at_ && std::memcmp(expected_.data() + at_, data, n) == 0) {
      at_ += n;
    } else {
      departed_ = true;
      rest_.append(data, n);
    }
    return true;
  }
  // Whether the text written is the expected one, byte for byte.
  bool same() const { return !departed_ && at_ == expected_.size(); }
  // The text written.
  std::string text() const { return std::string(expected_.substr(0, at_)) + rest_; }

 private:
  std::string_view expected_;
  size_t at_ = 0;  // bytes that were the expected text's, before it departed
  bool departed_ = false;
  std::string rest_;
};

}  // namespace peltrix
