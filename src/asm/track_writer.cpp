// One output track: header comment, label, initial volume, then every event
// followed by its wait, bar comments before bar lines, block labels and jumps,
// pattern definitions and calls, and the closing FINE.
#include "base/messages.h"
#include "asm/song_writer.h"
#include "driver/tempo.h"

namespace peltrix {

namespace {

void put_goto_block(SongWriter& w) {
  put_plain(w, DriverCmd::kGoto);
  put_word(w, [&w](TextOut& o) { put_track_label(o, w, LabelKind::kBlock, static_cast<uint32_t>(w.open_block)); });
}

// Whether the events ahead of the first note set the volume themselves.
bool sets_volume_first(const Event* list) {
  for (const Event* e = list; !is_note(*e); ++e) {
    if (is_end(*e)) return false;  // only reached by a list without notes
    if (e->kind == EV_CTRL && e->param == cc::kVolume) return true;
  }
  return false;
}

}  // namespace

void put_block(SongWriter& w, const Event& e) {
  put_label_line(w, LabelKind::kBlock, e.param + 1u);
  put_wait(w, e.time);
  rs_reset(w);
}

void put_track(SongWriter& w, const Event* list) {
  TextOut& o = w.out;
  o.str("\n@**************** Track ").u(static_cast<uint32_t>(w.track_no)).str(" (").str(kChannelHeading);
  o.u(w.channel + 1u).str(") ****************@\n\n");
  put_label_line(w, LabelKind::kTrack, 0);
  put_wait(w, w.first_wait);
  w.key_shift = 0;
  w.bar_no = 0;
  w.open_block = 0;
  w.state = HiddenState{};
  rs_reset(w);
  if (!sets_volume_first(list)) {
    // A plain line: the VOL name does not become the running command.
    put_cmd(w, [&w](TextOut& t) {
      t.chr('\t').str(driver_command(DriverCmd::kVol).name).str(", ");
      put_operand(t, w, Operands::kVolume, 127);
    });
  }
  for (const Event* p = list; !is_end(*p); ++p) {
    const Event& e = *p;
    if (is_note(e)) {
      put_note(w, e);
      continue;
    }
    if (is_boundary(e)) {
      if (w.patt_open) put_plain(w, DriverCmd::kPend);
      w.patt_open = 0;
    }
    if (is_bar_like(e)) {
      o.str("@ ").u(static_cast<uint32_t>(w.bar_no), 3).str("   ----------------------------------------\n");
      ++w.bar_no;
    }
    switch (e.kind) {
      case EV_EOT:
        put_eot(w, e);
        break;
      case EV_MARK_LABEL:
        put_block(w, e);
        break;
      case EV_MARK_END:
        put_goto_block(w);
        put_block(w, e);
        break;
      case EV_MARK_REPEAT:
        put_goto_block(w);
        put_block(w, e);
        w.open_block = e.param + 1;
        break;
      case EV_MARK_START:
        put_block(w, e);
        w.open_block = e.param + 1;
        break;
      case EV_BAR:
        if (static_cast<uint32_t>(e.value) & 0x80000000u) {
          put_label_line(w, LabelKind::kPattern, static_cast<uint32_t>(e.value) & 0x7FFFFFFFu);
          rs_reset(w);
          w.patt_open = 1;
        }
        put_wait(w, e.time);
        break;
      case EV_PATT: {
        put_plain(w, DriverCmd::kPatt);
        put_word(w, [&w, &e](TextOut& t) { put_track_label(t, w, LabelKind::kPattern, static_cast<uint32_t>(e.value)); });
        // The call plays the body: its events are not written, but the key
        // shift and the memory-access operation, address and data they set
        // still hold for what follows, as they would had the bar been
        // written out.
        while (!is_boundary(p[1])) {
          ++p;
          if (p->kind == EV_KEYSH) w.key_shift = static_cast<int8_t>(p->param);
          if (p->kind == EV_CTRL) keep_mem_setting(w, *p);
        }
        rs_reset(w);
        break;
      }
      case EV_TEMPO:
        // A tempo of 0 has no beats per minute.
        if (e.value == 0) fatal(Msg::kInvalid, w.fn1, "a tempo event of the first track says 0 microseconds per quarter note");
        put_command(w, e, DriverCmd::kTempo, static_cast<int32_t>(bpm_of(e.value)));
        break;
      case EV_VOICE:
        put_command(w, e, DriverCmd::kVoice, e.param);
        break;
      case EV_CTRL:
        put_ctrl(w, e);
        break;
      case EV_BEND:
        put_command(w, e, DriverCmd::kBend, e.value);
        break;
      case EV_KEYSH:
        w.key_shift = static_cast<int8_t>(e.param);
        put_command(w, e, DriverCmd::kKeysh, w.key_shift);
        break;
      default:
        put_wait(w, e.time);
        break;
    }
  }
  put_plain(w, DriverCmd::kFine);
}

}  // namespace peltrix
