// The assembler writer on exact lines: running status and key names, note and
// end-of-tie commands, controller commands, the song frame and whole tracks.
// Each case writes through a TextOut into memory and reads the bytes back;
// every "\n" must have arrived as CR LF.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asm/song_writer.h"
#include "base/text_out.h"
#include "base/messages.h"
#include "base/options.h"
#include "events/event.h"
#include "support/expected_text.h"

namespace peltrix {
namespace {

// Only the sign bit of the 32-bit value. OR-ed into a bar number, it marks that bar as called
// later: the expected text gives it a song_1_NNN label and closes it with PEND, and patt(NNN) then
// writes PATT to it.
constexpr int32_t kTop = static_cast<int32_t>(0x80000000u);  // a bar that later bars call

// A writer into memory, labelled "song", with the running status reset.
struct Writer {
  // Members are built in declaration order, so opt, sink and out exist before the constructor
  // hands out and opt to w; moving w above them would build it from objects not yet made.
  Options opt;
  StringSink sink;
  TextOut out;
  SongWriter w;

  // rs_reset brings the running status to its start: a later test expects last_key and last_vel at
  // -1, key_diff, waited and patt_open at 0 and last_cmd empty.
  explicit Writer(Options o = {}) : opt(o), out(&sink), w(out, opt, "song", "song.mid") { rs_reset(w); }

  // What was written since the last call, with CR LF shown as "\n"; a bare
  // LF or CR shows as "<LF>" / "<CR>" so that it fails any comparison.
  std::string take() {
    // Flushes first so that any text TextOut still holds reaches sink.text before it is read.
    out.flush();
    const std::string raw = std::move(sink.text);
    // A moved-from string is valid but of unspecified content, so the clear makes the next take
    // start from empty.
    sink.text.clear();
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A CR directly followed by LF counts as one line end and consumes both bytes, so "W03\r\n"
      // reads as "W03\n", while a lone "\n" or "\r" becomes its visible marker.
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
        text += '\n';
        ++i;
      } else if (raw[i] == '\n') {
        text += "<LF>";
      } else if (raw[i] == '\r') {
        text += "<CR>";
      } else {
        text += raw[i];
      }
    }
    return text;
  }
};

// Fields go in as time, kind, param, value, with param cut to 8 bits. In every expected text the
// time comes out as the wait after the event, so note(60, 100, 24, 24) writes N24 and then W24.
Event ev(uint8_t kind, int param, int32_t value, int32_t time = 0) {
  return Event{time, kind, static_cast<uint8_t>(param), value};
}
// A note's kind is EV_NOTE plus the key, its velocity is the param and its length the value; tie
// uses a length of -1, and eot puts the key in param.
Event note(int key, int vel, int32_t len, int32_t time = 0) {
  return ev(static_cast<uint8_t>(EV_NOTE + key), vel, len, time);
}
Event tie(int key, int vel, int32_t time = 0) { return note(key, vel, -1, time); }
Event eot(int key, int32_t time = 0) { return ev(EV_EOT, key, 0, time); }
Event ctrl(int num, int32_t value, int32_t time = 0) { return ev(EV_CTRL, num, value, time); }
// A wait carries its ticks only in time; play sends it, like every kind that is not a note, end of
// tie or controller, to put_wait alone.
Event wait(int32_t time) { return ev(EV_WAIT, 0, 0, time); }
Event bar(int32_t number, int32_t time = 0) { return ev(EV_BAR, 0, number, time); }
Event patt(int32_t number, int32_t time = 0) { return ev(EV_PATT, 0, number, time); }
// The shift goes into the 8-bit param as its low byte, so -12 is stored as 244; the structure test
// still expects song_key-12 from it.
Event keysh(int shift, int32_t time = 0) { return ev(EV_KEYSH, shift & 0xFF, 0, time); }
Event end(int32_t time = 0) { return ev(EV_END, 0, 0, time); }

// Writes a run of note, end-of-tie, controller and wait events as the track
// writer would hand them over.
void play(SongWriter& w, const std::vector<Event>& events) {
  // Only notes, ends of ties and controllers reach their own writers here; any other event is
  // reduced to its wait, so tests that need bars, tempos or markers go through put_track instead.
  for (const Event& e : events) {
    if (is_note(e)) {
      put_note(w, e);
    } else if (e.kind == EV_EOT) {
      put_eot(w, e);
    } else if (e.kind == EV_CTRL) {
      put_ctrl(w, e);
    } else {
      put_wait(w, e.time);
    }
  }
}

using test::bar_comment;
using test::kFineLine;
using test::track_head;

// ---------------------------------------------------------------------------
// Line operations and running status

TEST(RunningStatus, RepeatedNameLeftOutOnlyWithCompression) {
  // Runs the same five calls with compression on or off; the second call's time of 3 adds the W03
  // line.
  const auto lines = [](int cmp) {
    Options o;
    o.cmp = cmp;
    Writer t(o);
    const Event e = ev(EV_VOICE, 0, 0);
    put_rs(t.w, e, "VOICE ", [](TextOut& args) { args.u(5); });
    put_rs(t.w, ev(EV_VOICE, 0, 0, 3), "VOICE ", [](TextOut& args) { args.u(6); });
    put_cmd(t.w, "PRIO  , 3");  // a plain line keeps the running command
    put_rs(t.w, e, "VOICE ", [](TextOut& args) { args.u(7); });
    put_rs(t.w, e, "MOD   ", [](TextOut& args) { args.u(1); });
    return t.take();
  };
  // With cmp 1 a repeated VOICE keeps only its argument, indented by eight spaces where "VOICE , "
  // stood; the plain PRIO line does not break that, and MOD, a new name, is written whole. With
  // cmp 0 every line carries its name.
  EXPECT_EQ(
      "\t.byte\t\tVOICE , 5\n"
      "\t.byte\t\t        6\n"
      "\t.byte\tW03\n"
      "\t.byte\tPRIO  , 3\n"
      "\t.byte\t\t        7\n"
      "\t.byte\t\tMOD   , 1\n",
      lines(1));
  EXPECT_EQ(
      "\t.byte\t\tVOICE , 5\n"
      "\t.byte\t\tVOICE , 6\n"
      "\t.byte\tW03\n"
      "\t.byte\tPRIO  , 3\n"
      "\t.byte\t\tVOICE , 7\n"
      "\t.byte\t\tMOD   , 1\n",
      lines(0));
}

