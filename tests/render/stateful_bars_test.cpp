// Recurring bars that hold a loop jump, a memory branch or a memory access,
// or that set the memory-access state a later bar's command is written by:
// the compressed song must play exactly as its -N conversion, note for note
// and command for command, and no pattern body may hold a label, a jump, a
// memory access or a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peltrix/peltrix.h"
#include "support/render_check.h"
#include "support/score.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

constexpr uint32_t Q = 96;
constexpr uint32_t kBar = 4 * Q;

std::string convert(const std::string& midi, std::vector<std::string> words) {
  words.insert(words.begin(), "song.mid");
  Settings settings;
  Outcome o = settings_from_words(words, settings);
  Converter converter;
  StringSink sink;
  if (o.status == 0) o = converter.convert(midi.data(), midi.size(), settings, sink);
  EXPECT_EQ(o.status, 0) << o.diagnostics;
  return sink.text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) out.push_back(text.substr(at, end - at));
  return out;
}

// Skips a run of at least one digit from `i`; npos when there is none.
size_t after_digits(const std::string& s, size_t i) {
  const size_t end = s.find_first_not_of("0123456789", i);
  const size_t stop = end == std::string::npos ? s.size() : end;
  return stop > i ? stop : std::string::npos;
}

// "song_<digits>_<digits>:", the label of a pattern definition.
bool is_pattern_label(const std::string& l) {
  if (l.rfind("song_", 0) != 0) return false;
  size_t i = after_digits(l, 5);
  if (i == std::string::npos || i >= l.size() || l[i] != '_') return false;
  i = after_digits(l, i + 1);
  return i != std::string::npos && i + 1 == l.size() && l[i] == ':';
}

// A note's command name as a running-status line writes it: N<digits>, TIE
// or EOT, padded with spaces.
bool is_note_name(const std::string& name) {
  size_t i = std::string::npos;
  if (name.rfind("TIE", 0) == 0 || name.rfind("EOT", 0) == 0) i = 3;
  else if (name.rfind("N", 0) == 0) i = after_digits(name, 1);
  return i != std::string::npos && name.find_first_not_of(' ', i) == std::string::npos;
}

// The commands of every track in the order the driver meets them, a pattern
// call played through its definition up to PEND, as "name|arguments" for a
// running-status line (the name a line leaves out restored) and as written
// for any other line. Notes are left out (the renderer compares them), and
// so are bar comments, pattern labels, calls and ends.
std::vector<std::string> commands(const std::string& text) {
  const std::vector<std::string> lines = lines_of(text);
  std::vector<std::string> out;
  std::string name;
  auto add = [&](const std::string& line) {
    const std::string rs = "\t.byte\t\t";
    if (line.compare(0, rs.size(), rs) != 0) {
      out.push_back(line);
      return;
    }
    std::string rest = line.substr(rs.size()), args;
    if (rest.compare(0, 8, "        ") == 0) {
      args = rest.substr(8);
    } else {
      name = rest.substr(0, 6);
      args = rest.size() > 8 ? rest.substr(8) : "";
    }
    if (!is_note_name(name)) out.push_back(name + "|" + args);
  };
  std::function<void(size_t, bool)> walk = [&](size_t i, bool in_call) {
    for (; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l == "\t.byte\tPEND") {
        if (in_call) return;
        continue;
      }
      if (l == "\t.byte\tPATT") {
        const std::string target = lines[++i].substr(std::string("\t .word\t").size()) + ":";
        size_t def = 0;
        while (def < lines.size() && lines[def] != target) ++def;
        EXPECT_LT(def, lines.size()) << "no definition of " << target;
        if (def < lines.size()) walk(def + 1, true);
        continue;
      }
      if (l.empty() || l[0] == '@' || is_pattern_label(l)) continue;
      add(l);
    }
  };
  // From the first track on: the symbols before it say whether compression is on.
  size_t first = 0;
  while (first < lines.size() && lines[first].rfind("@****", 0) != 0) ++first;
  walk(first, false);
  return out;
}

