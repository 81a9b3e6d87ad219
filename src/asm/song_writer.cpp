// The line operations and the running status they keep.
#include "asm/song_writer.h"

#include "driver/operands.h"

namespace peltrix {

// A zero wait writes nothing and keeps the running status; a real one sets waited to -1, so the
// next note keeps a repeated command name instead of being taken for a chord note.
void put_wait(SongWriter& w, int32_t t) {
  if (t == 0) return;
  w.out.str("\t.byte\t").str(mnemonic(driver_command(DriverCmd::kWait))).u(static_cast<uint32_t>(t), 2).nl();
  w.waited = -1;
  w.key_diff = -1;
}

// -1 matches no key or velocity, so the next note writes both, and the emptied last_cmd makes the
// next running-status line write its name.
void rs_reset(SongWriter& w) {
  w.last_vel = -1;
  w.last_key = -1;
  w.key_diff = 0;
  w.waited = 0;
  w.patt_open = 0;
  w.last_cmd[0] = '\0';
}

void put_rs_bare(SongWriter& w, const Event& e, std::string_view name) {
  w.out.str("\t.byte\t\t").str(name).nl();
  set_last_cmd(w, name);
  put_wait(w, e.time);
}

void put_cmd(SongWriter& w, const char* text) {
  put_cmd(w, [text](TextOut& o) { o.str(text); });
}

void put_plain(SongWriter& w, DriverCmd c) {
  put_cmd(w, [c](TextOut& o) { o.str(mnemonic(driver_command(c))); });
}

// Digits overwrite the name's second and third characters, so clocks must lie in 0 to 99: 24 gives
// the name with 24 there.
void numbered_name(const DriverCommand& d, int32_t clocks, char (&name)[8]) {
  d.name.copy(name, d.name.size());
  name[d.name.size()] = '\0';
  name[1] = static_cast<char>('0' + clocks / 10);
  name[2] = static_cast<char>('0' + clocks % 10);
}

void put_track_label(TextOut& t, const SongWriter& w, LabelKind kind, uint32_t n) {
  put_label(t, w.lbl, static_cast<uint32_t>(w.track_no), kind, n);
}

void put_label_line(SongWriter& w, LabelKind kind, uint32_t n) {
  put_track_label(w.out, w, kind, n);
  w.out.str(":\n");
}

void put_operand(TextOut& t, const SongWriter& w, Operands form, int32_t value) {
  write_operand(t, form, value, w.lbl);
}

void put_command(SongWriter& w, const Event& e, DriverCmd c, int32_t value) {
  const DriverCommand& d = driver_command(c);
  auto operand = [&](TextOut& t) { put_operand(t, w, d.operands, value); };
  // put_rs writes the event's wait itself; the plain line below needs its own put_wait.
  if (d.running) {
    put_rs(w, e, d.name, operand);
    return;
  }
  put_cmd(w, [&](TextOut& t) {
    t.str(d.name).str(", ");
    operand(t);
  });
  put_wait(w, e.time);
}

}  // namespace peltrix
