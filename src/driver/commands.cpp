// Looking a command up by the token that names it.
#include "driver/commands.h"

#include <array>

namespace peltrix {
namespace {

// The commands by the first letter of their names: a reader looks up a
// token on nearly every line, and most tokens (note names on running-status
// lines) start with a letter no command has.
struct Letter {
  uint8_t count = 0;
  uint8_t at[kDriverCommandCount] = {};
};

constexpr std::array<Letter, 26> by_letter() {
  std::array<Letter, 26> index{};
  for (size_t i = 0; i < kDriverCommandCount; ++i) {
    Letter& l = index[static_cast<size_t>(kDriverCommands[i].name[0] - 'A')];
    l.at[l.count++] = static_cast<uint8_t>(i);
  }
  return index;
}

constexpr std::array<Letter, 26> kByLetter = by_letter();

}  // namespace

const DriverCommand* find_command(std::string_view t, int& clocks) {
  if (t.size() < 3 || t.size() > 6 || t[0] < 'A' || t[0] > 'Z') return nullptr;
  const Letter& l = kByLetter[static_cast<size_t>(t[0] - 'A')];
  for (uint8_t i = 0; i < l.count; ++i) {
    const DriverCommand& d = kDriverCommands[l.at[i]];
    if (d.numbered) {
      if (t.size() != 3 || t[1] < '0' || t[1] > '9' || t[2] < '0' || t[2] > '9') continue;
      clocks = (t[1] - '0') * 10 + (t[2] - '0');
      return &d;
    }
    // The token is the padded name without its padding.
    if (d.name.compare(0, t.size(), t) == 0 && (t.size() == d.name.size() || d.name[t.size()] == ' ')) {
      clocks = 0;
      return &d;
    }
  }
  return nullptr;
}

}  // namespace peltrix
