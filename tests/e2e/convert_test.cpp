// Whole conversions through the real binary: MIDI files built byte by byte,
// and the complete output file compared with the text worked out by hand,
// symbol block and song header included. Every expected file must also
// assemble against the test copy of the driver's macro file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/asm_check.h"
#include "support/expected_text.h"
#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

// One conversion in a scratch directory: `input` holds `midi`, the binary
// runs with `args`, and `output` is read back.
struct Conversion {
  ScratchDir dir;
  ProcessResult run;
  std::string text;

  Conversion(const std::string& midi, const std::vector<std::string>& args, const std::string& input,
             const std::string& output) {
    write_file(dir / input, midi);
    run = run_peltrix(args, dir.path());
    if (file_exists(dir / output)) text = read_file(dir / output);
  }
};

// Checks status, console, the whole output file and that it assembles.
void expect_conversion(const std::string& midi, const std::vector<std::string>& args, const std::string& input,
                       const std::string& output, int tracks, const std::string& expected) {
  Conversion c(midi, args, input, output);
  std::string console = console_prefix(input, output);
  for (int t = 1; t <= tracks; ++t) console += track_line(t, t);  // channel t-1 in every case below
  console += completed_tail();
  EXPECT_EQ(0, c.run.status) << c.run.out;
  EXPECT_EQ(console, c.run.out);
  EXPECT_EQ(crlf(expected), c.text);
  EXPECT_TRUE(assembles(c.dir.path(), output));
}

// Format 0, 96 ticks per quarter note: at tick 0 a 4/4 time signature, a tempo
// of 500,000 and program 0 on channel 0, then keys 60, 62, 64 and 65 at
// velocity 100, one quarter note each, and the end at tick 384.
std::string small_song() {
  TrackBuilder t;
  t.time_sig(0, 4, 2).tempo(0, 500000).program(0, 0, 0);
  for (int key : {60, 62, 64, 65}) t.note_on(0, 0, key, 100).note_off(96, 0, key);
  return smf(0, 96, {t.end()});
}

std::string small_track(const std::string& l) {
  return track_head(l, 1, 1) + bar_comment("000") + "\t.byte\tTEMPO , 120*" + l + "_tbs/2\n" +
         "\t.byte\t\tVOICE , 0\n"
         "\t.byte\t\tN24   , Cn3 , v100\n"
         "\t.byte\tW24\n"
         "\t.byte\t\t        Dn3 \n"
         "\t.byte\tW24\n"
         "\t.byte\t\t        En3 \n"
         "\t.byte\tW24\n"
         "\t.byte\t\t        Fn3 \n"
         "\t.byte\tW24\n" +
         bar_comment("001") + kFineLine;
}

TEST(Convert, SmallTrack) {
  expect_conversion(small_song(), {"song.mid"}, "song.mid", "song.s", 1,
                    symbols({}) + small_track("song") + song_header("song", 1, 0));
}

