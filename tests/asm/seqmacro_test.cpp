// Converted songs must assemble against SeqMacro.s with no message and no
// undefined symbol: every command, note, velocity, gate-time, label and block
// name the writer produces has to be spelt the way the driver's macros are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/asm_check.h"
#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

// One song that reaches every command the writer knows: all controller rows,
// extended parameters, memory access with both branch kinds, loops, block
// markers, ties, the lowest and highest keys and velocities, bend and pan at
// both ends, a bar-length change and two equal bars for a pattern call.
// 24 ticks per quarter note, so a tick is a clock at the default rate.
std::string every_command_song() {
  TrackBuilder conductor;
  conductor.time_sig(0, 4, 2)
      .tempo(0, 500000)
      .text(0, 6, "[intro")
      .text(96, 6, ":a")
      .tempo(96, 300000)
      .time_sig(96, 3, 2)
      .text(288, 1, "][")
      .text(72, 5, "]")
      .end(72);

  TrackBuilder t;
  t.program(0, 0, 0).ctrl(0, 0, 7, 100).ctrl(0, 0, 10, 0).ctrl(0, 0, 10, 127).ctrl(0, 0, 1, 10);
  for (int num : {20, 21, 22, 26, 50, 51, 52, 56}) t.ctrl(0, 0, num, 3);
  t.ctrl(0, 0, 24, 0).ctrl(0, 0, 54, 127).bend(0, 0, 0, 0).bend(0, 0, 127, 127);
  t.ctrl(0, 0, 33, 5).ctrl(0, 0, 39, 6).ctrl(0, 0, 63, 7);
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) t.ctrl(0, 0, 30, type).ctrl(0, 0, 29, 10).ctrl(0, 0, 61, 11);
  t.ctrl(0, 0, 17, 0).ctrl(0, 0, 47, 2).ctrl(0, 0, 14, 0x1F).ctrl(0, 0, 15, 2);
  for (int op = 0; op <= 17; ++op) t.ctrl(0, 0, 13, op).ctrl(0, 0, 12, 3);
  t.ctrl(0, 0, 45, 1);  // branches by block now target the first block
  for (int op = 70; op <= 81; ++op) t.ctrl(0, 0, 43, op).ctrl(0, 0, 46, 10);
  t.ctrl(0, 0, 30, 100);  // loop label
  // Bar 0: lowest and highest key and velocity, and a note long enough to tie.
  t.note_on(0, 0, 0, 1).note_off(24, 0, 0);
  t.note_on(0, 0, 127, 127).note_off(12, 0, 127);
  t.note_on(12, 0, 60, 64).note_off(200, 0, 60);
  // Two equal bars of 3/4 (from 288), then a length that needs a gate-time remainder.
  for (int bar = 0; bar < 2; ++bar) {
    t.note_on(bar == 0 ? 52 : 0, 0, 62, 100).note_off(24, 0, 62);
    t.note_on(0, 0, 64, 100).note_off(24, 0, 64);
    t.note_on(0, 0, 65, 90).note_off(24, 0, 65);
  }
  t.note_on(0, 0, 70, 80).note_off(27, 0, 70);
  t.ctrl(0, 0, 30, 101);  // loop jump
  t.end(45);

  TrackBuilder second;  // a second output track gets every block label too
  second.program(0, 1, 3).note_on(0, 1, 48, 100).note_off(96, 1, 48).end(0);
  return smf(1, 24, {conductor, t, second});
}

TEST(SeqMacro, ConvertedSongsAssemble) {
  const std::vector<std::vector<std::string>> option_sets = {
      {},
      {"-b"},
      {"-x", "-e", "-n", "-b", "-r3", "-v100", "-g7", "-p2"},
      {"-e", "-r0", "-g999", "-Lsong_A"},
  };
  for (const auto& options : option_sets) {
    ScratchDir dir;
    write_file(dir / "song.mid", every_command_song());
    std::vector<std::string> args{"song.mid"};
    args.insert(args.end(), options.begin(), options.end());
    ProcessResult r = run_peltrix(args, dir.path());
    std::string shown;
    for (const std::string& o : options) shown += " " + o;
    ASSERT_EQ(r.status, 0) << shown << "\n" << r.out;
    EXPECT_TRUE(assembles(dir.path(), "song.s")) << shown;
  }
}

// The check itself must catch what it is there for.
TEST(SeqMacro, CheckRejectsBadSources) {
  struct Row {
    const char* what;
    const char* text;
  };
  const Row rows[] = {
      {"undefined name", "\t.include \"SeqMacro.s\"\n\t.byte\tN24, Cn3, v100\n\t.byte\tNOSUCH\n"},
      {"value that is no byte", "\t.include \"SeqMacro.s\"\n\t.byte\t300\n"},
      {"syntax error", "\t.include \"SeqMacro.s\"\n\t.byte\tN24 N24\n"},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    write_file(dir / "bad.s", row.text);
    EXPECT_FALSE(assembles(dir.path(), "bad.s")) << row.what;
  }
  ScratchDir dir;
  write_file(dir / "good.s", "\t.include \"SeqMacro.s\"\n\t.byte\tN24, Cn3, v100, gtp3, W96, CnM2, Gn8\r\n");
  EXPECT_TRUE(assembles(dir.path(), "good.s"));
}

}  // namespace
}  // namespace peltrix::test
