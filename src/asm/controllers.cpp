// Control changes carry the driver's remaining commands: volume, pan, LFO and
// tuning settings, priority, labels and loops, extended voice parameters and
// memory-access commands with conditional branches. What each controller
// means is the driver's table (driver/controllers.h); here it is written.
#include "asm/song_writer.h"

namespace peltrix {

namespace {

// The MEMACC line of an operation with the operand `value`.
void put_mem_line(SongWriter& w, const MemOperation& op, int32_t value) {
  put_cmd(w, [&](TextOut& t) {
    t.str(driver_command(DriverCmd::kMemacc).name).str(", ").str(op.name).str(", 0x");
    t.hex2(static_cast<uint32_t>(w.state.mem_adr)).str(", ");
    if (op.hex_operand) {
      t.str("0x").hex2(static_cast<uint32_t>(value));
    } else {
      t.u(static_cast<uint32_t>(value));
    }
  });
}

// A conditional branch: its MEMACC line and the word naming the label of
// number mem_dat, a controller 17 label or a block label.
void put_branch(SongWriter& w, const MemOperation& op, int32_t value, LabelKind target) {
  put_mem_line(w, op, value);
  put_word(w, [&](TextOut& t) { put_track_label(t, w, target, static_cast<uint32_t>(w.state.mem_dat)); });
}

}  // namespace

void put_xcmd(SongWriter& w, const Event& e) {
  if (const XcmdParam* p = xcmd_param(w.state.xcmd_type)) {
    put_rs(w, e, driver_command(DriverCmd::kXcmd).name,
           [&](TextOut& t) { t.str(p->name).str(" , ").u(static_cast<uint32_t>(e.value)); });
  } else {
    put_wait(w, e.time);
  }
}

void put_loop(SongWriter& w, const Event& e) {
  if (w.state.xcmd_type == kLoopStart) {
    put_label_line(w, LabelKind::kLoop, 0);
    put_wait(w, e.time);
    rs_reset(w);
  } else if (w.state.xcmd_type == kLoopJump) {
    put_plain(w, DriverCmd::kGoto);
    put_word(w, [&w](TextOut& t) { put_track_label(t, w, LabelKind::kLoop, 0); });
    put_wait(w, e.time);
  } else {
    put_wait(w, e.time);
  }
}

void put_memacc(SongWriter& w, const Event& e) {
  const MemAccess m = mem_access(w.state.mem_op);
  if (m.op && m.target == LabelKind::kTrack) {
    put_mem_line(w, *m.op, e.value);
  } else if (m.op) {
    put_branch(w, *m.op, e.value, m.target);
  }
  put_wait(w, e.time);
}

bool keep_mem_setting(SongWriter& w, const Event& e) {
  const CtrlRole role = controller_role(e.param);
  if (role == CtrlRole::kXcmdType) return false;  // it writes the loop too
  int32_t* piece = w.state.piece(role);
  if (piece) *piece = e.value;
  return piece != nullptr;
}

void put_ctrl(SongWriter& w, const Event& e) {
  if (keep_mem_setting(w, e)) {
    put_wait(w, e.time);
    return;
  }
  const ControllerMeaning m = controller_meaning(e.param);
  switch (m.role) {
    case CtrlRole::kMemAccess: put_memacc(w, e); break;
    case CtrlRole::kLabel:
      put_label_line(w, LabelKind::kLabel, static_cast<uint32_t>(e.value));
      put_wait(w, e.time);
      rs_reset(w);
      break;
    case CtrlRole::kXcmd: put_xcmd(w, e); break;
    case CtrlRole::kXcmdType: w.state.xcmd_type = e.value; put_loop(w, e); break;
    case CtrlRole::kCommand: put_command(w, e, m.command, e.value); break;
    default: put_wait(w, e.time); break;
  }
}

}  // namespace peltrix
