// The line operations and the running status they keep.
#include "asm/song_writer.h"

namespace peltrix {

void put_wait(SongWriter& w, int32_t t) {
  if (t == 0) return;
  w.out.str("\t.byte\tW").u(static_cast<uint32_t>(t), 2).nl();
  w.waited = -1;
  w.key_diff = -1;
}

void rs_reset(SongWriter& w) {
  w.last_vel = -1;
  w.last_key = -1;
  w.key_diff = 0;
  w.waited = 0;
  w.patt_open = 0;
  w.last_cmd[0] = '\0';
}

void put_rs_bare(SongWriter& w, const Event& e, const char* name) {
  w.out.str("\t.byte\t\t").str(name).nl();
  std::strcpy(w.last_cmd, name);
  put_wait(w, e.time);
}

void put_cmd(SongWriter& w, const char* text) {
  put_cmd(w, [text](TextOut& o) { o.str(text); });
}

void key_name(TextOut& out, int key) {
  // Pitch class, then the octave; octaves below zero carry an "M" and no space.
  static const char* const kClass[12] = {"Cn", "Cs", "Dn", "Ds", "En", "Fn", "Fs", "Gn", "Gs", "An", "As", "Bn"};
  out.str(kClass[key % 12]);
  if (key >= 24) {
    out.u(static_cast<uint32_t>(key / 12 - 2)).chr(' ');
  } else {
    out.chr('M').u(static_cast<uint32_t>(2 - key / 12));
  }
}

}  // namespace peltrix