TEST(RunningStatus, BareCommandAlwaysShowsItsNameAndResetForgetsIt) {
  Writer t;
  // put_rs_bare writes the name even when it repeats, yet still stores it in last_cmd, as the
  // check below shows.
  put_rs_bare(t.w, ev(EV_EOT, 0, 0), "TIE   ");
  // Its time of 96 gives the W96 line after the second TIE.
  put_rs_bare(t.w, ev(EV_EOT, 0, 0, 96), "TIE   ");
  EXPECT_STREQ("TIE   ", t.w.last_cmd);
  put_rs(t.w, ev(EV_VOICE, 0, 0), "VOICE ", [](TextOut& o) { o.u(1); });
  // Without this reset the second VOICE , 1 would lose its name; after it the name is written
  // again.
  rs_reset(t.w);
  put_rs(t.w, ev(EV_VOICE, 0, 0), "VOICE ", [](TextOut& o) { o.u(1); });
  EXPECT_EQ(
      "\t.byte\t\tTIE   \n"
      "\t.byte\t\tTIE   \n"
      "\t.byte\tW96\n"
      "\t.byte\t\tVOICE , 1\n"
      "\t.byte\t\tVOICE , 1\n",
      t.take());
}

TEST(RunningStatus, WaitLineAndPlainLineMarkTheGapButAZeroWaitDoesNot) {
  Writer t;
  // Both are set to 0 by hand so that a zero wait can be seen to write nothing and leave them
  // untouched.
  t.w.waited = 0;
  t.w.key_diff = 0;
  put_wait(t.w, 0);
  EXPECT_EQ("", t.take());
  EXPECT_EQ(0, t.w.waited);
  EXPECT_EQ(0, t.w.key_diff);

  // A real wait writes W03 and sets waited and key_diff to -1.
  put_wait(t.w, 3);
  EXPECT_EQ("\t.byte\tW03\n", t.take());
  EXPECT_EQ(-1, t.w.waited);
  EXPECT_EQ(-1, t.w.key_diff);

  rs_reset(t.w);
  // put_word writes a tab, a space and .word, and these two plain calls set both marks to -1 just
  // as a wait does.
  put_cmd(t.w, "GOTO");
  put_word(t.w, [](TextOut& o) { o.str("song_1_B1"); });
  EXPECT_EQ("\t.byte\tGOTO\n\t .word\tsong_1_B1\n", t.take());
  EXPECT_EQ(-1, t.w.waited);
  EXPECT_EQ(-1, t.w.key_diff);

  // Each field is set away from its start value so that rs_reset can be seen to clear it.
  t.w.patt_open = 1;
  t.w.last_key = 60;
  t.w.last_vel = 100;
  rs_reset(t.w);
  EXPECT_EQ(-1, t.w.last_key);
  EXPECT_EQ(-1, t.w.last_vel);
  EXPECT_EQ(0, t.w.key_diff);
  EXPECT_EQ(0, t.w.waited);
  EXPECT_EQ(0, t.w.patt_open);
  EXPECT_STREQ("", t.w.last_cmd);
}

// ---------------------------------------------------------------------------
// Notes and ends of ties

struct NoteCase {
  const char* what;
  // Copied into Options.cmp and Options.exg: cmp 1 lets repeated names, keys and velocities be
  // left out, and exg 1 brings the gtp remainder lines seen in the exact-gate cases.
  int cmp;
  int exg;
  std::vector<Event> events;
  const char* text;
};

