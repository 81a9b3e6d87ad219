// Evaluating operands as the assembler does: the operands of commands and
// the symbols of the .equ block in 64-bit integers that wrap, `/` cutting
// towards zero; a `.byte` stores the low 8 bits of its value, and the driver
// plays that byte.
#include "text/expressions.h"

#include <optional>

#include "driver/commands.h"
#include "driver/controllers.h"
#include "driver/labels.h"
#include "text/lexing.h"
#include "midi/midi_writer.h"

namespace peltrix::render {
namespace {

// Expressions: sums of products of numbers, symbols and bracketed
// expressions, in 64-bit two's complement that wraps, as the assembler
// computes them.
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
  static int64_t wrap(uint64_t v) { return static_cast<int64_t>(v); }
  static int64_t add(int64_t a, int64_t b) { return wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
  static int64_t sub(int64_t a, int64_t b) { return wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
  static int64_t mul(int64_t a, int64_t b) { return wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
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
  // Operands joined by the operators of `ops`, applied from the left.
  template <typename Next, typename Apply>
  int64_t chain(std::string_view ops, Next next, Apply apply) {
    int64_t v = next();
    for (;;) {
      skip();
      if (p_ >= s_.size() || ops.find(s_[p_]) == std::string_view::npos) return v;
      const char op = s_[p_++];
      v = apply(op, v, next());
    }
  }
  int64_t sum() {
    return chain("+-", [this] { return product(); },
                 [](char op, int64_t a, int64_t b) { return op == '+' ? add(a, b) : sub(a, b); });
  }
  int64_t product() {
    return chain("*/", [this] { return unary(); }, [this](char op, int64_t a, int64_t b) {
      if (op == '*') return mul(a, b);
      if (b == 0) fail(line_, "the operand " + quoted(s_) + " divides by zero");
      return b == -1 ? sub(0, a) : a / b;
    });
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
    return negative ? sub(0, v) : v;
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
      uint64_t v = 0;
      size_t digits = 0;
      for (; p_ < s_.size(); ++p_, ++digits) {
        const char c = s_[p_];
        int d;
        if (is_digit(c)) d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
          fail(line_, "the number in " + quoted(s_) + " is longer than 64 bits");
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      }
      if (digits == 0 || (p_ < s_.size() && is_ident(s_[p_])))
        fail(line_, "cannot read the number in " + quoted(s_));
      return wrap(v);
    }
    while (p_ < s_.size() && is_ident(s_[p_])) ++p_;
    if (p_ == start) fail(line_, "cannot read the operand " + quoted(s_));
    return symbol(s_.substr(start, p_ - start));
  }
  int64_t symbol(std::string_view name) {
    auto it = song_.symbols.find(name);
    if (it == song_.symbols.end()) {
      // The macro file's names for full volume and the centre of a range.
      if (name == kFullVolumeName) return kFullVolume;
      if (name == kCentreName) return kCentre;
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

// What the driver plays of the byte the assembler stores for the operand of
// `c`, whose value is `v`. Warnings go to the song; `line` gives the line of
// the command, looked up, and the words made, only for the first of a kind.
template <typename Line>
int32_t played_value(Song& song, const Command& c, std::string_view expr, int64_t v, Line line) {
  const uint8_t b = stored_byte(v);
  const DriverCommand& d = driver_command(c.cmd);
  auto tell = [&](const char* kind, auto words) {
    if (!song.count_warning(kind)) song.warnings.push_back(Warning{line(), words(), kind});
  };
  // The assembler stores -128 to 255 as they are, and warns of the rest.
  if (v < -128 || v > 255) {
    tell("later operands cut to their low byte", [&] {
      return "the operand " + quoted(expr) + " is " + std::to_string(v) +
             ", more than a byte holds: the assembler stores its low byte, " + std::to_string(b);
    });
  }
  switch (d.operands) {
    case Operands::kTempo:
      if (b == 0) {
        tell("later TEMPO lines that store 0", [] {
          return "TEMPO stores 0: the driver's clock stands still from here; played as the slowest tempo a MIDI "
                 "file holds (a quarter note of " + std::to_string(kSlowestUsec) + " microseconds)";
        });
      }
      if (b != 0 && played_bpm(b, song.tbs) > 0 && kFastestBpm / played_bpm(b, song.tbs) > kSlowestUsec) {
        tell("later TEMPO lines slower than a MIDI file holds", [&] {
          return "TEMPO plays " + std::to_string(played_bpm(b, song.tbs)) +
                 " beats per minute, slower than a MIDI file can hold: played as the slowest it holds, about 3.58 "
                 "(a quarter note of " + std::to_string(kSlowestUsec) + " microseconds)";
        });
      }
      return played_bpm(b, song.tbs);
    case Operands::kKeyShift:
      return static_cast<int8_t>(b);
    default:
      if (b > kMidiDataMax) {
        tell("later values above 127", [&] {
          return std::string(mnemonic(d)) + " plays " + std::to_string(b) +
                 ", more than a MIDI message holds: written as " + std::to_string(kMidiDataMax);
        });
        return kMidiDataMax;
      }
      return b;
  }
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
    const std::string_view expr = song.exprs[static_cast<size_t>(c.value)];
    std::optional<int64_t>& value = known[static_cast<size_t>(c.value)];
    try {
      if (!value) value = evaluate(song, expr, 0);
    } catch (Error& e) {
      e.line = song.lines.at(i);
      throw;
    }
    c.value = played_value(song, c, expr, *value, [&song, i] { return song.lines.at(i); });
  }
}

int64_t evaluate(const Song& song, std::string_view expr, int32_t line) {
  return Evaluator(song, line, 0, 0).run(expr);
}


}  // namespace peltrix::render
