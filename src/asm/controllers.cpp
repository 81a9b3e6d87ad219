// Control changes carry the driver's remaining commands: volume, pan, LFO and
// tuning settings, priority, labels and loops, extended voice parameters and
// memory-access commands with conditional branches.
#include "asm/song_writer.h"

namespace peltrix {

namespace {

void put_plain(SongWriter& w, const Event& e, const char* text, int32_t value) {
  put_cmd(w, [&](TextOut& t) { t.str(text).u(static_cast<uint32_t>(value)); });
  put_wait(w, e.time);
}

void put_rs_u(SongWriter& w, const Event& e, const char* name) {
  put_rs(w, e, name, [&e](TextOut& t) { t.u(static_cast<uint32_t>(e.value)); });
}

void put_rs_cv(SongWriter& w, const Event& e, const char* name) {
  put_rs(w, e, name, [&e](TextOut& t) { t.str("c_v").sd(e.value - 64); });
}

void put_branch(SongWriter& w, const char* cond, bool hex_operand, int32_t value, char letter) {
  put_cmd(w, [&](TextOut& t) {
    t.str("MEMACC, mem_").str(cond).str(", 0x").hex2(static_cast<uint32_t>(w.mem_adr)).str(", ");
    if (hex_operand) {
      t.str("0x").hex2(static_cast<uint32_t>(value));
    } else {
      t.u(static_cast<uint32_t>(value));
    }
  });
  put_word(w, [&](TextOut& t) {
    t.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).chr('_').chr(letter);
    t.u(static_cast<uint32_t>(w.mem_dat));
  });
}

}  // namespace

void put_xcmd(SongWriter& w, const Event& e) {
  static const char* const kTypes[] = {nullptr,  "xWAVE , ", "xTYPE , ", nullptr,  "xATTA , ", "xDECA , ",
                                       "xSUST , ", "xRELE , ", "xIECV , ", "xIECL , ", "xLENG , ", "xSWEE , "};
  const int32_t type = w.xcmd_type;
  if (type >= 0 && type <= 11 && kTypes[type]) {
    const char* text = kTypes[type];
    put_rs(w, e, "XCMD  ", [&](TextOut& t) { t.str(text).u(static_cast<uint32_t>(e.value)); });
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
    put_cmd(w, "GOTO");
    put_word(w, [&w](TextOut& t) { t.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).str("_LOOP"); });
    put_wait(w, e.time);
  } else {
    put_wait(w, e.time);
  }
}

void put_memacc(SongWriter& w, const Event& e) {
  static const char* const kPlain[] = {"MEMACC, mem_set, 0x",     "MEMACC, mem_add, 0x",
                                       "MEMACC, mem_sub, 0x",     "MEMACC, mem_mem_set, 0x",
                                       "MEMACC, mem_mem_add, 0x", "MEMACC, mem_mem_sub, 0x"};
  static const char* const kCond[] = {"beq", "bne", "bhi", "bhs", "bls", "blo"};
  static const char* const kMemCond[] = {"mem_beq", "mem_bne", "mem_bhi", "mem_bhs", "mem_bls", "mem_blo"};
  const int32_t op = w.mem_op;
  if (op >= 0 && op <= 5) {
    put_cmd(w, [&](TextOut& t) {
      t.str(kPlain[op]).hex2(static_cast<uint32_t>(w.mem_adr)).str(", ");
      // The memory-to-memory operations take a second address.
      if (op >= 3) {
        t.str("0x").hex2(static_cast<uint32_t>(e.value));
      } else {
        t.u(static_cast<uint32_t>(e.value));
      }
    });
  } else if (op >= 6 && op <= 11) {
    put_branch(w, kCond[op - 6], false, e.value, 'L');
  } else if (op >= 12 && op <= 17) {
    put_branch(w, kMemCond[op - 12], true, e.value, 'L');
  } else if (op >= 70 && op <= 75) {
    put_branch(w, kCond[op - 70], false, e.value, 'B');
  } else if (op >= 76 && op <= 81) {
    put_branch(w, kMemCond[op - 76], true, e.value, 'B');
  }
  put_wait(w, e.time);
}

void put_ctrl(SongWriter& w, const Event& e) {
  switch (ctrl_number(e)) {
    case 1: put_rs_u(w, e, "MOD   "); break;
    case 7:
      put_rs(w, e, "VOL   ", [&](TextOut& t) { t.u(static_cast<uint32_t>(e.value)).chr('*').str(w.lbl).str("_mvl/mxv"); });
      break;
    case 10: put_rs_cv(w, e, "PAN   "); break;
    case 12:
    case 16: put_memacc(w, e); break;
    case 13: w.mem_op = e.value; put_wait(w, e.time); break;
    case 14: w.mem_adr = e.value; put_wait(w, e.time); break;
    case 15: w.mem_dat = e.value; put_wait(w, e.time); break;
    case 17:
      w.out.str(w.lbl).chr('_').u(static_cast<uint32_t>(w.track_no)).str("_L").u(static_cast<uint32_t>(e.value)).str(":\n");
      put_wait(w, e.time);
      rs_reset(w);
      break;
    case 20: put_rs_u(w, e, "BENDR "); break;
    case 21: put_rs_u(w, e, "LFOS  "); break;
    case 22: put_rs_u(w, e, "MODT  "); break;
    case 24: put_rs_cv(w, e, "TUNE  "); break;
    case 26: put_rs_u(w, e, "LFODL "); break;
    case 29:
    case 31: put_xcmd(w, e); break;
    case 30: w.xcmd_type = e.value; put_loop(w, e); break;
    case 33:
    case 39: put_plain(w, e, "PRIO  , ", e.value); break;
    default: put_wait(w, e.time); break;
  }
}

}  // namespace peltrix