// A conductor track (4/4, tempo 500,000) and a melody on channel 0 at 480
// ticks per quarter note: quarter notes C and E, a half note G, a whole C
// above, velocity 90 (written as 92).
TEST(Convert, TypicalFile) {
  const std::string midi =
      smf(1, 480,
          {TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(),
           TrackBuilder()
               .note_on(0, 0, 60, 90).note_off(480, 0, 60)
               .note_on(0, 0, 64, 90).note_off(480, 0, 64)
               .note_on(0, 0, 67, 90).note_off(960, 0, 67)
               .note_on(0, 0, 72, 90).note_off(1920, 0, 72)
               .end()});
  Symbols s;
  s.lbl = "typical";
  expect_conversion(midi, {"typical.mid"}, "typical.mid", "typical.s", 1,
                    symbols(s) + track_head("typical", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*typical_tbs/2\n"
                        "\t.byte\t\tN24   , Cn3 , v092\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\t        En3 \n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\tN48   , Gn3 \n"
                        "\t.byte\tW48\n" +
                        bar_comment("001") +
                        "\t.byte\t\tN96   , Cn4 \n"
                        "\t.byte\tW96\n" +
                        bar_comment("002") + kFineLine + song_header("typical", 1, 0));
}

TEST(Convert, NoCompressionWritesEveryName) {
  Symbols s;
  s.cmp = 0;
  expect_conversion(small_song(), {"song.mid", "-N"}, "song.mid", "song.s", 1,
                    symbols(s) + track_head("song", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tVOICE , 0\n"
                        "\t.byte\t\tN24   , Cn3 , v100\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\tN24   , Dn3 , v100\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\tN24   , En3 , v100\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\tN24   , Fn3 , v100\n"
                        "\t.byte\tW24\n" +
                        bar_comment("001") + kFineLine + song_header("song", 1, 0));
}

TEST(Convert, LabelAndSongOptions) {
  // An output name of its own gives the label unless -L names one.
  Symbols named;
  named.lbl = "tune";
  named.grp = "012";
  named.rev = "reverb_set+40";
  expect_conversion(small_song(), {"-G12", "song.mid", "tune.asm", "-R", "40"}, "song.mid", "tune.asm", 1,
                    symbols(named) + small_track("tune") + song_header("tune", 1, 0));

  Symbols all;
  all.lbl = "melody";
  all.grp = "005";
  all.pri = "3";
  all.rev = "0";  // a negative reverb is off
  all.mvl = "100";
  expect_conversion(small_song(), {"song.mid", "-Lmelody", "-V100", "/g5", "-P", "3", "-R-5"}, "song.mid", "song.s",
                    1, symbols(all) + small_track("melody") + song_header("melody", 1, 0));
}

// -X: 48 clocks per quarter note; a quarter rest between the second and the
// third note.
TEST(Convert, FortyEightClocksPerQuarter) {
  const std::string midi = smf(0, 96,
                               {TrackBuilder()
                                    .time_sig(0, 4, 2)
                                    .tempo(0, 500000)
                                    .note_on(0, 0, 60, 100).note_off(96, 0, 60)
                                    .note_on(0, 0, 62, 100).note_off(96, 0, 62)
                                    .note_on(96, 0, 64, 100).note_off(96, 0, 64)
                                    .end()});
  Symbols s;
  s.tbs = 2;
  expect_conversion(midi, {"song.mid", "-X"}, "song.mid", "song.s", 1,
                    symbols(s) + track_head("song", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tN48   , Cn3 , v100\n"
                        "\t.byte\tW48\n"
                        "\t.byte\t\t        Dn3 \n"
                        "\t.byte\tW96\n"
                        "\t.byte\t\t        En3 \n"
                        "\t.byte\tW48\n" +
                        bar_comment("001") + kFineLine + song_header("song", 1, 0));
}

// -E: lengths of 25 and 27 clocks keep their remainder as a gate time.
TEST(Convert, ExactGateTimes) {
  const std::string midi = smf(0, 96,
                               {TrackBuilder()
                                    .time_sig(0, 4, 2)
                                    .tempo(0, 500000)
                                    .note_on(0, 0, 60, 100)
                                    .note_on(96, 0, 62, 100)
                                    .note_off(4, 0, 60)    // 60 lasts 100 ticks: 25 clocks
                                    .note_on(92, 0, 64, 100)
                                    .note_off(12, 0, 62)   // 62 lasts 108 ticks: 27 clocks
                                    .note_off(84, 0, 64)
                                    .note_on(0, 0, 65, 100)
                                    .note_off(96, 0, 65)
                                    .end()});
  Symbols s;
  s.exg = 1;
  expect_conversion(midi, {"song.mid", "-E"}, "song.mid", "song.s", 1,
                    symbols(s) + track_head("song", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tN24   , Cn3 , v100, gtp1\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\t        Dn3 , v100, gtp3\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\t        En3 \n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\t        Fn3 \n"
                        "\t.byte\tW24\n" +
                        bar_comment("001") + kFineLine + song_header("song", 1, 0));
}

// Block markers in the conductor track ("[" at the start, "]" at the end of
// the first bar) and two channels in the second track: every track carries
// the block labels and the jump back; -B adds the block table.
TEST(Convert, BlockMarkers) {
  const std::string midi =
      smf(1, 96,
          {TrackBuilder().text(0, 6, "[").time_sig(0, 4, 2).tempo(0, 500000).text(384, 6, "]").end(),
           TrackBuilder()
               .note_on(0, 0, 60, 100)
               .note_on(0, 1, 48, 100)
               .note_off(96, 0, 60).note_on(0, 0, 62, 100)
               .note_off(96, 0, 62).note_on(0, 0, 64, 100)
               .note_off(96, 0, 64).note_on(0, 0, 65, 100)
               .note_off(96, 0, 65)
               .note_off(0, 1, 48)
               .end()});
  const std::string tracks = track_head("song", 1, 1) +
                             "song_1_B1:\n" + bar_comment("000") +
                             "\t.byte\tTEMPO , 120*song_tbs/2\n"
                             "\t.byte\t\tN24   , Cn3 , v100\n"
                             "\t.byte\tW24\n"
                             "\t.byte\t\t        Dn3 \n"
                             "\t.byte\tW24\n"
                             "\t.byte\t\t        En3 \n"
                             "\t.byte\tW24\n"
                             "\t.byte\t\t        Fn3 \n"
                             "\t.byte\tW24\n"
                             "\t.byte\tGOTO\n"
                             "\t .word\tsong_1_B1\n"
                             "song_1_B2:\n" +
                             bar_comment("001") + kFineLine +
                             track_head("song", 2, 2) +
                             "song_2_B1:\n" + bar_comment("000") +
                             "\t.byte\t\tN96   , Cn2 , v100\n"
                             "\t.byte\tW96\n"
                             "\t.byte\tGOTO\n"
                             "\t .word\tsong_2_B1\n"
                             "song_2_B2:\n" +
                             bar_comment("001") + kFineLine;
  expect_conversion(midi, {"song.mid", "-B"}, "song.mid", "song.s", 2, symbols({}) + tracks + song_header("song", 2, 2));
  expect_conversion(midi, {"song.mid"}, "song.mid", "song.s", 2, symbols({}) + tracks + song_header("song", 2, 0));
}

// Format 0 with channels 0 and 1: both take the bar structure, only the
// first output track takes the tempo changes (one at 0, one in mid-bar).
TEST(Convert, FormatZeroTwoChannelsTempoOnFirstOnly) {
  const std::string midi = smf(0, 96,
                               {TrackBuilder()
                                    .time_sig(0, 4, 2)
                                    .tempo(0, 500000)
                                    .program(0, 0, 1)
                                    .program(0, 1, 2)
                                    .note_on(0, 0, 60, 100)
                                    .note_on(0, 1, 48, 100)
                                    .note_off(96, 0, 60).note_on(0, 0, 62, 100)
                                    .tempo(96, 400000)
                                    .note_off(0, 0, 62).note_on(0, 0, 64, 100)
                                    .note_off(0, 1, 48).note_on(0, 1, 43, 100)
                                    .note_off(96, 0, 64).note_on(0, 0, 65, 100)
                                    .note_off(96, 0, 65)
                                    .note_off(0, 1, 43)
                                    .end()});
  expect_conversion(midi, {"song.mid"}, "song.mid", "song.s", 2,
                    symbols({}) + track_head("song", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tVOICE , 1\n"
                        "\t.byte\t\tN24   , Cn3 , v100\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\t        Dn3 \n"
                        "\t.byte\tW24\n"
                        "\t.byte\tTEMPO , 150*song_tbs/2\n"
                        "\t.byte\t\t        En3 \n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\t        Fn3 \n"
                        "\t.byte\tW24\n" +
                        bar_comment("001") + kFineLine + track_head("song", 2, 2) + bar_comment("000") +
                        "\t.byte\t\tVOICE , 2\n"
                        "\t.byte\t\tN48   , Cn2 , v100\n"
                        "\t.byte\tW48\n"
                        "\t.byte\t\t        Gn1 \n"
                        "\t.byte\tW48\n" +
                        bar_comment("001") + kFineLine + song_header("song", 2, 0));
}

// A note of six quarters crosses the bar line: a tie, and its end in the
// second bar ahead of the next note.
TEST(Convert, LongNoteBecomesTieAndEnd) {
  const std::string midi = smf(0, 96,
                               {TrackBuilder()
                                    .time_sig(0, 4, 2)
                                    .tempo(0, 500000)
                                    .note_on(0, 0, 60, 100).note_off(576, 0, 60)
                                    .note_on(0, 0, 62, 100).note_off(96, 0, 62)
                                    .end(96)});
  expect_conversion(midi, {"song.mid"}, "song.mid", "song.s", 1,
                    symbols({}) + track_head("song", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tTIE   , Cn3 , v100\n"
                        "\t.byte\tW96\n" +
                        bar_comment("001") +
                        "\t.byte\tW48\n"
                        "\t.byte\t\tEOT   \n"
                        "\t.byte\t\tN24   , Dn3 \n"
                        "\t.byte\tW48\n" +
                        bar_comment("002") + kFineLine + song_header("song", 1, 0));
}

// A rest of more than two bars, and gaps of 29 and 67 clocks that no single
// wait expresses.
TEST(Convert, RestLongerThanABar) {
  const std::string midi = smf(0, 96,
                               {TrackBuilder()
                                    .time_sig(0, 4, 2)
                                    .tempo(0, 500000)
                                    .note_on(0, 0, 60, 100).note_off(96, 0, 60)
                                    .note_on(788, 0, 62, 100).note_off(96, 0, 62)  // at clock 221
                                    .end(172)})                                   // end at clock 288
      ;
  expect_conversion(midi, {"song.mid"}, "song.mid", "song.s", 1,
                    symbols({}) + track_head("song", 1, 1) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tN24   , Cn3 , v100\n"
                        "\t.byte\tW96\n" +
                        bar_comment("001") + "\t.byte\tW96\n" + bar_comment("002") +
                        "\t.byte\tW28\n"
                        "\t.byte\tW01\n"
                        "\t.byte\t\t        Dn3 \n"
                        "\t.byte\tW66\n"
                        "\t.byte\tW01\n" +
                        bar_comment("003") + kFineLine + song_header("song", 1, 0));
}

// Volume, pan, voice and bend ahead of the first note (written in another
// order in the file), modulation and bend range, a loop label, priority, a
// memory branch to a label of the track, extended parameters, tuning, a
// controller without a command, and the loop jump at the end.
TEST(Convert, ControllerHeavyTrack) {
  const std::string midi = smf(0, 96,
                               {TrackBuilder()
                                    .time_sig(0, 4, 2)
                                    .tempo(0, 500000)
                                    .ctrl(0, 0, 7, 100)
                                    .ctrl(0, 0, 10, 32)
                                    .program(0, 0, 5)
                                    .bend(0, 0, 0x00, 0x40)
                                    .note_on(0, 0, 60, 100)
                                    .note_off(96, 0, 60)
                                    .bend(0, 0, 0x00, 0x50)
                                    .ctrl(0, 0, 1, 20)
                                    .ctrl(0, 0, 20, 12)
                                    .note_on(0, 0, 62, 100)
                                    .note_off(96, 0, 62)
                                    .ctrl(0, 0, 30, 100)
                                    .ctrl(0, 0, 33, 5)
                                    .ctrl(0, 0, 13, 6)
                                    .ctrl(0, 0, 14, 0x10)
                                    .ctrl(0, 0, 15, 1)
                                    .ctrl(0, 0, 17, 1)
                                    .ctrl(0, 0, 12, 3)
                                    .note_on(0, 0, 64, 100)
                                    .note_off(96, 0, 64)
                                    .ctrl(0, 0, 30, 4)
                                    .ctrl(0, 0, 29, 20)
                                    .ctrl(0, 0, 24, 70)
                                    .ctrl(0, 0, 41, 9)
                                    .note_on(0, 0, 65, 100)
                                    .ctrl(48, 0, 29, 30)
                                    .note_off(48, 0, 65)
                                    .ctrl(0, 0, 30, 101)
                                    .end()});
  expect_conversion(midi, {"song.mid"}, "song.mid", "song.s", 1,
                    symbols({}) + track_head("song", 1, 1, false) + bar_comment("000") +
                        "\t.byte\tTEMPO , 120*song_tbs/2\n"
                        "\t.byte\t\tVOICE , 5\n"
                        "\t.byte\t\tVOL   , 100*song_mvl/mxv\n"
                        "\t.byte\t\tPAN   , c_v-32\n"
                        "\t.byte\t\tBEND  , c_v+0\n"
                        "\t.byte\t\tN24   , Cn3 , v100\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\tMOD   , 20\n"
                        "\t.byte\t\tBENDR , 12\n"
                        "\t.byte\t\tBEND  , c_v+16\n"
                        "\t.byte\t\tN24   , Dn3 \n"
                        "\t.byte\tW24\n"
                        "song_1_LOOP:\n"
                        "\t.byte\tPRIO  , 5\n"
                        "song_1_L1:\n"
                        "\t.byte\tMEMACC, mem_beq, 0x10, 3\n"
                        "\t .word\tsong_1_L1\n"
                        "\t.byte\t\tN24   , En3 , v100\n"
                        "\t.byte\tW24\n"
                        "\t.byte\t\tXCMD  , xATTA , 20\n"
                        "\t.byte\t\tTUNE  , c_v+6\n"
                        "\t.byte\t\tN24   , Fn3 \n"
                        "\t.byte\tW12\n"
                        "\t.byte\t\tXCMD  , xATTA , 30\n"
                        "\t.byte\tW12\n" +
                        bar_comment("001") +
                        "\t.byte\tGOTO\n"
                        "\t .word\tsong_1_LOOP\n" +
                        kFineLine + song_header("song", 1, 0));
}

}  // namespace
}  // namespace peltrix::test
