// Notes and ends of ties. With the running status the writer leaves out what
// repeats: the command name, the velocity, or key and velocity together.
#include "asm/song_writer.h"
#include "driver/lengths.h"
#include "driver/note_names.h"

namespace peltrix {

void put_note(SongWriter& w, const Event& e) {
  const int32_t key = (e.kind - EV_NOTE) - w.key_shift;
  const int32_t vel = e.param;  // already the driver's step: scaling snapped it
  std::string_view cmd = driver_command(DriverCmd::kTie).name;
  char length[8];
  int32_t gate = 0;  // gate-time remainder of an exact length
  if (e.value != -1) {
    const int32_t code = lentbl[e.value];
    numbered_name(driver_command(DriverCmd::kNote), code, length);
    cmd = length;
    if (w.opt.exg == 1 && e.value != code) gate = e.value - code;
  }
  const int32_t dk = w.opt.cmp == 1 ? w.last_key - key : -1;
  const int32_t dv = w.opt.cmp == 1 ? w.last_vel - vel : -1;
  // A note right after another (a chord) always carries its command name.
  if (w.waited == 0) {
    w.last_cmd[0] = '\0';
  } else {
    w.waited = 0;
  }
  if (dk == 0 && dv == 0 && gate == 0) {
    put_rs_bare(w, e, cmd);
  } else {
    w.last_key = key;
    const bool with_vel = dv != 0 || gate != 0;
    if (with_vel) w.last_vel = vel;
    put_rs(w, e, cmd, [&](TextOut& t) {
      key_name(t, key);
      if (with_vel) t.str(", ").str(kVelocityMark).u(static_cast<uint32_t>(vel), 3);
      if (gate != 0) t.str(", ").str(kGateMark).u(static_cast<uint32_t>(gate));
    });
  }
  w.key_diff = dk;
}

void put_eot(SongWriter& w, const Event& e) {
  const int32_t key = e.param - w.key_shift;
  const int32_t d = w.last_key - key;
  if (d == 0 || w.key_diff == 0) w.last_cmd[0] = '\0';
  if (d == 0 && w.opt.cmp == 1) {
    put_rs_bare(w, e, driver_command(DriverCmd::kEot).name);
    w.key_diff = 0;
  } else {
    w.last_key = key;
    put_rs(w, e, driver_command(DriverCmd::kEot).name, [key](TextOut& t) { key_name(t, key); });
    w.key_diff = d;
  }
}

}  // namespace peltrix
