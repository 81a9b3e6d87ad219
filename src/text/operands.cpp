// The operands of a ".byte" line: a command with its operands, the operands
// of a running-status line (the command named last repeats), note operands
// that leave out what repeats (key, velocity), or data. What each command
// takes is the driver's table's to say.
#include "driver/commands.h"
#include "driver/lengths.h"
#include "driver/note_names.h"
#include "text/lexing.h"
#include "text/reader.h"

namespace peltrix::render {

void Reader::read_byte(std::string_view rest, int32_t line) {
  std::string_view ops[kMaxOperands];
  size_t n = 0;
  if (const char* wrong = split_operands(rest, ops, n)) fail(line, wrong);
  read_operands(ops, n, line);
}

// The operands of a ".byte" line: a command and its operands, the
// operands of a running-status line, or data.
void Reader::read_operands(const std::string_view* ops, size_t n, int32_t line) {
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
void Reader::operands(Command c, const std::string_view* op, size_t n, int32_t line) {
  auto count = [&](size_t want) {
    if (n != want)
      fail(line, "expected " + std::to_string(want) + " operand" + (want == 1 ? "" : "s") + ", found " +
                     std::to_string(n));
  };
  const DriverCommand& d = driver_command(c.cmd);
  switch (d.operands) {
    case Operands::kNone:
      count(0);
      if (c.cmd == Cmd::kWait && !is_command_length(c.value))
        fail(line, "W" + std::to_string(c.value) + " is not a wait the driver has");
      if (d.jumps) {
        add(c, line);
        pending_word_ = static_cast<int32_t>(song_.commands.size() - 1);
        return;
      }
      if (c.cmd == Cmd::kFine) {
        end_track(c, line);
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
      const XcmdParam* x = xcmd_param_named(op[0]);
      if (!x) fail(line, "unknown extended command " + quoted(op[0]));
      c.extra = x->type;
      c.value = add_expr(op[1]);
      break;
    }
    case Operands::kMemacc: {
      count(3);
      const MemOperation* found = mem_operation_named(op[0]);
      if (!found) fail(line, "unknown memory operation " + quoted(op[0]));
      c.key = static_cast<uint8_t>(found - kMemOperations);
      add(c, line);
      if (song_.as_written) {
        song_.written.back().expr[0] = add_expr(op[1]);
        song_.written.back().expr[1] = add_expr(op[2]);
      }
      if (found->branch) pending_word_ = static_cast<int32_t>(song_.commands.size() - 1);
      return;
    }
    default:
      count(1);
      c.value = add_expr(op[0]);
      break;
  }
  add(c, line);
  // The operand's text, which evaluating replaces by what the driver plays.
  if (song_.as_written && d.operands != Operands::kNone && d.operands != Operands::kNote &&
      d.operands != Operands::kTie && d.operands != Operands::kKey)
    song_.written.back().expr[0] = c.value;
}

// `form` says which operands the command takes: a note's key, velocity and
// gate time, a tie's key and velocity, or a key alone.
void Reader::note_operands(Command& c, Operands form, const std::string_view* op, size_t n, int32_t line) {
  int key = -1, vel = -1, gate = 0;
  int stage = 0;  // key, velocity, gate time: in this order, each at most once
  for (size_t i = 0; i < n; ++i) {
    const std::string_view t = op[i];
    int v = 0;
    if (t.size() > kVelocityMark.size() && t.substr(0, kVelocityMark.size()) == kVelocityMark &&
        small_number(t.substr(kVelocityMark.size()), 3, v)) {
      if (stage >= 2 || form == Operands::kKey) fail(line, "velocity " + quoted(t) + " out of place");
      if (v > 127) fail(line, "velocity " + std::to_string(v) + " is above 127");
      vel = v;
      stage = 2;
    } else if (t.size() == kGateMark.size() + 1 && t.substr(0, kGateMark.size()) == kGateMark && t.back() >= '1' &&
               t.back() <= '3') {
      if (stage >= 3 || form != Operands::kNote) fail(line, "gate time " + quoted(t) + " out of place");
      gate = t.back() - '0';
      stage = 3;
    } else {
      const int k = key_of_name(t);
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
    if (c.value < 1 || !is_command_length(c.value))
      fail(line, "N" + std::to_string(c.value) + " is not a note length the driver has");
    c.extra = static_cast<uint8_t>(c.value + gate);
  }
}

}  // namespace peltrix::render
