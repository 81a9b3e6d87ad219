/*
 * Checks names as assembler symbols and repairs them, walking each name a character at a time,
 * where a Shift-JIS lead byte followed by another byte makes one two-byte character. symbol_fault
 * stops at the first character that cannot stand in a symbol and says why; as_symbol turns each
 * such character into '_'. A two-byte character is judged by its second byte alone.
 */
#include "base/symbols.h"

namespace peltrix {

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The length of the character at `at`: two bytes for a Shift-JIS pair.
size_t char_size(std::string_view name, size_t at) {
  // A lead byte that is the name's last byte counts as one byte, so the walk never reads past the
  // end.
  return sjis_lead_byte(static_cast<unsigned char>(name[at])) && at + 1 < name.size() ? 2 : 1;
}

// Whether the character of `n` bytes at `at` may stand in a symbol.
bool symbol_char(std::string_view name, size_t at, size_t n) {
  return symbol_byte(static_cast<unsigned char>(name[at + n - 1]));
}

std::string byte_words(unsigned char c) {
  if (c == ' ') return "a blank";
  if (c < 0x20 || c == 0x7F) return "a control character";
  return std::string("'") + static_cast<char>(c) + "'";
}

}  // namespace

bool sjis_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool symbol_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '_' || c == '.' || c == '$' ||
         c >= 0x80;
}

std::string symbol_fault(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (digit(static_cast<unsigned char>(name[0]))) return "it starts with a digit";
  for (size_t at = 0, n; at < name.size(); at += n) {
    n = char_size(name, at);
    if (symbol_char(name, at, n)) continue;
    const unsigned char last = static_cast<unsigned char>(name[at + n - 1]);
    if (n == 1) return byte_words(last) + " cannot stand in a symbol";
    return "the two-byte character '" + std::string(name.substr(at, n)) + "' ends in the byte of " +
           byte_words(last) + ", which cannot stand in a symbol";
  }
  return "";
}

std::string as_symbol(std::string_view name) {
  // The '_' goes before the name, so "1abc" becomes "_1abc" and an empty name becomes "_".
  std::string out = name.empty() || digit(static_cast<unsigned char>(name[0])) ? "_" : "";
  for (size_t at = 0, n; at < name.size(); at += n) {
    n = char_size(name, at);
    if (symbol_char(name, at, n)) {
      out += name.substr(at, n);
    } else {
      out += '_';
    }
  }
  return out;
}

}  // namespace peltrix