// The lines of every pattern body that label, jump, access memory or call.
std::vector<std::string> forbidden_in_bodies(const std::string& text) {
  std::vector<std::string> found;
  bool in_body = false;
  for (const std::string& l : lines_of(text)) {
    if (is_pattern_label(l)) {
      in_body = true;
    } else if (l == "\t.byte\tPEND") {
      in_body = false;
    } else if (in_body && (l.back() == ':' || l == "\t.byte\tGOTO" || l.find("MEMACC") != std::string::npos ||
                           l == "\t.byte\tPATT")) {
      found.push_back(l);
    }
  }
  return found;
}

// Four quarter notes from `key` up, in bar `b`.
void tune(Score& s, uint32_t b, int key) {
  for (uint32_t i = 0; i < 4; ++i) s.note(b * kBar + i * Q, key + static_cast<int>(2 * i), Q);
}

struct Song {
  const char* what;
  std::string midi;
};

std::vector<Song> songs() {
  const Score conductor = Score().time_sig(0, 4, 2).tempo(0, 500000);
  auto song = [&](const Score& m, uint32_t bars) { return smf(1, Q, {conductor.track(bars * kBar), m.track(bars * kBar)}); };
  std::vector<Song> v;
  {  // a loop label in bar 0, a loop jump in every later bar of the same tune
    Score m;
    m.ctrl(0, 30, 100);
    tune(m, 0, 48);
    for (uint32_t b = 1; b < 4; ++b) m.ctrl(b * kBar + 2 * Q, 30, 101), tune(m, b, 60);
    tune(m, 4, 60);
    tune(m, 5, 60);
    v.push_back({"loop jump", song(m, 6)});
  }
  {  // a branch to label 1 (defined in bar 0) in every recurring bar, through the aliases
    Score m;
    m.ctrl(0, 47, 1).ctrl(0, 13, 6).ctrl(0, 14, 0x20).ctrl(0, 15, 1);
    tune(m, 0, 48);
    for (uint32_t b = 1; b < 4; ++b) m.ctrl(b * kBar + Q, 42, 7), tune(m, b, 60);
    tune(m, 4, 62);
    tune(m, 5, 62);
    v.push_back({"memory branch", song(m, 6)});
  }
  {  // D | 13=1, A | 13=2, 12, B | 13=1, A | 12, C: the last access is an add
    Score m;
    tune(m, 0, 40);
    m.ctrl(kBar, 13, 1).ctrl(kBar, 14, 0x10), tune(m, 1, 60);
    m.ctrl(2 * kBar, 13, 2).ctrl(2 * kBar + Q, 12, 5), tune(m, 2, 50);
    m.ctrl(3 * kBar, 13, 1).ctrl(3 * kBar, 14, 0x10), tune(m, 3, 60);
    m.ctrl(4 * kBar + Q, 12, 9), tune(m, 4, 70);
    v.push_back({"memory state set in a called bar", song(m, 5)});
  }
  {  // the same extended command after a change of its type: a decay, then an attack
    Score m;
    m.ctrl(0, 30, 5), tune(m, 0, 48);
    m.ctrl(kBar + Q, 29, 20), tune(m, 1, 60);
    m.ctrl(2 * kBar, 60, 4), tune(m, 2, 50);
    m.ctrl(3 * kBar + Q, 29, 20), tune(m, 3, 60);
    tune(m, 4, 55);
    tune(m, 5, 55);
    v.push_back({"extended commands", song(m, 6)});
  }
  return v;
}

TEST(StatefulBars, PlayAsWithoutCompression) {
  for (const Song& s : songs()) {
    SCOPED_TRACE(s.what);
    const std::string packed = convert(s.midi, {});
    const std::string plain = convert(s.midi, {"-N"});
    EXPECT_NE(packed.find("\t.byte\tPATT\r\n"), std::string::npos) << "no pattern at all";
    EXPECT_EQ(forbidden_in_bodies(packed), std::vector<std::string>{});
    EXPECT_EQ(commands(packed), commands(plain));
    const TrackNotes want = expected_notes(s.midi, ConvertFlags{});
    EXPECT_EQ(note_difference(want, notes_by_own_reader(render_whole(packed), 1)), "");
    EXPECT_EQ(note_difference(want, notes_by_own_reader(render_whole(plain), 1)), "");
  }
}

}  // namespace
}  // namespace peltrix::test
