// The song's storage: the kept pieces of text and the line of each command.
#include <algorithm>
#include <cstring>

#include "text/song.h"

namespace peltrix::render {

// A piece that does not fit opens a new block of at least 16384 bytes and the old block's rest
// goes unused; blocks never move, so every view returned earlier stays valid.
std::string_view TextStore::keep(std::string_view s) {
  if (s.size() > left_) {
    const size_t size = std::max<size_t>(s.size(), 16384);
    blocks_.emplace_back(new char[size]);
    next_ = blocks_.back().get();
    left_ = size;
  }
  char* at = next_;
  if (!s.empty()) std::memcpy(at, s.data(), s.size());
  next_ += s.size();
  left_ -= s.size();
  return {at, s.size()};
}

void LineTable::add(int32_t line) {
  const int32_t step = line - last_;
  if (step >= 0 && step < kFar) {
    steps_.push_back(static_cast<uint8_t>(step));
  } else {
    steps_.push_back(kFar);
    far_.push_back(line);
  }
  last_ = line;
}

int32_t LineTable::at(size_t command) const {
  if (command >= steps_.size()) return 0;
  int32_t line = 0;
  size_t far = 0;
  for (size_t i = 0; i <= command; ++i) line = steps_[i] == kFar ? far_[far++] : line + steps_[i];
  return line;
}

}  // namespace peltrix::render
