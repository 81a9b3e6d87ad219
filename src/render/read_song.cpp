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
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "asm/driver_commands.h"
#include "events/tables.h"
#include "render/midi_file.h"
#include "render/song.h"

namespace peltrix::render {
namespace {

[[noreturn]] void fail(int32_t line, std::string what) { throw RenderError{line, std::move(what)}; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '$';
}
bool is_ident(char c) { return is_ident_start(c) || is_digit(c); }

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

}  // namespace

std::string quoted(std::string_view s) {
  std::string out = "'";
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

namespace {

// A run of decimal digits of at most `max_digits`, and nothing else.
bool small_number(std::string_view s, size_t max_digits, int& v) {
  if (s.empty() || s.size() > max_digits) return false;
  v = 0;
  for (char c : s) {
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

// Note names: pitch class, 'n' or 's', then the octave; octaves below zero
// are written with 'M' ("CnM2" is key 0, "Cn3" key 60, "Gn8" key 127).
int note_key(std::string_view s) {
  if (s.size() != 3 && s.size() != 4) return -1;
  static const int pc_of[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  if (s[0] < 'A' || s[0] > 'G') return -1;
  int pc = pc_of[s[0] - 'A'];
  if (s[1] == 's') {
    if (s[0] == 'E' || s[0] == 'B') return -1;
    ++pc;
  } else if (s[1] != 'n') {
    return -1;
  }
  if (s.size() == 4) {
    if (s[2] != 'M' || (s[3] != '1' && s[3] != '2')) return -1;
    return (2 - (s[3] - '0')) * 12 + pc;
  }
  if (!is_digit(s[2])) return -1;
  const int key = (s[2] - '0' + 2) * 12 + pc;
  return key <= 127 ? key : -1;
}

// Whether the command takes an operand that is evaluated once the symbols are known.
bool has_value(Cmd c) {
  if (!is_driver_command(c)) return false;
  switch (driver_command(c).operands) {
    case Operands::kNumber: case Operands::kCentred: case Operands::kVolume: case Operands::kTempo:
    case Operands::kKeyShift: case Operands::kXcmd:
      return true;
    default:
      return false;
  }
}

constexpr size_t kMaxOperands = 8;

void evaluate_operands(Song& song, int32_t from);

class Reader {
 public:
  explicit Reader(Song& song) : song_(song) {}

  // Called after each FINE, once the operands read so far are evaluated.
  std::function<void()> on_fine;
  int32_t evaluated = 0;  // the commands numbered below have their operands evaluated

  void read(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && !ended_) {
      const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
      const size_t eol = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
      if (++line_ == INT32_MAX) fail(line_, "the file has too many lines");
      read_line(text.substr(pos, eol - pos), line_);
      pos = eol + 1;
    }
  }

  void finish() {
    if (pending_word_ >= 0) no_word();
  }

 private:
  [[noreturn]] void no_word() {
    fail(song_.lines.at(static_cast<size_t>(pending_word_)), "the jump or call has no .word naming its target");
  }

  void read_line(std::string_view raw, int32_t line) {
    // A wait is every third line the converter writes: "\t.byte\tWnn".
    if (raw.size() >= 10 && raw[7] == 'W' && raw.compare(0, 8, "\t.byte\tW") == 0 && is_digit(raw[8]) && is_digit(raw[9]) &&
        (raw.size() == 10 || (raw.size() == 11 && raw[10] == '\r')) && merge_wait((raw[8] - '0') * 10 + (raw[9] - '0')))
      return;
    // The comment: from the first '@' outside a quoted text.
    std::string_view code = raw;
    std::string_view comment;
    size_t at = raw.find('@');
    // Most lines are ".byte" lines without a comment: straight to the operands.
    if (at == std::string_view::npos && raw.size() > 7 && raw.compare(0, 7, "\t.byte\t") == 0) {
      read_byte(raw.substr(7), line);
      return;
    }
    if (at != std::string_view::npos) {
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

  void read_comment(std::string_view c, int32_t line) {
    // A bar comment: "@ 000   ------".
    std::string_view t = trim(c);
    size_t d = 0;
    while (d < t.size() && is_digit(t[d])) ++d;
    if (d > 0 && d <= 9 && d < t.size()) {
      std::string_view after = trim(t.substr(d));
      if (!after.empty() && after.find_first_not_of('-') == std::string_view::npos) {
        int32_t bar = 0;
        std::from_chars(t.data(), t.data() + d, bar);
        if (bar <= 0xFFFF) {  // numbers the converter writes; larger ones stay a plain comment
          Command c(Cmd::kBar);
          c.key = static_cast<uint8_t>(bar & 0xFF);
          c.vel = static_cast<uint8_t>(bar >> 8);
          add(c, line);
        }
        return;
      }
    }
    // A track header: "@**** Track 1 (Midi-Chn.1) ****@" names the channel.
    const size_t at = c.find("Midi-Chn.");
    if (at != std::string_view::npos) {
      int ch = 0;
      size_t p = at + 9, e = p;
      while (e < c.size() && is_digit(c[e])) ++e;
      if (small_number(c.substr(p, e - p), 2, ch) && ch >= 1 && ch <= 16) pending_channel_ = ch - 1;
    }
  }

  void define_label(std::string_view name, int32_t line) {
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

  int32_t label_id(std::string_view name, int32_t line) {
    auto it = song_.label_ids.find(name);
    if (it != song_.label_ids.end()) return it->second;
    name = song_.text.keep(name);
    song_.labels.push_back(Label{name, -1, line, -1});
    return song_.label_ids.emplace(name, static_cast<int32_t>(song_.labels.size() - 1)).first->second;
  }

  // The wait after a note, tie, end of tie or bar line goes with it, when it
  // is one the driver has. False when it must stay a command of its own.
  bool merge_wait(int clocks) {
    if (!merge_wait_ || clocks > 96 || lentbl[static_cast<size_t>(clocks)] != clocks) return false;
    Command& prev = song_.commands.back();
    if (prev.value + clocks > INT32_MAX / 2) return false;
    prev.value += clocks;
    return true;
  }

  // Operands repeat (the same volume, the same pan, song after song), so
  // each text is kept and evaluated once.
  int32_t add_expr(std::string_view e) {
    if (auto it = expr_ids_.find(e); it != expr_ids_.end()) return it->second;
    song_.exprs.push_back(song_.text.keep(e));
    const auto id = static_cast<int32_t>(song_.exprs.size() - 1);
    expr_ids_.emplace(song_.exprs.back(), id);
    return id;
  }

  Command& add(Command c, int32_t line) {
    if (pending_word_ >= 0) no_word();
    merge_wait_ = c.cmd == Cmd::kNote || c.cmd == Cmd::kTie || c.cmd == Cmd::kEot || c.cmd == Cmd::kBar;
    if (merge_wait_) c.value = 0;
    song_.commands.push_back(c);
    song_.lines.add(line);
    return song_.commands.back();
  }

  void read_word(std::string_view rest, int32_t line) {
    if (!is_identifier(rest)) fail(line, "expected one label after .word, found " + quoted(rest));
    const int32_t id = label_id(rest, line);
    if (pending_word_ >= 0) {
      song_.commands[static_cast<size_t>(pending_word_)].value = id;
      pending_word_ = -1;
      return;
    }
    add(Command{Cmd::kWord}, line).value = id;
  }

  // Splits the operands at commas, each without the spaces around it, in one
  // pass over the bytes: nearly every line of a song is a ".byte" line.
  void read_byte(std::string_view rest, int32_t line) {
    std::string_view ops[kMaxOperands];
    size_t n = 0;
    const char* p = rest.data();
    const char* const end = p + rest.size();
    for (;;) {
      if (n == kMaxOperands) fail(line, "too many operands");
      while (p < end && is_space(*p)) ++p;
      const char* const start = p;
      while (p < end && *p != ',') ++p;
      const char* last = p;
      while (last > start && is_space(last[-1])) --last;
      if (last == start) fail(line, "an operand is missing");
      ops[n++] = std::string_view(start, static_cast<size_t>(last - start));
      if (p == end) break;
      ++p;
    }
    read_operands(ops, n, line);
  }

  // The operands of a ".byte" line: a command and its operands, the
  // operands of a running-status line, or data.
  void read_operands(const std::string_view* ops, size_t n, int32_t line) {
    int clocks;
    if (const DriverCommand* d = find_command(ops[0], clocks)) {
      if (d->id == Cmd::kWait && n == 1 && merge_wait(clocks)) return;
      Command c{d->id};
      c.value = clocks;
      if (d->running) {
        last_ = c;
        has_last_ = true;
      }
      operands(c, ops + 1, n - 1, line);
      return;
    }
    if (has_last_) {
      operands(last_, ops, n, line);
      return;
    }
    for (size_t i = 0; i < n; ++i) add(Command{Cmd::kData}, line).value = add_expr(ops[i]);
  }

  // The operands of one command; `c` is the command with the name, or the
  // command a running-status line repeats.
  void operands(Command c, const std::string_view* op, size_t n, int32_t line) {
    auto count = [&](size_t want) {
      if (n != want)
        fail(line, "expected " + std::to_string(want) + " operand" + (want == 1 ? "" : "s") + ", found " +
                       std::to_string(n));
    };
    const DriverCommand& d = driver_command(c.cmd);
    switch (d.operands) {
      case Operands::kNone:
        count(0);
        if (c.cmd == Cmd::kWait && (c.value > 96 || lentbl[static_cast<size_t>(c.value)] != c.value))
          fail(line, "W" + std::to_string(c.value) + " is not a wait the driver has");
        if (d.jumps) {
          add(c, line);
          pending_word_ = static_cast<int32_t>(song_.commands.size() - 1);
          return;
        }
        if (c.cmd == Cmd::kFine) {
          // The converter starts every track afresh; a later track never
          // leaves out what this one wrote.
          has_last_ = false;
          last_key_ = last_vel_ = -1;
          add(c, line);
          if (on_fine) {
            evaluate_operands(song_, evaluated);
            evaluated = song_.end();
            on_fine();
          }
          return;
        }
        break;
      case Operands::kNote:
      case Operands::kTie:
      case Operands::kKey:
        note_operands(c, d.operands, op, n, line);
        break;
      case Operands::kXcmd: {
        count(2);
        bool found = false;
        for (const XcmdParam& x : kXcmdParams) {
          if (op[0] == x.name) {
            c.extra = x.type;
            found = true;
          }
        }
        if (!found) fail(line, "unknown extended command " + quoted(op[0]));
        c.value = add_expr(op[1]);
        break;
      }
      case Operands::kMemacc: {
        count(3);
        const MemOperation* found = nullptr;
        for (const MemOperation& m : kMemOperations) {
          if (op[0] == m.name) found = &m;
        }
        if (!found) fail(line, "unknown memory operation " + quoted(op[0]));
        add(c, line);
        if (found->branch) pending_word_ = static_cast<int32_t>(song_.commands.size() - 1);
        return;
      }
      default:
        count(1);
        c.value = add_expr(op[0]);
        break;
    }
    add(c, line);
  }

  // `form` says which operands the command takes: a note's key, velocity and
  // gate time, a tie's key and velocity, or a key alone.
  void note_operands(Command& c, Operands form, const std::string_view* op, size_t n, int32_t line) {
    int key = -1, vel = -1, gate = 0;
    int stage = 0;  // key, velocity, gate time: in this order, each at most once
    for (size_t i = 0; i < n; ++i) {
      const std::string_view t = op[i];
      int v = 0;
      if (t.size() > 1 && t[0] == 'v' && small_number(t.substr(1), 3, v)) {
        if (stage >= 2 || form == Operands::kKey) fail(line, "velocity " + quoted(t) + " out of place");
        if (v > 127) fail(line, "velocity " + std::to_string(v) + " is above 127");
        vel = v;
        stage = 2;
      } else if (t.size() == 4 && t.substr(0, 3) == "gtp" && t[3] >= '1' && t[3] <= '3') {
        if (stage >= 3 || form != Operands::kNote) fail(line, "gate time " + quoted(t) + " out of place");
        gate = t[3] - '0';
        stage = 3;
      } else {
        const int k = note_key(t);
        if (k < 0) fail(line, "expected a note name, a velocity or a gate time, found " + quoted(t));
        if (stage >= 1) fail(line, "note name " + quoted(t) + " out of place");
        key = k;
        stage = 1;
      }
    }
    if (key < 0) key = last_key_;
    if (key < 0) fail(line, "the note has no key and no key was written before it");
    last_key_ = key;
    c.key = static_cast<uint8_t>(key);
    if (form != Operands::kKey) {
      if (vel < 0) vel = last_vel_;
      if (vel < 0) fail(line, "the note has no velocity and no velocity was written before it");
      last_vel_ = vel;
      c.vel = static_cast<uint8_t>(vel);
    }
    if (form == Operands::kNote) {
      if (c.value < 1 || c.value > 96 || lentbl[static_cast<size_t>(c.value)] != c.value)
        fail(line, "N" + std::to_string(c.value) + " is not a note length the driver has");
      c.extra = static_cast<uint8_t>(c.value + gate);
    }
  }

 private:
  Song& song_;
  std::unordered_map<std::string_view, int32_t> expr_ids_;  // into Song::exprs
  Command last_{Cmd::kFine};  // the command a running-status line repeats
  bool has_last_ = false;
  int last_key_ = -1;
  int last_vel_ = -1;
  int32_t pending_word_ = -1;  // a jump or call whose .word is due
  bool merge_wait_ = false;    // the last command takes a wait that follows it
  int32_t pending_channel_ = -1;
  bool ended_ = false;
  int32_t line_ = 0;
};

// Expressions: sums of products of numbers, symbols and bracketed
// expressions, in 64 bits, each step kept well inside that range.
class Evaluator {
 public:
  // `depth` symbols and `nesting` brackets are open around this text.
  Evaluator(const Song& song, int32_t line, int depth, int nesting)
      : song_(song), line_(line), depth_(depth), nesting_(nesting) {}

  int64_t run(std::string_view s) {
    s_ = s;
    p_ = 0;
    const int64_t v = sum();
    skip();
    if (p_ != s_.size()) fail(line_, "cannot read the operand " + quoted(s_));
    return v;
  }

 private:
  static constexpr int64_t kLimit = int64_t{1} << 40;

  int64_t checked(int64_t v) {
    if (v > kLimit || v < -kLimit) fail(line_, "the operand " + quoted(s_) + " is out of range");
    return v;
  }
  void skip() {
    while (p_ < s_.size() && is_space(s_[p_])) ++p_;
  }
  bool eat(char c) {
    skip();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  int64_t sum() {
    int64_t v = product();
    for (;;) {
      if (eat('+')) {
        v = checked(v + product());
      } else if (eat('-')) {
        v = checked(v - product());
      } else {
        return v;
      }
    }
  }
  int64_t product() {
    int64_t v = unary();
    for (;;) {
      if (eat('*')) {
        const int64_t r = unary();
        if (r != 0 && (v > kLimit / (r < 0 ? -r : r) || v < -kLimit / (r < 0 ? -r : r)))
          fail(line_, "the operand " + quoted(s_) + " is out of range");
        v *= r;
      } else if (eat('/')) {
        const int64_t r = unary();
        if (r == 0) fail(line_, "the operand " + quoted(s_) + " divides by zero");
        v /= r;
      } else {
        return v;
      }
    }
  }
  int64_t unary() {
    // Signs in a loop: a run of them must not deepen the stack.
    bool negative = false;
    for (;;) {
      if (eat('-')) {
        negative = !negative;
      } else if (!eat('+')) {
        break;
      }
    }
    const int64_t v = primary();
    return negative ? -v : v;
  }
  int64_t primary() {
    if (eat('(')) {
      if (++nesting_ > 64) fail(line_, "the operand " + quoted(s_) + " is nested too deeply");
      const int64_t v = sum();
      --nesting_;
      if (!eat(')')) fail(line_, "a ')' is missing in " + quoted(s_));
      return v;
    }
    skip();
    const size_t start = p_;
    if (p_ < s_.size() && is_digit(s_[p_])) {
      int base = 10;
      if (s_[p_] == '0' && p_ + 1 < s_.size() && (s_[p_ + 1] == 'x' || s_[p_ + 1] == 'X')) {
        base = 16;
        p_ += 2;
      }
      int64_t v = 0;
      size_t digits = 0;
      for (; p_ < s_.size(); ++p_, ++digits) {
        const char c = s_[p_];
        int d;
        if (is_digit(c)) d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = checked(v * base + d);
      }
      if (digits == 0 || (p_ < s_.size() && is_ident(s_[p_])))
        fail(line_, "cannot read the number in " + quoted(s_));
      return v;
    }
    while (p_ < s_.size() && is_ident(s_[p_])) ++p_;
    if (p_ == start) fail(line_, "cannot read the operand " + quoted(s_));
    return symbol(s_.substr(start, p_ - start));
  }
  int64_t symbol(std::string_view name) {
    auto it = song_.symbols.find(name);
    if (it == song_.symbols.end()) {
      // The driver's names for full volume and the centre of a range.
      if (name == "mxv") return 127;
      if (name == "c_v") return 64;
      fail(line_, "unknown symbol " + quoted(name));
    }
    if (depth_ >= 32) fail(line_, "symbol " + quoted(name) + " is defined through itself");
    return Evaluator(song_, line_, depth_ + 1, nesting_).run(it->second.expr);
  }

  const Song& song_;
  int32_t line_;
  int depth_;
  int nesting_;
  std::string_view s_;
  size_t p_ = 0;
};

int32_t in_range(int64_t v, int64_t lo, int64_t hi, int32_t line, std::string_view what) {
  if (v < lo || v > hi)
    fail(line, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  return static_cast<int32_t>(v);
}

// Ends with "*NAME_tbs/2": the operand is written as beats per minute.
bool tempo_in_bpm(std::string_view expr, std::string_view tbs_name, std::string_view& bpm) {
  std::string_view s = trim(expr);
  if (s.size() < 2 || s.substr(s.size() - 2) != "/2") return false;
  s = trim(s.substr(0, s.size() - 2));
  if (s.size() <= tbs_name.size() || s.substr(s.size() - tbs_name.size()) != tbs_name) return false;
  s = trim(s.substr(0, s.size() - tbs_name.size()));
  if (s.empty() || s.back() != '*') return false;
  bpm = s.substr(0, s.size() - 1);
  return true;
}

// The value of a command's operand, in the range the command takes. The
// values of Song::exprs met so far are in `known`. Errors carry line 0: the
// caller knows the line.
int32_t operand_value(const Song& song, const Command& c, std::string_view tbs_name,
                      std::vector<std::optional<int64_t>>& known, std::string& warning) {
  const std::string_view expr = song.exprs[static_cast<size_t>(c.value)];
  if (c.cmd == Cmd::kTempo) {
    std::string_view bpm;
    int64_t v = tempo_in_bpm(expr, tbs_name, bpm) ? evaluate(song, bpm, 0) : evaluate(song, expr, 0) * 2 / song.tbs;
    // Beyond what a MIDI file holds, a tempo plays as the nearest it can hold.
    if (v > kFastestBpm) {
      warning = "tempo " + std::to_string(v) +
                " is faster than a MIDI file can hold; written as 60000000 (a quarter note of 1 microsecond)";
      return static_cast<int32_t>(kFastestBpm);
    }
    if (v >= 1 && kFastestBpm / v > kSlowestUsec) {
      warning = "tempo " + std::to_string(v) + " is slower than a MIDI file can hold; written as about 3.58 (a "
                "quarter note of " + std::to_string(kSlowestUsec) + " microseconds, the longest it can have)";
    }
    return in_range(v, 1, kFastestBpm, 0, "tempo");
  }
  std::optional<int64_t>& value = known[static_cast<size_t>(c.value)];
  if (!value) value = evaluate(song, expr, 0);
  const int64_t v = *value;
  const DriverCommand& d = driver_command(c.cmd);
  return in_range(v, d.lo, d.hi, 0, d.what);
}

void evaluate_operands(Song& song, int32_t from) {
  const std::string tbs_name = std::string(song.name) + "_tbs";
  if (auto it = song.symbols.find(tbs_name); it != song.symbols.end()) {
    const int64_t tbs = evaluate(song, it->second.expr, it->second.line);
    if (tbs < 1 || tbs > 2)
      fail(it->second.line, tbs_name + " is " + std::to_string(tbs) +
                                "; the driver counts 24 or 48 clocks per quarter note (1 or 2)");
    song.tbs = static_cast<int32_t>(tbs);
  }
  std::vector<std::optional<int64_t>> known(song.exprs.size());
  for (size_t i = static_cast<size_t>(from - song.first); i < song.commands.size(); ++i) {
    Command& c = song.commands[i];
    if (!has_value(c.cmd)) continue;
    // The line is looked up only when the operand cannot be used as it
    // stands, and only for the first such TEMPO: the others are counted.
    std::string warning;
    try {
      c.value = operand_value(song, c, tbs_name, known, warning);
    } catch (RenderError& e) {
      e.line = song.lines.at(i);
      throw;
    }
    if (warning.empty()) continue;
    if (song.tempo_warning >= 0) {
      ++song.warnings[static_cast<size_t>(song.tempo_warning)].more;
    } else {
      song.tempo_warning = static_cast<int32_t>(song.warnings.size());
      song.warnings.push_back(Warning{song.lines.at(i), std::move(warning), "later TEMPO lines beyond what a MIDI file can hold"});
    }
  }
}

// The song header: the song's label, the track count, three more bytes, the
// voice group pointer and one pointer per track.
void find_tracks(Song& song) {
  if (song.name.empty()) fail(0, "no .global names the song's header");
  auto it = song.label_ids.find(song.name);
  if (it == song.label_ids.end() || song.labels[static_cast<size_t>(it->second)].at < 0)
    fail(0, "the song's header label " + quoted(song.name) + " is not defined");
  const Label& head = song.labels[static_cast<size_t>(it->second)];
  auto& cmds = song.commands;
  if (!song.holds(head.at) || song.command(head.at).cmd != Cmd::kData)
    fail(head.line, "the song's header does not start with its track count");
  size_t i = static_cast<size_t>(head.at - song.first);
  const int32_t count_line = song.lines.at(i);
  const int32_t count = in_range(evaluate(song, song.exprs[static_cast<size_t>(cmds[i].value)], count_line), 0, kMaxTracks,
                                 count_line, "track count");
  while (i < cmds.size() && cmds[i].cmd == Cmd::kData) ++i;
  if (i >= cmds.size() || cmds[i].cmd != Cmd::kWord)
    fail(head.line, "the song's header has no voice group pointer");
  ++i;
  for (int32_t t = 0; t < count; ++t, ++i) {
    if (i >= cmds.size() || cmds[i].cmd != Cmd::kWord)
      fail(head.line, "the song's header names " + std::to_string(t) + " of its " + std::to_string(count) + " tracks");
    const Label& l = song.labels[static_cast<size_t>(cmds[i].value)];
    if (l.at < 0) fail(song.lines.at(i), "track " + std::to_string(t + 1) + " starts at an unknown label " + quoted(l.name));
    song.tracks.push_back(Track{cmds[i].value, l.at, l.channel >= 0 ? l.channel : t % 16});
  }
}

}  // namespace

int64_t evaluate(const Song& song, std::string_view expr, int32_t line) {
  return Evaluator(song, line, 0, 0).run(expr);
}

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

void SongReader::feed(std::string_view lines) { state_->reader.read(lines); }

void SongReader::finish() {
  state_->reader.finish();
  find_tracks(*song_);
  evaluate_operands(*song_, state_->reader.evaluated);
}

void SongReader::on_fine(std::function<void()> f) { state_->reader.on_fine = std::move(f); }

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

}  // namespace peltrix::render
