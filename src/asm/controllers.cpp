// Control changes carry the driver's remaining commands: volume, pan, LFO and
// tuning settings, priority, labels and loops, extended voice parameters and
// memory-access commands with conditional branches. Which controller stands
// for which plain command is in the driver's table; the controllers that
// set the writer's state or write labels and branches are handled here.
#include "asm/song_writer.h"

namespace peltrix {

namespace {

// The MEMACC line of an operation with the operand `value`.
void put_mem_line(SongWriter& w, const MemOperation& op, int32_t value) {
  put_cmd(w, [&](TextOut& t) {
    t.str(driver_command(DriverCmd::kMemacc).name).str(", ").str(op.name).str(", 0x");
    t.hex2(static_cast<uint32_t>(w.mem_adr)).str(", ");
    if (op.hex_operand) {
      t.str("0x").hex2(static_cast<uint32_t>(value));
    } else {
      t.u(static_cast<uint32_t>(value));
    }
  });
}

// A conditional branch: its MEMACC line and the word naming the label of
// number mem_dat, a controller 17 label ('L') or a block label ('B').
void put_branch(SongWriter& w, const MemOperation& op, int32_t value, char letter) {
  put_mem_line(w, op, value);
  put_word(w, [&](TextOut& t) {
    t.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).chr('_').chr(letter);
    t.u(static_cast<uint32_t>(w.mem_dat));
  });
}

}  // namespace

void put_xcmd(SongWriter& w, const Event& e) {
  if (const XcmdParam* p = xcmd_param(w.xcmd_type)) {
    put_rs(w, e, driver_command(DriverCmd::kXcmd).name,
           [&](TextOut& t) { t.str(p->name).str(" , ").u(static_cast<uint32_t>(e.value)); });
  } else {
    put_wait(w, e.time);
  }
}

void put_loop(SongWriter& w, const Event& e) {
  if (w.xcmd_type == 100) {
    w.out.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).str("_LOOP:\n");
    put_wait(w, e.time);
    rs_reset(w);
  } else if (w.xcmd_type == 101) {
    put_plain(w, DriverCmd::kGoto);
    put_word(w, [&w](TextOut& t) { t.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).str("_LOOP"); });
    put_wait(w, e.time);
  } else {
    put_wait(w, e.time);
  }
}

void put_memacc(SongWriter& w, const Event& e) {
  constexpr int32_t kOps = static_cast<int32_t>(sizeof kMemOperations / sizeof kMemOperations[0]);
  constexpr int32_t kFirstBranch = 6;
  const int32_t op = w.mem_op;
  if (op >= 0 && op < kOps) {
    const MemOperation& m = kMemOperations[op];
    if (m.branch) {
      put_branch(w, m, e.value, 'L');
    } else {
      put_mem_line(w, m, e.value);
    }
  } else if (op >= kMemBlockBranches && op < kMemBlockBranches + kOps - kFirstBranch) {
    put_branch(w, kMemOperations[op - kMemBlockBranches + kFirstBranch], e.value, 'B');
  }
  put_wait(w, e.time);
}

bool keep_mem_setting(SongWriter& w, const Event& e) {
  switch (ctrl_number(e)) {
    case 13: w.mem_op = e.value; return true;
    case 14: w.mem_adr = e.value; return true;
    case 15: w.mem_dat = e.value; return true;
    default: return false;
  }
}

void put_ctrl(SongWriter& w, const Event& e) {
  if (keep_mem_setting(w, e)) {
    put_wait(w, e.time);
    return;
  }
  const int num = ctrl_number(e);
  switch (num) {
    case 12:
    case 16: put_memacc(w, e); break;
    case 17:
      w.out.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).str("_L").u(static_cast<uint32_t>(e.value)).str(":\n");
      put_wait(w, e.time);
      rs_reset(w);
      break;
    case 29:
    case 31: put_xcmd(w, e); break;
    case 30: w.xcmd_type = e.value; put_loop(w, e); break;
    case 39: put_command(w, e, DriverCmd::kPrio, e.value); break;  // a second controller for the priority
    default:
      if (const DriverCommand* d = command_of_controller(num)) {
        put_command(w, e, d->id, e.value);
      } else {
        put_wait(w, e.time);
      }
      break;
  }
}

}  // namespace peltrix
