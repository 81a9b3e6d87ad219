// Reads the assembler text of a song line by line into one list of commands.
// Lines the converter writes, and the same lines spaced differently by hand:
// labels, comments, directives, ".byte" lines with a command and its
// operands, running-status lines without a command name (the last named
// command repeats with new operands) and note lines without key or velocity
// (the last ones written are kept). Running status and the last key and
// velocity follow the text from top to bottom and start afresh at every
// label: the converter names them again after every label a jump can reach,
// so the text order is also the order they are played in. Operands are
// evaluated once the whole file is read, so symbols may be defined after
// their use; a caller that plays tracks as they are read has them evaluated
// at each FINE and checks Song::definitions.
#include <charconv>
#include <cstring>

#include "driver/lengths.h"
#include "text/expressions.h"
#include "text/lexing.h"
#include "text/reader.h"
#include "text/song_header.h"

namespace peltrix::render {

bool Reader::read(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && !ended_ && !stopped_) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const size_t eol = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    if (++line_ == INT32_MAX) fail(line_, "the file has too many lines");
    read_line(text.substr(pos, eol - pos), line_);
    pos = eol + 1;
  }
  return !stopped_;
}

void Reader::finish() {
  if (pending_word_ >= 0) no_word();
}

void Reader::no_word() {
  fail(song_.lines.at(static_cast<size_t>(pending_word_)), "the jump or call has no .word naming its target");
}

void Reader::read_line(std::string_view raw, int32_t line) {
  // A wait is every third line the converter writes: "\t.byte\tWnn".
  if (raw.size() >= 10 && raw[7] == 'W' && raw.compare(0, 8, "\t.byte\tW") == 0 && is_digit(raw[8]) && is_digit(raw[9]) &&
      (raw.size() == 10 || (raw.size() == 11 && raw[10] == '\r')) && merge_wait((raw[8] - '0') * 10 + (raw[9] - '0')))
    return;
  // Most lines are ".byte" lines without a comment: straight to the operands.
  if (raw.size() > 7 && raw.compare(0, 7, "\t.byte\t") == 0 && raw.find('@') == std::string_view::npos) {
    read_byte(raw.substr(7), line);
    return;
  }
  std::string_view code, comment;
  split_comment(raw, code, comment);
  code = trim(code);
  if (code.empty() && !comment.empty()) {
    read_comment(comment, line);
    return;
  }
  // Labels, then at most one statement.
  while (!code.empty()) {
    size_t n = 0;
    while (n < code.size() && is_ident(code[n])) ++n;
    if (n == 0 || n >= code.size() || code[n] != ':' || !is_ident_start(code[0])) break;
    define_label(code.substr(0, n), line);
    code = trim(code.substr(n + 1));
  }
  if (code.empty()) return;
  if (code[0] != '.') fail(line, "expected a label or a directive, found " + quoted(code));
  size_t n = 1;
  while (n < code.size() && is_ident(code[n])) ++n;
  const std::string_view dir = code.substr(0, n);
  const std::string_view rest = trim(code.substr(n));
  if (song_.as_written && dir != ".byte" && dir != ".word") song_.other_lines.push_back({line, song_.end()});
  if (dir == ".byte") {
    read_byte(rest, line);
  } else if (dir == ".word") {
    read_word(rest, line);
  } else if (dir == ".equ" || dir == ".set") {
    ++song_.definitions;
    const size_t comma = rest.find(',');
    const std::string_view name = trim(rest.substr(0, comma));
    if (comma == std::string_view::npos || !is_identifier(name) || trim(rest.substr(comma + 1)).empty())
      fail(line, "expected '" + std::string(dir) + " NAME, VALUE'");
    const Symbol sym{song_.text.keep(trim(rest.substr(comma + 1))), line};
    if (auto it = song_.symbols.find(name); it != song_.symbols.end()) {
      it->second = sym;
    } else {
      song_.symbols.emplace(song_.text.keep(name), sym);
    }
  } else if (dir == ".global" || dir == ".globl") {
    ++song_.definitions;
    if (!is_identifier(rest)) fail(line, "expected one name after " + std::string(dir));
    if (song_.name.empty()) song_.name = song_.text.keep(rest);
  } else if (dir == ".end") {
    ended_ = true;  // the assembler reads nothing after it
  } else if (dir == ".include" || dir == ".section" || dir == ".align" || dir == ".balign" || dir == ".text" ||
             dir == ".data") {
    // Nothing to play.
  } else {
    fail(line, "unknown directive " + quoted(dir));
  }
}

void Reader::read_comment(std::string_view c, int32_t line) {
  // A bar comment: "@ 000   ------".
  if (const std::string_view digits = bar_comment_digits(c); !digits.empty() && digits.size() <= 9) {
    int32_t bar = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), bar);
    if (bar <= 0xFFFF) {  // numbers the converter writes; larger ones stay a plain comment
      Command b(Cmd::kBar);
      b.key = static_cast<uint8_t>(bar & 0xFF);
      b.vel = static_cast<uint8_t>(bar >> 8);
      add(b, line);
    }
    return;
  }
  // A track header: "@**** Track 1 (Midi-Chn.1) ****@" names the channel.
  int ch = 0;
  if (heading_channel(c, ch)) pending_channel_ = ch;
}

