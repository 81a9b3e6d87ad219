// The pieces of a line of the song text: character classes, blanks, names,
// the comment, and the operands of a ".byte" line split at their commas.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/symbols.h"

namespace peltrix::render {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A name is read as the assembler reads a symbol (see symbol_byte).
inline bool is_ident(char c) { return symbol_byte(static_cast<unsigned char>(c)); }
inline bool is_ident_start(char c) { return is_ident(c) && !is_digit(c); }

inline bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
// At least one digit, and nothing else.
inline bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Without the blanks around it.
std::string_view trim(std::string_view s);

// The lines of a text, each without its line end (LF or CR LF).
std::vector<std::string_view> lines_of(std::string_view text);

// A name the assembler takes as a symbol or label.
bool is_identifier(std::string_view s);

// A run of decimal digits of at most `max_digits`, and nothing else.
bool small_number(std::string_view s, size_t max_digits, int& v);

// A line split at its comment, from the first '@' outside a quoted text;
// `comment` is empty when there is none. `code` is not trimmed.
void split_comment(std::string_view raw, std::string_view& code, std::string_view& comment);

// The bar number of a bar comment (what follows '@' in "@ 012   ------"),
// as its digits; empty when the comment is none.
std::string_view bar_comment_digits(std::string_view comment);

// The channel (0 to 15) a track's heading comment names, as in
// "**** Track 1 (Midi-Chn.3) ****"; false when the comment names none.
bool heading_channel(std::string_view comment, int& channel);

// The most operands a ".byte" line has.
inline constexpr size_t kMaxOperands = 8;

// The operands of a ".byte" line, split at commas, each without the blanks
// around it. Null, or what is wrong with them.
const char* split_operands(std::string_view rest, std::string_view (&ops)[kMaxOperands], size_t& n);

}  // namespace peltrix::render
