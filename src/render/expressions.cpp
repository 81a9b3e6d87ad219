// Evaluating operands: the operands of commands and the symbols of the .equ block,
// evaluated once the symbols they name are known, each command's operand
// then checked against the range the driver's table gives it.
#include "render/expressions.h"

#include <optional>

#include "driver/commands.h"
#include "driver/labels.h"
#include "render/lexing.h"
#include "render/midi_file.h"

namespace peltrix::render {
namespace {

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

}  // namespace

int32_t in_range(int64_t v, int64_t lo, int64_t hi, int32_t line, std::string_view what) {
  if (v < lo || v > hi)
    fail(line, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  return static_cast<int32_t>(v);
}

namespace {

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

}  // namespace

void evaluate_operands(Song& song, int32_t from) {
  const std::string tbs_name = std::string(song.name) + std::string(kClockSymbol);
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

int64_t evaluate(const Song& song, std::string_view expr, int32_t line) {
  return Evaluator(song, line, 0, 0).run(expr);
}


}  // namespace peltrix::render
