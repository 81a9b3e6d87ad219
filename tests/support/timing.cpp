// Wait totals of converted tracks; see timing.h.
#include "support/timing.h"

#include <cstdlib>
#include <vector>

namespace peltrix::test {

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    size_t stop = nl;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = nl + 1;
  }
  return lines;
}

// Index of the line after "label:", or -1.
long after_label(const std::vector<std::string>& lines, const std::string& label) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == label + ":") return static_cast<long>(i + 1);
  }
  return -1;
}

// Clocks of a wait line "\t.byte\tWnn", or -1 for any other line.
int wait_of(const std::string& line) {
  static const std::string kWait = "\t.byte\tW";
  if (line.compare(0, kWait.size(), kWait) != 0 || line.size() <= kWait.size()) return -1;
  char* end = nullptr;
  const long clocks = std::strtol(line.c_str() + kWait.size(), &end, 10);
  return *end == '\0' ? static_cast<int>(clocks) : -1;
}

// Waits from `from` up to the line `stop`; a pattern call plays its body
// (bodies hold no calls, so `in_body` refuses nesting).
int64_t play(const std::vector<std::string>& lines, long from, const std::string& stop, bool in_body) {
  if (from < 0) return -1;
  int64_t total = 0;
  for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == stop) return total;
    if (const int w = wait_of(line); w >= 0) {
      total += w;
    } else if (line == "\t.byte\tPATT") {
      static const std::string kWord = "\t .word\t";
      if (in_body || i + 1 >= lines.size() || lines[i + 1].compare(0, kWord.size(), kWord) != 0) return -1;
      const int64_t body = play(lines, after_label(lines, lines[i + 1].substr(kWord.size())), "\t.byte\tPEND", true);
      if (body < 0) return -1;
      total += body;
      ++i;
    }
  }
  return -1;
}

}  // namespace

int64_t track_clocks(const std::string& text, const std::string& track_label) {
  const std::vector<std::string> lines = split_lines(text);
  return play(lines, after_label(lines, track_label), "\t.byte\tFINE", false);
}

}  // namespace peltrix::test
