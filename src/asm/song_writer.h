// The assembler writer: the running status that decides when a command name,
// a key or a velocity may be left out, the five line operations every command
// goes through, and the writers of the song frame, tracks, notes and
// controllers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/commands.h"
#include "driver/controllers.h"
#include "driver/labels.h"
#include "peltrix/settings.h"
#include "base/text_out.h"
#include "events/event.h"

namespace peltrix {

struct SongWriter {
  TextOut& out;
  const Options& opt;
  const char* lbl;
  const char* fn1;  // named by the message about an unusable tempo

  char last_cmd[8] = {};  // name of the last running-status command written with its name
  int32_t last_key = -1;
  int32_t last_vel = -1;
  int32_t key_diff = 0;
  int32_t waited = 0;
  int32_t patt_open = 0;
  int32_t bar_no = 0;
  int32_t open_block = 0;
  HiddenState state;  // memory access and extended command, as the controllers set them

  // Conversion state the writer reads.
  int32_t track_no = 1;
  uint8_t channel = 0;
  int32_t first_wait = 0;
  int32_t key_shift = 0;
  bool keep_ends = false;  // note ends kept where they fall: the text says so in a symbol

  SongWriter(TextOut& o, const Options& op, const char* label, const char* fn) : out(o), opt(op), lbl(label), fn1(fn) {}
};

// Line operations.
void put_wait(SongWriter& w, int32_t t);
void rs_reset(SongWriter& w);

// Remembers `name` (six characters) as the last running-status command.
inline void set_last_cmd(SongWriter& w, std::string_view name) {
  std::memcpy(w.last_cmd, name.data(), name.size());
  w.last_cmd[name.size()] = '\0';
}

// Running-status line with arguments: the command name is left out when it
// repeats (and compression is on). `args` writes the arguments.
template <typename Args>
void put_rs(SongWriter& w, const Event& e, std::string_view name, Args&& args) {
  w.out.str("\t.byte\t\t");
  if (name != w.last_cmd || w.opt.cmp == 0) {
    w.out.str(name).str(", ");
    set_last_cmd(w, name);
  } else {
    w.out.str("        ");
  }
  args(w.out);
  w.out.nl();
  put_wait(w, e.time);
}

// Running-status line of a command without arguments: its name is always written.
void put_rs_bare(SongWriter& w, const Event& e, std::string_view name);

// Plain command line: "\t.byte\t" and the text that `text` writes.
template <typename Text>
void put_cmd(SongWriter& w, Text&& text) {
  w.out.str("\t.byte\t");
  text(w.out);
  w.out.nl();
  w.waited = -1;
  w.key_diff = -1;
}
void put_cmd(SongWriter& w, const char* text);

// A command without operands written plainly: its name alone ("GOTO").
void put_plain(SongWriter& w, DriverCmd c);

// The name of a numbered command with its clocks ("N24   ").
void numbered_name(const DriverCommand& d, int32_t clocks, char (&name)[8]);

// A command with its one operand in the command's form, written as the
// table says (a running-status line or a plain one), then the event's wait.
void put_command(SongWriter& w, const Event& e, DriverCmd c, int32_t value);
// The operand alone, in the form `form`.
void put_operand(TextOut& t, const SongWriter& w, Operands form, int32_t value);

// Word line: a 32-bit pointer operand.
template <typename Text>
void put_word(SongWriter& w, Text&& text) {
  w.out.str("\t .word\t");
  text(w.out);
  w.out.nl();
}

// A label of the track being written: its name, and its definition line
// ("name:"), which does not reset the running status by itself.
void put_track_label(TextOut& t, const SongWriter& w, LabelKind kind, uint32_t n);
void put_label_line(SongWriter& w, LabelKind kind, uint32_t n);

// Song frame.
void put_symbols(SongWriter& w);
void put_song(SongWriter& w, int32_t track_no, int32_t blk_count);

// Tracks.
void put_track(SongWriter& w, const Event* list);
void put_block(SongWriter& w, const Event& e);
void put_note(SongWriter& w, const Event& e);
void put_eot(SongWriter& w, const Event& e);
void put_ctrl(SongWriter& w, const Event& e);
void put_xcmd(SongWriter& w, const Event& e);
void put_loop(SongWriter& w, const Event& e);
void put_memacc(SongWriter& w, const Event& e);
// Keeps the memory-access operation, address or data a controller (13, 14
// or 15) sets; false for any other controller.
bool keep_mem_setting(SongWriter& w, const Event& e);

}  // namespace peltrix