void Reader::define_label(std::string_view name, int32_t line) {
  const int32_t id = label_id(name, line);
  Label& l = song_.labels[static_cast<size_t>(id)];
  if (l.at >= 0) fail(line, "label " + quoted(name) + " is defined twice (first on line " + std::to_string(l.line) + ")");
  l.at = song_.end();
  if (song_.first_label < 0) song_.first_label = id;
  l.line = line;
  merge_wait_ = false;  // a wait after a label is where a jump lands
  // The converter names command, key and velocity again after every label
  // (a jump may land there), so nothing is left out across one.
  has_last_ = false;
  last_key_ = last_vel_ = -1;
  l.channel = pending_channel_;
  pending_channel_ = -1;
  if (pending_word_ >= 0) no_word();
}

int32_t Reader::label_id(std::string_view name, int32_t line) {
  auto it = song_.label_ids.find(name);
  if (it != song_.label_ids.end()) return it->second;
  name = song_.text.keep(name);
  song_.labels.push_back(Label{name, -1, line, -1});
  return song_.label_ids.emplace(name, static_cast<int32_t>(song_.labels.size() - 1)).first->second;
}

// The wait after a note, tie, end of tie or bar line goes with it, when it
// is one the driver has. False when it must stay a command of its own.
bool Reader::merge_wait(int clocks) {
  if (!merge_wait_ || !is_command_length(clocks) || song_.as_written) return false;
  Command& prev = song_.commands.back();
  if (prev.value + clocks > INT32_MAX / 2) return false;
  prev.value += clocks;
  return true;
}

// Operands repeat (the same volume, the same pan, song after song), so
// each text is kept and evaluated once.
int32_t Reader::add_expr(std::string_view e) {
  if (auto it = expr_ids_.find(e); it != expr_ids_.end()) return it->second;
  song_.exprs.push_back(song_.text.keep(e));
  const auto id = static_cast<int32_t>(song_.exprs.size() - 1);
  expr_ids_.emplace(song_.exprs.back(), id);
  return id;
}

Command& Reader::add(Command c, int32_t line) {
  if (pending_word_ >= 0) no_word();
  merge_wait_ = c.cmd == Cmd::kNote || c.cmd == Cmd::kTie || c.cmd == Cmd::kEot || c.cmd == Cmd::kBar;
  if (merge_wait_) c.value = 0;
  song_.commands.push_back(c);
  song_.lines.add(line);
  if (song_.as_written) song_.written.push_back(Written{line, {-1, -1}});
  return song_.commands.back();
}

void Reader::read_word(std::string_view rest, int32_t line) {
  if (!is_identifier(rest)) fail(line, "expected one label after .word, found " + quoted(rest));
  const int32_t id = label_id(rest, line);
  if (pending_word_ >= 0) {
    song_.commands[static_cast<size_t>(pending_word_)].value = id;
    pending_word_ = -1;
    return;
  }
  add(Command{Cmd::kWord}, line).value = id;
}

void Reader::end_track(const Command& fine, int32_t line) {
  // The converter starts every track afresh; a later track never leaves out
  // what this one wrote.
  has_last_ = false;
  last_key_ = last_vel_ = -1;
  add(fine, line);
  if (on_fine) {
    evaluate_operands(song_, evaluated);
    evaluated = song_.end();
    if (!on_fine()) stopped_ = true;
  }
}

struct SongReader::State {
  explicit State(Song& song) : reader(song) {}
  Reader reader;
};

SongReader::SongReader(Song& song) {
  song = Song{};
  state_ = std::make_unique<State>(song);
  song_ = &song;
}
SongReader::~SongReader() = default;

bool SongReader::feed(std::string_view lines) { return state_->reader.read(lines); }

void SongReader::finish() {
  state_->reader.finish();
  find_tracks(*song_);
  evaluate_operands(*song_, state_->reader.evaluated);
}

void SongReader::on_fine(std::function<bool()> f) { state_->reader.on_fine = std::move(f); }

bool SongReader::stopped() const { return state_->reader.stopped(); }

void SongReader::let_go() {
  Song& s = *song_;
  s.first = s.end();
  s.commands.clear();
  s.lines.clear();
  s.first_label = -1;
}

void read_song(std::string_view text, Song& song) {
  SongReader r(song);
  // One command per line at most, labels and comments aside.
  song.reserve(text.size() / 16);
  r.feed(text);
  r.finish();
}

void read_song_as_written(std::string_view text, Song& song) {
  SongReader r(song);
  song.as_written = true;
  song.reserve(text.size() / 16);
  r.feed(text);
  r.finish();
}

}  // namespace peltrix::render
