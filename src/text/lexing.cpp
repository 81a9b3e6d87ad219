// Lexing: where a line's comment starts, its names and numbers, and the
// operands of a ".byte" line.
#include "text/lexing.h"

#include "driver/labels.h"
#include "text/song.h"

namespace peltrix::render {

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_identifier(std::string_view s) {
  if (s.empty() || !is_ident_start(s[0])) return false;
  for (char c : s)
    if (!is_ident(c)) return false;
  return true;
}

// Each line runs up to the next '\n' and a '\r' before it is dropped; a text ending in '\n' gives
// no empty last line, so "a\n\nb\n" gives "a", "", "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    pos = end + 1;
  }
  return lines;
}

// Limiting the digits keeps `v` far from overflowing an int; `v` is changed even when a later byte
// makes the result false.
bool small_number(std::string_view s, size_t max_digits, int& v) {
  if (s.empty() || s.size() > max_digits) return false;
  v = 0;
  for (char c : s) {
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

void split_comment(std::string_view raw, std::string_view& code, std::string_view& comment) {
  code = raw;
  comment = {};
  size_t at = raw.find('@');
  if (at == std::string_view::npos) return;
  // Only an .include names a file, in quotes; look for quotes only when
  // there is a comment sign to place.
  if (raw.find('"') < at) {
    bool quote = false;
    for (at = 0; at < raw.size(); ++at) {
      if (raw[at] == '"') quote = !quote;
      if (raw[at] == '@' && !quote) break;
    }
  }
  if (at < raw.size()) {
    code = raw.substr(0, at);
    comment = raw.substr(at + 1);
  }
}

// The digits must be followed, after blanks, by dashes and nothing else: " 012   ------" gives
// "012", while digits alone or "12 --x" give none.
std::string_view bar_comment_digits(std::string_view comment) {
  const std::string_view t = trim(comment);
  size_t d = 0;
  while (d < t.size() && is_digit(t[d])) ++d;
  if (d == 0 || d >= t.size()) return {};
  const std::string_view dashes = trim(t.substr(d));
  if (dashes.empty() || dashes.find_first_not_of('-') != std::string_view::npos) return {};
  return t.substr(0, d);
}

// The digits come straight after kChannelHeading; at most two, 1 to 16, and the channel kept is
// one less, so 3 gives 2.
bool heading_channel(std::string_view comment, int& channel) {
  const size_t at = comment.find(kChannelHeading);
  if (at == std::string_view::npos) return false;
  const size_t from = at + kChannelHeading.size();
  size_t to = from;
  while (to < comment.size() && is_digit(comment[to])) ++to;
  int ch = 0;
  if (!small_number(comment.substr(from, to - from), 2, ch) || ch < 1 || ch > 16) return false;
  channel = ch - 1;
  return true;
}

// In one pass over the bytes: nearly every line of a song is a ".byte" line.
const char* split_operands(std::string_view rest, std::string_view (&ops)[kMaxOperands], size_t& n) {
  n = 0;
  const char* p = rest.data();
  const char* const end = p + rest.size();
  for (;;) {
    // Checked before each operand is taken, so a ninth operand fails here rather than overrunning
    // `ops`.
    if (n == kMaxOperands) return "too many operands";
    while (p < end && is_space(*p)) ++p;
    const char* const start = p;
    while (p < end && *p != ',') ++p;
    const char* last = p;
    while (last > start && is_space(last[-1])) --last;
    // A trailing comma ("1,") or an empty line leaves an empty last operand and fails here.
    if (last == start) return "an operand is missing";
    ops[n++] = std::string_view(start, static_cast<size_t>(last - start));
    if (p == end) return nullptr;
    ++p;
  }
}

std::string quoted(std::string_view s) {
  std::string out = "'";
  // The text is cut to 40 bytes before escaping, so one escaped byte still adds four characters.
  if (s.size() > 40) s = s.substr(0, 40);
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "'";
}

}  // namespace peltrix::render