// Read together, the cases give the rules: after a wait a note writes only what changed; with no
// line between two notes the second writes its N name again; a plain line such as PRIO counts as a
// gap; a velocity change writes the key with it; with exg, 27 ticks become N24 plus gtp3 and 29
// become N28 plus gtp1, with key and velocity both written.
TEST(NoteCommands, Sequences) {
  const NoteCase cases[] = {
      {"first note of a track", 1, 0, {note(60, 100, 24)}, "\t.byte\t\tN24   , Cn3 , v100\n"},
      {"velocity written with three digits", 1, 0, {note(24, 4, 96)}, "\t.byte\t\tN96   , Cn0 , v004\n"},
      {"same note after a wait: length alone",
       1,
       0,
       {note(60, 100, 24, 24), note(60, 100, 24)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\tN24   \n"},
      {"new length, same key and velocity: the new length alone",
       1,
       0,
       {note(60, 100, 24, 24), note(60, 100, 12)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\tN12   \n"},
      {"key change only after a wait",
       1,
       0,
       {note(60, 100, 24, 24), note(62, 100, 24)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\t        Dn3 \n"},
      {"chord: the second note carries its name",
       1,
       0,
       {note(60, 100, 24), note(64, 100, 24)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\t\tN24   , En3 \n"},
      {"chord of one key: name again, key and velocity left out",
       1,
       0,
       {note(60, 100, 24), note(60, 100, 24)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\t\tN24   \n"},
      {"a plain line between two notes is a gap, not a chord",
       1,
       0,
       {note(60, 100, 24), ctrl(33, 5), note(64, 100, 24)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tPRIO  , 5\n\t.byte\t\t        En3 \n"},
      {"velocity change writes the key before it",
       1,
       0,
       {note(60, 100, 24, 24), note(60, 80, 24)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\t        Cn3 , v080\n"},
      {"exact gate: remainder with key and velocity although both repeat",
       1,
       1,
       {note(60, 100, 24, 24), note(60, 100, 27)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\t        Cn3 , v100, gtp3\n"},
      {"exact gate: remainder 1 after a new length",
       1,
       1,
       {note(60, 100, 24, 24), note(62, 100, 29)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\tN28   , Dn3 , v100, gtp1\n"},
      {"exact gate: a tie never has a remainder",
       1,
       1,
       {note(60, 100, 24, 24), tie(60, 100), tie(62, 100)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\tTIE   \n\t.byte\t\tTIE   , Dn3 \n"},
      {"no compression: name, key and velocity every time, key on every end of tie",
       0,
       0,
       {note(60, 100, 24, 24), note(60, 100, 24, 24), tie(60, 100, 96), eot(60)},
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n"
       "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n"
       "\t.byte\t\tTIE   , Cn3 , v100\n\t.byte\tW96\n"
       "\t.byte\t\tEOT   , Cn3 \n"},
      {"end of tie of the last key: EOT alone",
       1,
       0,
       {tie(60, 100, 96), eot(60, 24)},
       "\t.byte\t\tTIE   , Cn3 , v100\n\t.byte\tW96\n\t.byte\t\tEOT   \n\t.byte\tW24\n"},
      {"ends of ties of other keys: key written, EOT name running",
       1,
       0,
       {tie(60, 100), tie(64, 100, 96), eot(60), eot(64)},
       "\t.byte\t\tTIE   , Cn3 , v100\n\t.byte\t\tTIE   , En3 \n\t.byte\tW96\n"
       "\t.byte\t\tEOT   , Cn3 \n\t.byte\t\t        En3 \n"},
      {"an end of tie after one that kept its key writes its name again",
       1,
       0,
       {tie(62, 100), tie(60, 100, 96), eot(60), eot(62)},
       "\t.byte\t\tTIE   , Dn3 , v100\n\t.byte\t\tTIE   , Cn3 \n\t.byte\tW96\n"
       "\t.byte\t\tEOT   \n\t.byte\t\tEOT   , Dn3 \n"},
      {"a note after an end of tie of its key",
       1,
       0,
       {tie(60, 100, 96), eot(60, 24), note(60, 100, 24)},
       "\t.byte\t\tTIE   , Cn3 , v100\n\t.byte\tW96\n\t.byte\t\tEOT   \n\t.byte\tW24\n\t.byte\t\tN24   \n"},
  };
  // Each case gets a fresh Writer, so no running status carries from one case into the next.
  for (const NoteCase& c : cases) {
    Options o;
    o.cmp = c.cmp;
    o.exg = c.exg;
    Writer t(o);
    play(t.w, c.events);
    EXPECT_EQ(c.text, t.take()) << c.what;
  }
}

TEST(NoteCommands, KeyShiftIsTakenOffTheKey) {
  Writer t;
  // A shift of 12 is taken off every key before naming it: 72 becomes 60 (Cn3) and 74 becomes 62
  // (Dn3); eot(74) then matches the last key and writes EOT alone.
  t.w.key_shift = 12;
  play(t.w, {note(72, 100, 24, 96), tie(74, 100), eot(74)});
  EXPECT_EQ("\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW96\n\t.byte\t\tTIE   , Dn3 \n\t.byte\t\tEOT   \n", t.take());
}

// ---------------------------------------------------------------------------
// Controllers

struct CtrlCase {
  int num;
  int32_t value;
  // These four go straight into the writer's state before put_ctrl runs; the next test shows
  // controllers 13/43, 14/44, 45 and 60 setting the same fields.
  int32_t xcmd_type;
  int32_t mem_op;
  int32_t mem_adr;
  int32_t mem_dat;
  const char* text;  // before the event's wait, which every path writes once
};

// Most rows pair controller n with n + 30 and expect the same line. Pan and tune print value minus
// 64, so 0 gives c_v-64 and 70 gives c_v+6. Memory rows take op, address and data from the state;
// ops 3 to 5 and 12 to 17 print the value in hex (10 as 0x0A), branch ops add a .word to song_2_L
// or song_2_B followed by mem_dat, and op 70 + k branches like op 6 + k but to a block.
TEST(ControllerCommands, Table) {
  const CtrlCase cases[] = {
      {1, 5, 0, 0, 0, 0, "\t.byte\t\tMOD   , 5\n"},
      {7, 100, 0, 0, 0, 0, "\t.byte\t\tVOL   , 100*song_mvl/mxv\n"},
      {10, 64, 0, 0, 0, 0, "\t.byte\t\tPAN   , c_v+0\n"},
      {10, 0, 0, 0, 0, 0, "\t.byte\t\tPAN   , c_v-64\n"},
      {10, 127, 0, 0, 0, 0, "\t.byte\t\tPAN   , c_v+63\n"},
      {20, 12, 0, 0, 0, 0, "\t.byte\t\tBENDR , 12\n"},
      {50, 12, 0, 0, 0, 0, "\t.byte\t\tBENDR , 12\n"},
      {21, 40, 0, 0, 0, 0, "\t.byte\t\tLFOS  , 40\n"},
      {51, 40, 0, 0, 0, 0, "\t.byte\t\tLFOS  , 40\n"},
      {22, 1, 0, 0, 0, 0, "\t.byte\t\tMODT  , 1\n"},
      {52, 1, 0, 0, 0, 0, "\t.byte\t\tMODT  , 1\n"},
      {24, 70, 0, 0, 0, 0, "\t.byte\t\tTUNE  , c_v+6\n"},
      {54, 0, 0, 0, 0, 0, "\t.byte\t\tTUNE  , c_v-64\n"},
      {26, 8, 0, 0, 0, 0, "\t.byte\t\tLFODL , 8\n"},
      {56, 8, 0, 0, 0, 0, "\t.byte\t\tLFODL , 8\n"},
      // Memory access: plain rows.
      {12, 3, 0, 0, 0x1F, 0, "\t.byte\tMEMACC, mem_set, 0x1F, 3\n"},
      {42, 3, 0, 1, 0x0A, 0, "\t.byte\tMEMACC, mem_add, 0x0A, 3\n"},
      {16, 127, 0, 2, 0x7F, 0, "\t.byte\tMEMACC, mem_sub, 0x7F, 127\n"},
      {46, 10, 0, 3, 0x2C, 0, "\t.byte\tMEMACC, mem_mem_set, 0x2C, 0x0A\n"},
      {12, 127, 0, 4, 0, 0, "\t.byte\tMEMACC, mem_mem_add, 0x00, 0x7F\n"},
      {12, 5, 0, 5, 0x10, 0, "\t.byte\tMEMACC, mem_mem_sub, 0x10, 0x05\n"},
      // Memory access: branches to labels of controller 17 ("L") and to blocks ("B").
      {12, 5, 0, 6, 0x10, 2, "\t.byte\tMEMACC, mem_beq, 0x10, 5\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 7, 0x10, 2, "\t.byte\tMEMACC, mem_bne, 0x10, 5\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 8, 0x10, 2, "\t.byte\tMEMACC, mem_bhi, 0x10, 5\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 9, 0x10, 2, "\t.byte\tMEMACC, mem_bhs, 0x10, 5\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 10, 0x10, 2, "\t.byte\tMEMACC, mem_bls, 0x10, 5\n\t .word\tsong_2_L2\n"},
      {42, 5, 0, 11, 0x10, 0, "\t.byte\tMEMACC, mem_blo, 0x10, 5\n\t .word\tsong_2_L0\n"},
      {12, 5, 0, 12, 0x10, 2, "\t.byte\tMEMACC, mem_mem_beq, 0x10, 0x05\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 13, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bne, 0x10, 0x05\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 14, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bhi, 0x10, 0x05\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 15, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bhs, 0x10, 0x05\n\t .word\tsong_2_L2\n"},
      {12, 5, 0, 16, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bls, 0x10, 0x05\n\t .word\tsong_2_L2\n"},
      {16, 0x6B, 0, 17, 0x3C, 127, "\t.byte\tMEMACC, mem_mem_blo, 0x3C, 0x6B\n\t .word\tsong_2_L127\n"},
      {12, 5, 0, 70, 0x10, 2, "\t.byte\tMEMACC, mem_beq, 0x10, 5\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 71, 0x10, 2, "\t.byte\tMEMACC, mem_bne, 0x10, 5\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 72, 0x10, 2, "\t.byte\tMEMACC, mem_bhi, 0x10, 5\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 73, 0x10, 2, "\t.byte\tMEMACC, mem_bhs, 0x10, 5\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 74, 0x10, 2, "\t.byte\tMEMACC, mem_bls, 0x10, 5\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 75, 0x10, 2, "\t.byte\tMEMACC, mem_blo, 0x10, 5\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 76, 0x10, 2, "\t.byte\tMEMACC, mem_mem_beq, 0x10, 0x05\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 77, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bne, 0x10, 0x05\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 78, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bhi, 0x10, 0x05\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 79, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bhs, 0x10, 0x05\n\t .word\tsong_2_B2\n"},
      {12, 5, 0, 80, 0x10, 2, "\t.byte\tMEMACC, mem_mem_bls, 0x10, 0x05\n\t .word\tsong_2_B2\n"},
      {46, 5, 0, 81, 0x10, 2, "\t.byte\tMEMACC, mem_mem_blo, 0x10, 0x05\n\t .word\tsong_2_B2\n"},
      // Operations without a command.
      {12, 5, 0, 18, 0x10, 2, ""},
      {12, 5, 0, 69, 0x10, 2, ""},
      {12, 5, 0, 82, 0x10, 2, ""},
      {12, 5, 0, -1, 0x10, 2, ""},
      // State setters write only their wait.
      {13, 6, 0, 0, 0, 0, ""},
      {43, 6, 0, 0, 0, 0, ""},
      {14, 6, 0, 0, 0, 0, ""},
      {44, 6, 0, 0, 0, 0, ""},
      {15, 6, 0, 0, 0, 0, ""},
      {45, 6, 0, 0, 0, 0, ""},
      // Labels.
      {17, 3, 0, 0, 0, 0, "song_2_L3:\n"},
      {47, 0, 0, 0, 0, 0, "song_2_L0:\n"},
      // Extended commands by type.
      {29, 20, 1, 0, 0, 0, "\t.byte\t\tXCMD  , xWAVE , 20\n"},
      {29, 20, 2, 0, 0, 0, "\t.byte\t\tXCMD  , xTYPE , 20\n"},
      {29, 20, 4, 0, 0, 0, "\t.byte\t\tXCMD  , xATTA , 20\n"},
      {29, 20, 5, 0, 0, 0, "\t.byte\t\tXCMD  , xDECA , 20\n"},
      {29, 20, 6, 0, 0, 0, "\t.byte\t\tXCMD  , xSUST , 20\n"},
      {29, 20, 7, 0, 0, 0, "\t.byte\t\tXCMD  , xRELE , 20\n"},
      {29, 20, 8, 0, 0, 0, "\t.byte\t\tXCMD  , xIECV , 20\n"},
      {29, 20, 9, 0, 0, 0, "\t.byte\t\tXCMD  , xIECL , 20\n"},
      {29, 20, 10, 0, 0, 0, "\t.byte\t\tXCMD  , xLENG , 20\n"},
      {31, 20, 11, 0, 0, 0, "\t.byte\t\tXCMD  , xSWEE , 20\n"},
      {59, 0, 1, 0, 0, 0, "\t.byte\t\tXCMD  , xWAVE , 0\n"},
      {61, 127, 11, 0, 0, 0, "\t.byte\t\tXCMD  , xSWEE , 127\n"},
      {29, 20, 3, 0, 0, 0, ""},
      {29, 20, 0, 0, 0, 0, ""},
      {29, 20, 12, 0, 0, 0, ""},
      {31, 20, -1, 0, 0, 0, ""},
      {29, 20, 100, 0, 0, 0, ""},
      // Loop label, loop jump, and a type that only selects a parameter.
      {30, 100, 0, 0, 0, 0, "song_2_LOOP:\n"},
      {60, 100, 0, 0, 0, 0, "song_2_LOOP:\n"},
      {30, 101, 0, 0, 0, 0, "\t.byte\tGOTO\n\t .word\tsong_2_LOOP\n"},
      {60, 101, 0, 0, 0, 0, "\t.byte\tGOTO\n\t .word\tsong_2_LOOP\n"},
      {30, 4, 0, 0, 0, 0, ""},
      // Priority, a plain line.
      {33, 5, 0, 0, 0, 0, "\t.byte\tPRIO  , 5\n"},
      {63, 5, 0, 0, 0, 0, "\t.byte\tPRIO  , 5\n"},
      {39, 127, 0, 0, 0, 0, "\t.byte\tPRIO  , 127\n"},
      // Wait only.
      {0, 5, 0, 0, 0, 0, ""},
      {2, 5, 0, 0, 0, 0, ""},
      {6, 5, 0, 0, 0, 0, ""},
      {11, 5, 0, 0, 0, 0, ""},
      {23, 5, 0, 0, 0, 0, ""},
      {25, 5, 0, 0, 0, 0, ""},
      {32, 5, 0, 0, 0, 0, ""},
      {37, 5, 0, 0, 0, 0, ""},
      {40, 5, 0, 0, 0, 0, ""},
      {41, 5, 0, 0, 0, 0, ""},
      {48, 5, 0, 0, 0, 0, ""},
      {53, 5, 0, 0, 0, 0, ""},
      {62, 5, 0, 0, 0, 0, ""},
      {64, 5, 0, 0, 0, 0, ""},
      {127, 5, 0, 0, 0, 0, ""},
  };
  // Every path writes the event's wait exactly once, so each expected text gets W06 appended from
  // the time 6 given to the controller; rows with an empty text, such as XCMD types 0, 3 and 12 or
  // memory op 18, write that wait and nothing more.
  for (const CtrlCase& c : cases) {
    Writer t;
    // Track number 2 makes every label and branch target read song_2_...
    t.w.track_no = 2;
    t.w.state.xcmd_type = c.xcmd_type;
    t.w.state.mem_op = c.mem_op;
    t.w.state.mem_adr = c.mem_adr;
    t.w.state.mem_dat = c.mem_dat;
    put_ctrl(t.w, ctrl(c.num, c.value, 6));
    EXPECT_EQ(std::string(c.text) + "\t.byte\tW06\n", t.take())
        << "controller " << c.num << " value " << c.value << " xcmd_type " << c.xcmd_type << " mem_op "
        << c.mem_op;
  }
}

TEST(ControllerCommands, SettersKeepTheirValueForLaterControllers) {
  Writer t;
  // Controllers 43, 14 and 45 write no line but set mem_op, mem_adr and mem_dat, which the checks
  // read back.
  put_ctrl(t.w, ctrl(43, 7));
  put_ctrl(t.w, ctrl(14, 0x2A));
  put_ctrl(t.w, ctrl(45, 9));
  EXPECT_EQ(7, t.w.state.mem_op);
  EXPECT_EQ(0x2A, t.w.state.mem_adr);
  EXPECT_EQ(9, t.w.state.mem_dat);
  // Controller 16 now uses op 7 (mem_bne), address 0x2A and data 9 as the branch label, giving
  // song_1_L9 with the default track number 1. Then 13 and 44 set op 4 and address 3, so
  // controller 42 writes mem_mem_add, 0x03, 0x01.
  put_ctrl(t.w, ctrl(16, 1));
  put_ctrl(t.w, ctrl(13, 4));
  put_ctrl(t.w, ctrl(44, 3));
  put_ctrl(t.w, ctrl(42, 1));
  // Controller 60 sets xcmd_type to 9, which controller 29 then writes as xIECL.
  put_ctrl(t.w, ctrl(60, 9));
  EXPECT_EQ(9, t.w.state.xcmd_type);
  put_ctrl(t.w, ctrl(29, 2));
  EXPECT_EQ(
      "\t.byte\tMEMACC, mem_bne, 0x2A, 1\n\t .word\tsong_1_L9\n"
      "\t.byte\tMEMACC, mem_mem_add, 0x03, 0x01\n"
      "\t.byte\t\tXCMD  , xIECL , 2\n",
      t.take());
}

TEST(ControllerCommands, RunningStatusThroughControllers) {
  Writer t;
  play(t.w, {
                ctrl(7, 100), ctrl(33, 5), ctrl(7, 90),     // PRIO is plain: VOL name still running
                ctrl(30, 4), ctrl(29, 20), ctrl(29, 30),    // repeated XCMD
                ctrl(17, 1), ctrl(7, 90),                   // a label forgets the running status
                ctrl(30, 101), ctrl(7, 80), ctrl(29, 20),   // a loop jump does not; no XCMD type now
                ctrl(30, 100, 12), ctrl(7, 80),             // a loop label does
            });
  // ctrl(30, 4) writes no line of its own and makes the next XCMD lines xATTA; the repeated XCMD
  // keeps xATTA inside its argument, so only "XCMD  , " is left out. The loop label's time of 12
  // comes out as W12 after it, and VOL is then written whole.
  EXPECT_EQ(
      "\t.byte\t\tVOL   , 100*song_mvl/mxv\n"
      "\t.byte\tPRIO  , 5\n"
      "\t.byte\t\t        90*song_mvl/mxv\n"
      "\t.byte\t\tXCMD  , xATTA , 20\n"
      "\t.byte\t\t        xATTA , 30\n"
      "song_1_L1:\n"
      "\t.byte\t\tVOL   , 90*song_mvl/mxv\n"
      "\t.byte\tGOTO\n"
      "\t .word\tsong_1_LOOP\n"
      "\t.byte\t\t        80*song_mvl/mxv\n"
      "song_1_LOOP:\n"
      "\t.byte\tW12\n"
      "\t.byte\t\tVOL   , 80*song_mvl/mxv\n",
      t.take());
}

// ---------------------------------------------------------------------------
// Song frame

const char kDefaultSymbols[] =
    "\t.include \"SeqMacro.s\"\n"
    "\n"
    "\t.equ\tsong_grp, voicegroup000\n"
    "\t.equ\tsong_pri, 0\n"
    "\t.equ\tsong_rev, 0\n"
    "\t.equ\tsong_mvl, 127\n"
    "\t.equ\tsong_key, 0\n"
    "\t.equ\tsong_tbs, 1\n"
    "\t.equ\tsong_exg, 0\n"
    "\t.equ\tsong_cmp, 1\n"
    "\n"
    "\t.section .rodata\n"
    "\t.global\tsong\n"
    "\t.align\t2\n";

// With default Options every symbol takes its plain value; song_cmp reads 1, matching the
// compression seen with a default Writer above.
TEST(SongFrame, SymbolsWithDefaults) {
  Writer t;
  put_symbols(t.w);
  EXPECT_EQ(kDefaultSymbols, t.take());
}

// Negative values are written as unsigned 32-bit numbers, so -1 reads 4294967295 and -5 reads
// 4294967291; a rev of 0 writes reverb_set+0, and blk adds no line here.
TEST(SongFrame, SymbolsWithEveryOptionSet) {
  Options o;
  o.grp = 1234;
  o.pri = -1;
  o.rev = 0;
  o.mvl = -5;
  o.tbs = 2;
  o.exg = 1;
  o.cmp = 0;
  o.blk = 1;
  Writer t(o);
  put_symbols(t.w);
  EXPECT_EQ(
      "\t.include \"SeqMacro.s\"\n"
      "\n"
      "\t.equ\tsong_grp, voicegroup1234\n"
      "\t.equ\tsong_pri, 4294967295\n"
      "\t.equ\tsong_rev, reverb_set+0\n"
      "\t.equ\tsong_mvl, 4294967291\n"
      "\t.equ\tsong_key, 0\n"
      "\t.equ\tsong_tbs, 2\n"
      "\t.equ\tsong_exg, 1\n"
      "\t.equ\tsong_cmp, 0\n"
      "\n"
      "\t.section .rodata\n"
      "\t.global\tsong\n"
      "\t.align\t2\n",
      t.take());
}

// Voice group numbers get at least three digits (5 is voicegroup005); a negative rev, -1 or -128,
// writes a plain 0, while 30 and 127 write reverb_set plus the value.
TEST(SongFrame, VoiceGroupAndReverbLines) {
  const struct {
    int32_t grp;
    int32_t rev;
    const char* grp_line;
    const char* rev_line;
  } rows[] = {
      {5, -1, "\t.equ\tsong_grp, voicegroup005\n", "\t.equ\tsong_rev, 0\n"},
      {42, -128, "\t.equ\tsong_grp, voicegroup042\n", "\t.equ\tsong_rev, 0\n"},
      {999, 30, "\t.equ\tsong_grp, voicegroup999\n", "\t.equ\tsong_rev, reverb_set+30\n"},
      {-1, 127, "\t.equ\tsong_grp, voicegroup4294967295\n", "\t.equ\tsong_rev, reverb_set+127\n"},
  };
  for (const auto& row : rows) {
    Options o;
    o.grp = row.grp;
    o.rev = row.rev;
    Writer t(o);
    put_symbols(t.w);
    const std::string text = t.take();
    // Only the two lines of interest are looked for, so the other symbols may be anything.
    EXPECT_NE(std::string::npos, text.find(row.grp_line)) << text;
    EXPECT_NE(std::string::npos, text.find(row.rev_line)) << text;
  }
}

// An @, 54 asterisks and an @ make the rule line above the song label.
const std::string kSongTop = "\n@" + std::string(54, '*') + "@\n\t.align\t2\n\nsong:\n";
const char kSongFields[] =
    "\t.byte\tsong_pri\t@ Priority\n"
    "\t.byte\tsong_rev\t@ Reverb.\n"
    "\n"
    "\t.word\tsong_grp\n"
    "\n";

// track_no counts one past the last track, so 3 writes NumTrks 2 and pointers song_1 and song_2.
// With blk on, each block b from 1 to blk_count adds a blank line and one song_t_Bb word per
// track; with blk off NumBlks is 0 whatever blk_count says.
TEST(SongFrame, SongHeader) {
  const struct {
    const char* what;
    int blk;
    int32_t track_no;  // one more than the tracks written
    int32_t blk_count;
    std::string text;
  } rows[] = {
      {"blocks off: no count and no table although markers were read", 0, 3, 3,
       kSongTop + "\t.byte\t2\t@ NumTrks\n\t.byte\t0\t@ NumBlks\n" + kSongFields +
           "\t.word\tsong_1\n\t.word\tsong_2\n"
           "\n\t.end\n"},
      {"blocks on: one row per block, one pointer per track", 1, 3, 2,
       kSongTop + "\t.byte\t2\t@ NumTrks\n\t.byte\t2\t@ NumBlks\n" + kSongFields +
           "\t.word\tsong_1\n\t.word\tsong_2\n"
           "\n\t.word\tsong_1_B1\n\t.word\tsong_2_B1\n"
           "\n\t.word\tsong_1_B2\n\t.word\tsong_2_B2\n"
           "\n\t.end\n"},
      {"blocks on, no markers", 1, 2, 0,
       kSongTop + "\t.byte\t1\t@ NumTrks\n\t.byte\t0\t@ NumBlks\n" + kSongFields +
           "\t.word\tsong_1\n"
           "\n\t.end\n"},
      {"no tracks: each block row is a lone empty line", 1, 1, 2,
       kSongTop + "\t.byte\t0\t@ NumTrks\n\t.byte\t2\t@ NumBlks\n" + kSongFields + "\n\n\n\t.end\n"},
  };
  for (const auto& row : rows) {
    Options o;
    o.blk = row.blk;
    Writer t(o);
    put_song(t.w, row.track_no, row.blk_count);
    EXPECT_EQ(row.text, t.take()) << row.what;
  }
}

// 17 as track_no gives the sixteen tracks song_1 to song_16, the last pointer directly before
// .end.
TEST(SongFrame, SixteenTracks) {
  Writer t;
  put_song(t.w, 17, 0);
  const std::string text = t.take();
  EXPECT_NE(std::string::npos, text.find("\t.byte\t16\t@ NumTrks\n"));
  EXPECT_NE(std::string::npos, text.find("\t.word\tsong_15\n\t.word\tsong_16\n\n\t.end\n"));
}

// ---------------------------------------------------------------------------
// Tracks

// Track 1 of channel 1 labelled song, with the initial volume line.
const std::string kTrack1Head = track_head("song", 1, 1);

// put_track gets only a pointer and no count, so every list given here ends with end(), and the
// vector must live through the call.
std::string write_track(Writer& t, const std::vector<Event>& list) {
  put_track(t.w, list.data());
  return t.take();
}

// 500000 microseconds per quarter note gives 120 in the TEMPO line. keysh(0) adds no line, and
// after each 24-tick wait only the changed key is written.
TEST(TrackWriter, WholeSmallTrack) {
  Writer t;
  const std::string text =
      write_track(t, {keysh(0), bar(0), ev(EV_TEMPO, 0, 500000), ev(EV_VOICE, 0, 0), note(60, 100, 24, 24),
                      note(62, 100, 24, 24), note(64, 100, 24, 24), note(65, 100, 24, 24), bar(1), end(96)});
  EXPECT_EQ(kTrack1Head + bar_comment("000") +
                "\t.byte\tTEMPO , 120*song_tbs/2\n"
                "\t.byte\t\tVOICE , 0\n"
                "\t.byte\t\tN24   , Cn3 , v100\n"
                "\t.byte\tW24\n"
                "\t.byte\t\t        Dn3 \n"
                "\t.byte\tW24\n"
                "\t.byte\t\t        En3 \n"
                "\t.byte\tW24\n"
                "\t.byte\t\t        Fn3 \n"
                "\t.byte\tW24\n" +
                bar_comment("001") + kFineLine,
            text);
}

// Track 3 on channel 15 is headed Midi-Chn.16, one above the channel, and first_wait 24 goes out
// as W24 before the volume line. key_shift 5 and bar_no 9 leave no mark: key 60 still reads Cn3,
// the bar comment reads 000, and end(24) adds no wait.
TEST(TrackWriter, HeaderOfALaterTrackWithAFirstWait) {
  Writer t;
  t.w.track_no = 3;
  t.w.channel = 15;
  t.w.first_wait = 24;
  t.w.key_shift = 5;  // left over from an earlier track
  t.w.bar_no = 9;
  const std::string text = write_track(t, {bar(0), note(60, 100, 24), end(24)});
  EXPECT_EQ(
      "\n@**************** Track 3 (Midi-Chn.16) ****************@\n\n"
      "song_3:\n"
      "\t.byte\tW24\n"
      "\t.byte\t\tVOL   , 127*song_mvl/mxv\n" +
          bar_comment("000") + "\t.byte\t\tN24   , Cn3 , v100\n" + kFineLine,
      text);
}

// The head gets its VOL 127 line only when no controller 7 comes before the first note; a volume
// after other controllers at the same time still counts as before it.
TEST(TrackWriter, InitialVolumeOnlyWithoutAVolumeControllerBeforeTheFirstNote) {
  const struct {
    const char* what;
    std::vector<Event> list;
    bool initial_vol;
  } rows[] = {
      {"volume before the first note", {keysh(0), bar(0), ctrl(7, 100), note(60, 100, 24), end()}, false},
      {"volume at the first note's time but after other controllers",
       {keysh(0), bar(0), ctrl(10, 64), ctrl(7, 100), note(60, 100, 24), end()},
       false},
      {"volume only after the first note", {keysh(0), bar(0), note(60, 100, 24), ctrl(7, 100), end()}, true},
      {"other controllers before the first note", {keysh(0), bar(0), ctrl(10, 64), ctrl(37, 7), note(60, 100, 24), end()}, true},
  };
  for (const auto& row : rows) {
    Writer t;
    const std::string text = write_track(t, row.list);
    const std::string head = track_head("song", 1, 1, row.initial_vol);
    EXPECT_EQ(head, text.substr(0, head.size())) << row.what;
  }
}

// Each row appends a different event after a called bar's one-note body and expects PEND before
// that event's own text. Block labels carry the marker's param plus one, so the repeat marker with
// param 1 labels B2.
TEST(TrackWriter, PatternDefinitionEndsAtEveryKindOfBoundary) {
  // Bar 0 is called later; its body is one note. What follows the body:
  const std::vector<Event> head = {keysh(0), bar(0 | kTop), note(60, 100, 24, 24)};
  const std::string head_text = kTrack1Head + bar_comment("000") +
                                "song_1_000:\n"
                                "\t.byte\t\tN24   , Cn3 , v100\n"
                                "\t.byte\tW24\n";
  const std::string pend = "\t.byte\tPEND\n";
  const struct {
    const char* what;
    std::vector<Event> tail;
    std::string text;
  } rows[] = {
      {"end of a tie", {eot(60), end()}, pend + "\t.byte\t\tEOT   \n"},
      {"label marker", {ev(EV_MARK_LABEL, 0, 0), end()}, pend + "song_1_B1:\n"},
      {"end marker", {ev(EV_MARK_END, 0, 0), end()}, pend + "\t.byte\tGOTO\n\t .word\tsong_1_B0\nsong_1_B1:\n"},
      {"repeat marker", {ev(EV_MARK_REPEAT, 1, 0), end()},
       pend + "\t.byte\tGOTO\n\t .word\tsong_1_B0\nsong_1_B2:\n"},
      {"start marker", {ev(EV_MARK_START, 0, 0), end()}, pend + "song_1_B1:\n"},
      {"bar-length change", {ev(EV_METER, 0, 72, 0), end()}, pend},
      {"bar line", {bar(1), end()}, pend + bar_comment("001")},
      {"pattern call", {patt(0), end()}, pend + bar_comment("001") + "\t.byte\tPATT\n\t .word\tsong_1_000\n"},
      {"two boundaries in a row close it once", {eot(60), bar(1), end()},
       pend + "\t.byte\t\tEOT   \n" + bar_comment("001")},
  };
  // The list is rebuilt from head for every row so that no row's tail leaks into the next.
  for (const auto& row : rows) {
    Writer t;
    std::vector<Event> list = head;
    list.insert(list.end(), row.tail.begin(), row.tail.end());
    EXPECT_EQ(head_text + row.text + kFineLine, write_track(t, list)) << row.what;
  }
}

// Bar 0's own time of 12 comes out as W12 right after its label. Bar 1 writes the same note with
// key and velocity again because its label clears the running status; bar 2, not called, repeats
// it as N24 alone.
TEST(TrackWriter, PatternDefinitionLabelResetsTheRunningStatus) {
  Writer t;
  const std::string text =
      write_track(t, {keysh(0), bar(0 | kTop, 12), note(60, 100, 24, 24), bar(1 | kTop, 0), note(60, 100, 24, 24),
                      bar(2), note(60, 100, 24, 24), end()});
  EXPECT_EQ(kTrack1Head + bar_comment("000") +
                "song_1_000:\n"
                "\t.byte\tW12\n"
                "\t.byte\t\tN24   , Cn3 , v100\n"
                "\t.byte\tW24\n"
                "\t.byte\tPEND\n" +
                bar_comment("001") +
                "song_1_001:\n"
                "\t.byte\t\tN24   , Cn3 , v100\n"
                "\t.byte\tW24\n"
                "\t.byte\tPEND\n" +
                bar_comment("002") +
                "\t.byte\t\tN24   \n"
                "\t.byte\tW24\n" +
                kFineLine,
            text);
}

// Bar 1 calls bar 0, so its events, keysh(12) among them, write no lines of their own and patt's
// time 6 adds none, yet key_shift is 12 after the track: note 72 in bar 2 reads Cn3 and is written
// in full.
TEST(TrackWriter, PatternCallSkipsItsBodyButKeepsItsKeyShift) {
  Writer t;
  const std::string text = write_track(
      t, {keysh(0), bar(0 | kTop), note(60, 100, 24, 24), note(62, 100, 24, 72),
          patt(0, 6), note(60, 100, 24, 24), keysh(12), note(62, 100, 24, 72),  // bar 1 calls bar 0
          bar(2), note(72, 100, 24, 96), end()});
  EXPECT_EQ(kTrack1Head + bar_comment("000") +
                "song_1_000:\n"
                "\t.byte\t\tN24   , Cn3 , v100\n"
                "\t.byte\tW24\n"
                "\t.byte\t\t        Dn3 \n"
                "\t.byte\tW72\n"
                "\t.byte\tPEND\n" +
                bar_comment("001") +
                "\t.byte\tPATT\n"
                "\t .word\tsong_1_000\n" +
                bar_comment("002") +
                "\t.byte\t\tN24   , Cn3 , v100\n"
                "\t.byte\tW96\n" +
                kFineLine,
            text);
  EXPECT_EQ(12, t.w.key_shift);
}

TEST(TrackWriter, BarNumbersFromOneThousandTakeFourDigits) {
  std::vector<Event> list = {keysh(0)};
  // Bars 0 to 999 need only three digits; 1000 is the first to take four, in its comment and in
  // song_1_1000.
  for (int32_t n = 0; n < 1000; ++n) list.push_back(bar(n));
  list.push_back(bar(1000 | kTop));
  list.push_back(note(60, 100, 24, 24));
  list.push_back(patt(1000));
  list.push_back(end());
  Writer t;
  const std::string text = write_track(t, list);
  const std::string tail = bar_comment("998") + bar_comment("999") + bar_comment("1000") +
                           "song_1_1000:\n"
                           "\t.byte\t\tN24   , Cn3 , v100\n"
                           "\t.byte\tW24\n"
                           "\t.byte\tPEND\n" +
                           bar_comment("1001") +
                           "\t.byte\tPATT\n"
                           "\t .word\tsong_1_1000\n" +
                           kFineLine;
  // Checked first because a text shorter than tail would make the start position wrap around and
  // substr throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
}

// Block labels are B plus the marker's param plus one. A start or repeat marker makes its own
// label the jump target for later markers; an end marker jumps without changing it, and before any
// start the target is B0. So repeat 3 jumps to B2 and makes B4 the target, which both end markers
// then use.
TEST(TrackWriter, BlockLabelsAndJumps) {
  Writer t;
  const std::string text = write_track(
      t, {keysh(0),
          ev(EV_MARK_END, 0, 0),     // before any start: jumps to block 0
          bar(0), ev(EV_VOICE, 1, 0), ev(EV_VOICE, 2, 0),
          ev(EV_MARK_START, 1, 0),   // block 2 is now the one to go back to
          ev(EV_VOICE, 2, 0),        // the label forgot the running status
          ev(EV_MARK_LABEL, 2, 0),
          ev(EV_MARK_REPEAT, 3, 0),  // jumps to 2, then block 4 is the one to go back to
          ev(EV_MARK_END, 4, 0),     // jumps to 4 and keeps it
          ev(EV_MARK_END, 5, 0),
          ev(EV_MARK_START, 6, 0, 24),  // the block's wait comes after its label
          note(60, 100, 24, 24), end()});
  EXPECT_EQ(kTrack1Head +
                "\t.byte\tGOTO\n\t .word\tsong_1_B0\n"
                "song_1_B1:\n" +
                bar_comment("000") +
                "\t.byte\t\tVOICE , 1\n"
                "\t.byte\t\t        2\n"
                "song_1_B2:\n"
                "\t.byte\t\tVOICE , 2\n"
                "song_1_B3:\n"
                "\t.byte\tGOTO\n\t .word\tsong_1_B2\n"
                "song_1_B4:\n"
                "\t.byte\tGOTO\n\t .word\tsong_1_B4\n"
                "song_1_B5:\n"
                "\t.byte\tGOTO\n\t .word\tsong_1_B4\n"
                "song_1_B6:\n"
                "song_1_B7:\n"
                "\t.byte\tW24\n"
                "\t.byte\t\tN24   , Cn3 , v100\n"
                "\t.byte\tW24\n" +
                kFineLine,
            text);
}

// Tempo is 60000000 divided by the microseconds per quarter, rounded down: 400000 gives 150,
// 700000 gives 85, 0xFFFFFF gives 3 and 1 gives 60000000. Bend prints value minus 64, and param
// 0x7F makes no difference for value 0.
TEST(TrackWriter, StructureCommandsAndTheirWaits) {
  const struct {
    Event e;
    const char* text;
  } rows[] = {
      {ev(EV_TEMPO, 0, 500000), "\t.byte\tTEMPO , 120*song_tbs/2\n"},
      {ev(EV_TEMPO, 0, 400000, 12), "\t.byte\tTEMPO , 150*song_tbs/2\n\t.byte\tW12\n"},
      {ev(EV_TEMPO, 0, 700000), "\t.byte\tTEMPO , 85*song_tbs/2\n"},
      {ev(EV_TEMPO, 0, 0xFFFFFF), "\t.byte\tTEMPO , 3*song_tbs/2\n"},
      {ev(EV_TEMPO, 0, 1), "\t.byte\tTEMPO , 60000000*song_tbs/2\n"},
      {ev(EV_BEND, 0, 64), "\t.byte\t\tBEND  , c_v+0\n"},
      {ev(EV_BEND, 0x7F, 0, 3), "\t.byte\t\tBEND  , c_v-64\n\t.byte\tW03\n"},
      {ev(EV_BEND, 0, 127), "\t.byte\t\tBEND  , c_v+63\n"},
      {ev(EV_VOICE, 127, 0, 24), "\t.byte\t\tVOICE , 127\n\t.byte\tW24\n"},
      {keysh(12), "\t.byte\tKEYSH , song_key+12\n"},
      {keysh(-12, 6), "\t.byte\tKEYSH , song_key-12\n\t.byte\tW06\n"},
      {wait(96), "\t.byte\tW96\n"},
      {ev(EV_METER, 0, 72, 6), "\t.byte\tW06\n"},
  };
  for (const auto& row : rows) {
    Writer t;
    // Each row follows one note so that its line and its wait can be compared after a known start.
    const std::string text = write_track(t, {keysh(0), bar(0), note(60, 100, 24), row.e, end()});
    std::string expected = kTrack1Head;
    expected.append(bar_comment("000"));
    expected.append("\t.byte\t\tN24   , Cn3 , v100\n").append(row.text).append(kFineLine);
    EXPECT_EQ(expected, text)
        << "kind " << int(row.e.kind) << " value " << row.e.value;
  }
}

TEST(TrackWriter, TempoOfZeroIsRefusedWithTheInputName) {
  Writer t;
  try {
    // The vector is a temporary that lives until the end of this full expression, so the pointer
    // stays valid during put_track.
    put_track(t.w, std::vector<Event>{keysh(0), bar(0), ev(EV_TEMPO, 0, 0), note(60, 100, 24), end()}.data());
    FAIL() << "a tempo of 0 was written";
  } catch (const Error& err) {
    // Status 2 and the input name 'song.mid', given to SongWriter in Writer's constructor, are
    // what the error must carry.
    EXPECT_EQ(2, err.status);
    EXPECT_NE(std::string::npos, console_text(err, Charset::kShiftJis).find("'song.mid'")) << console_text(err, Charset::kShiftJis);
  }
}

}  // namespace
}  // namespace peltrix
