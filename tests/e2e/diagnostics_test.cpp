// What a failed run says on standard error, for each class of failure, and
// the warnings of runs that succeed. The console bytes stay exactly what they
// were; these tests run in the C locale (the test runner sets it) and look at standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

using Names = std::vector<std::string>;

// Ends the expected line of each failure that damaged bytes can cause; rows for a refused format,
// a time signature, a note left open or a full list end with a plain newline instead.
const std::string kDamaged = "; the file may be damaged: save it again from its editor\n";

// A first track in 4/4 (the 2 is the power of two of the denominator, as the 1/64 row's 6 shows)
// at 500000 microseconds per quarter, 120 beats per minute, both set at tick 0.
std::string conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(); }
// One note of key 60 on the first channel (0 here, channel 1 in the messages), released 96 ticks
// later: one quarter at the division of 96 that every song here uses.
std::string melody() { return TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).end(); }

// One row per class of failure: the file, the words, and the one line on
// standard error, exactly. Status 2 and the console's message are as always.
TEST(Diagnostics, OneLinePerFailure) {
  TrackBuilder full_channel;
  // 10000 controller 7 events at tick 0 fill the channel's list before the note adds more. The
  // "raised limit" row passes --max-events=10000 and expects the same line, so 10000 is also the
  // default.
  for (int i = 0; i < 10000; ++i) full_channel.ctrl(0, 0, 7, 100);
  full_channel.note_on(0, 0, 60, 100).note_off(96, 0, 60).end();
  TrackBuilder bars;  // one note per bar: bar lines overflow the work list
  // Each note starts 288 ticks after the previous note-off, 384 after the previous note-on. That
  // is one 4/4 bar at 96 ticks a quarter, so 6000 notes span 6000 bars, each with its bar line in
  // the work list.
  for (int i = 0; i < 6000; ++i) bars.note_on(i == 0 ? 0 : 288, 0, 60, 100).note_off(96, 0, 60);
  bars.end();
  TrackBuilder tempos;
  // 1000 tempo changes one tick apart, in the chunk that becomes the first track. At the default
  // limit of 10000 this list holds a tenth of that, and the expected line says more than 1000.
  for (int i = 0; i < 1000; ++i) tempos.tempo(1, 500000);
  tempos.end();
  // A valid file whose last 5 or 8 bytes the rows below cut off, leaving the reader inside a track
  // event. The offset in the expected line is the cut length, where the bytes run out.
  const std::string cut = smf(1, 96, {conductor(), melody()});
  // Shared by the two rows that fill the channel list, at the default limit and at
  // --max-events=10000.
  const std::string too_many_channel =
      "peltrix: song.mid: track chunk 2, channel 1: more than 10000 events in the channel's list; "
      "--max-events=N lets each list hold up to N events (at most 1000000)\n";

  // One expected failure: the input's bytes, the command line and the whole of standard error.
  struct Row {
    // Shown by SCOPED_TRACE when a check of this row fails.
    const char* what;
    std::string file;  // written as song.mid unless empty
    // The command line after the program's name; the loop reads args[0], so every row needs at
    // least one.
    Names args;
    // All of standard error, compared exactly.
    std::string err;
  };
  const Row rows[] = {
      {"missing input", "", {"nosuch.mid"}, "peltrix: nosuch.mid: cannot open the input: No such file or directory\n"},
      {"input is a folder", "", {"folder.mid"}, "peltrix: folder.mid: cannot open the input: Is a directory\n"},
      {"output is a folder", melody(), {"song.mid", "outdir"},
       "peltrix: outdir: cannot open the output: Is a directory\n"},
      {"output is the input", smf(1, 96, {conductor(), melody()}), {"song.mid", "./song.mid"},
       "peltrix: ./song.mid: the output is the input file itself; name another output file\n"},
      {"not a MIDI file", "just some text", {"song.mid"},
       "peltrix: song.mid: no MThd header at byte 0 or 128: this is not a Standard MIDI File (at byte offset 0)" +
           kDamaged},
      {"format 2", header(2, 1, 96) + track(melody()), {"song.mid"},
       "peltrix: song.mid: the header gives format 2; only formats 0 and 1 can be converted (save the song as "
       "format 1)\n"},
      {"division 0", header(1, 1, 0) + track(melody()), {"song.mid"},
       "peltrix: song.mid: the header's division (ticks per quarter note) is 0 (at byte offset 12)" + kDamaged},
      {"time code division after a 128-byte block", std::string(128, 'x') + header(1, 1, 0xE728) + track(melody()),
       {"song.mid"},
       "peltrix: song.mid: the header's division uses time-code timing; only ticks per quarter note can be "
       "converted (at byte offset 140)" + kDamaged},
      {"time signature with no whole bar", smf(1, 96, {TrackBuilder().time_sig(0, 1, 6).end(), melody()}),
       {"song.mid"},
       "peltrix: song.mid: track chunk 1 (tempo, time signatures and block markers): the time signature 1/64 "
       "gives no whole bar length in clocks (-X doubles the clocks)\n"},
      {"track cut short", cut.substr(0, cut.size() - 5), {"song.mid"},
       "peltrix: song.mid: track chunk 2: the file ends inside a track event (cut short, or a track without its "
       "end-of-track event) (at byte offset " + std::to_string(cut.size() - 5) + ")" + kDamaged},
      // Closing notes needs the track read to its end: damage stays the failure.
      {"note never released in a track cut short", cut.substr(0, cut.size() - 8), {"song.mid", "--close-notes"},
       "peltrix: song.mid: track chunk 2: the file ends inside a track event (cut short, or a track without its "
       "end-of-track event) (at byte offset " + std::to_string(cut.size() - 8) + ")" + kDamaged},
      {"status byte no track may hold",
       smf(1, 96, {conductor(), TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).raw(bytes({0, 0xF4}))
                                    .end()}),
       {"song.mid"},
       // header 14, conductor chunk 8 + 19, track chunk header 8, then 4 + 4 bytes of notes
       "peltrix: song.mid: track chunk 2: a status byte that no track event may have (at byte offset 57)" +
           kDamaged},
      {"more tracks announced than present", header(1, 3, 96) + track(conductor()) + track(melody()), {"song.mid"},
       "peltrix: song.mid: looking for track chunk 3: no further MTrk chunk before the end of the file (the header "
       "may announce more tracks than the file holds) (at byte offset 61)" + kDamaged},
      {"tempo 0", smf(1, 96, {TrackBuilder().tempo(0, 0).end(), melody()}), {"song.mid"},
       "peltrix: song.mid: track chunk 2, channel 1: a tempo event of the first track says 0 microseconds per "
       "quarter note" + kDamaged},
      {"note never released",
       smf(1, 96, {conductor(), TrackBuilder().note_on(0, 0, 64, 100).note_off(96, 0, 64)
                                    .note_on(288, 2, 61, 100).end(96)}),
       {"song.mid"},
       "peltrix: song.mid: track chunk 2, channel 3: note C#3 (key 61) at tick 384 (bar 2 beat 1) is never "
       "released (no note-off before the end of its track); add the note-off, or --close-notes ends such a note "
       "at the end of its track\n"},
      // 3/4 for two bars, then 6/8 from tick 576: tick 912 is bar 4, the second eighth.
      {"note never released after meter changes",
       smf(1, 96, {TrackBuilder().time_sig(0, 3, 2).time_sig(576, 6, 3).end(),
                   TrackBuilder().note_on(912, 15, 0, 100).end(1)}),
       {"song.mid"},
       "peltrix: song.mid: track chunk 2, channel 16: note C-2 (key 0) at tick 912 (bar 4 beat 2) is never "
       "released (no note-off before the end of its track); add the note-off, or --close-notes ends such a note "
       "at the end of its track\n"},
      {"channel list full", smf(1, 96, {conductor(), full_channel}), {"song.mid"}, too_many_channel},
      {"channel list full at the raised limit", smf(1, 96, {conductor(), full_channel}),
       {"song.mid", "--max-events=10000"}, too_many_channel},
      {"work list full", smf(1, 96, {conductor(), bars}), {"song.mid"},
       "peltrix: song.mid: track chunk 2, channel 1: more than 10000 events in the track's work list (its events "
       "with bar lines, ties and waits added); --max-events=N lets each list hold up to N events (at most "
       "1000000)\n"},
      {"conductor list full", smf(1, 96, {tempos, melody()}), {"song.mid"},
       "peltrix: song.mid: track chunk 1 (tempo, time signatures and block markers): more than 1000 tempo "
       "changes, time signatures and block markers in the first track; --max-events=N lets this list hold up to "
       "N/10 of them (N at most 1000000)\n"},
  };
  // Each row runs in a fresh scratch directory, so a file or folder made for one row never reaches
  // the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    if (!row.file.empty()) write_file(dir / "song.mid", row.file);
    // Only the row that names "outdir" as its output gets this directory, and making it one is
    // what keeps the output from opening.
    if (row.args.size() > 1 && row.args[1] == "outdir") {
      ASSERT_EQ(mkdir((dir / "outdir").c_str(), 0755), 0);
    }
    // Likewise "folder.mid" is made a directory, so opening it as input gives the system's "Is a
    // directory".
    if (row.args[0] == "folder.mid") {
      ASSERT_EQ(mkdir((dir / "folder.mid").c_str(), 0755), 0);
    }
    // Runs in the scratch directory, so the relative names in args resolve there.
    const ProcessResult r = run_peltrix(row.args, dir.path());
    // Every class of failure exits with status 2.
    EXPECT_EQ(r.status, 2);
    // The console still prints its ERROR line; standard error carries the detail beside it.
    EXPECT_NE(r.out.find("\nERROR : "), std::string::npos);
    // Exact match: the one line, with nothing before or after it.
    EXPECT_EQ(r.err, row.err);
  }
}

// A write that fails is reported with the system's reason.
TEST(Diagnostics, WriteFailureGivesTheSystemsReason) {
  ScratchDir dir;
  write_file(dir / "song.mid", smf(1, 96, {conductor(), melody()}));
  // This test expects the third argument, 100, to make writing song.s fail. song.s is the default
  // output name for song.mid, as the expected line shows.
  const ProcessResult r = run_peltrix({"song.mid"}, dir.path(), 100);
  EXPECT_EQ(r.status, 2);
  // The reason after the last colon is the system's own message for the failing write, worded as
  // in the C locale.
  EXPECT_EQ(r.err, "peltrix: song.s: cannot write the output: File too large\n");
}

// The conductor list grows with --max-events too: a tenth of the work lists.
TEST(Diagnostics, ConductorListGrowsWithMaxEvents) {
  TrackBuilder tempos;
  // 1999 tempo changes; the limit is the --max-events value divided by ten.
  for (int i = 0; i < 1999; ++i) tempos.tempo(1, 500000);
  ScratchDir dir;
  write_file(dir / "song.mid", smf(1, 96, {tempos.end(), melody()}));
  // 20000 / 10 = 2000 entries, enough for this track, so the run succeeds.
  EXPECT_EQ(run_peltrix({"song.mid", "--max-events=20000"}, dir.path()).status, 0);
  // 19999 / 10 rounds down to 1999, the limit the expected text names.
  const ProcessResult r = run_peltrix({"song.mid", "--max-events=19999"}, dir.path());
  EXPECT_EQ(r.status, 2);
  // Streaming r.err prints the whole message when the text is not found.
  EXPECT_NE(r.err.find("more than 1999 tempo changes"), std::string::npos) << r.err;
}

// Each row must exit 0, print no ERROR on the console and exactly its warnings on standard error.
// Rows with a same_as file also show that the warned run writes what a quiet one does.
TEST(Warnings, SurprisesOfARunThatSucceeds) {
  TrackBuilder sixteen;  // notes on every channel of one track
  for (int ch = 0; ch < 16; ++ch) sixteen.note_on(0, ch, 60 + ch, 100);
  // Only channel 0's note-off carries the 96-tick delta and the rest follow at delta 0, so all
  // sixteen notes, keys 60 to 75, sound from tick 0 to tick 96.
  for (int ch = 0; ch < 16; ++ch) sixteen.note_off(ch == 0 ? 96 : 0, ch, 60 + ch);
  sixteen.end();
  // Left out after 16 output tracks: channels 4 and 10 of the next track,
  // whose damage after its notes changes nothing.
  const std::string later = TrackBuilder()
                                .note_on(0, 3, 50, 90)
                                .note_off(24, 3, 50)
                                .note_on(0, 9, 36, 90)
                                .raw(bytes({0, 0xF4}))
                                .end();
  // Three chunks and no separate conductor: chunk 1 fills the 16 output tracks, chunk 2 is
  // `later`, and the third holds no track data. Its row compares with `kept`, so neither later
  // chunk may change song.s.
  const std::string left_out = smf(1, 96, {sixteen, later, "garbage"});
  // The sixteen-channel chunk alone.
  const std::string kept = smf(1, 96, {sixteen});

  // A run that must succeed, with the warnings it must print.
  struct Row {
    const char* what;
    std::string file;
    Names args;
    // When set, it is converted again and compared.
    std::string same_as;  // a file that converts to the same output without the warning, if any
    std::string err;
  };
  const Row rows[] = {
      {"clean song", smf(1, 96, {conductor(), melody()}), {"song.mid"}, "", ""},
      // A track name that begins with '[' is read as a block marker all the
      // same (a text event of the same words converts alike), and told.
      {"a track name read as a block marker",
       smf(1, 96, {TrackBuilder().text(0, 3, "[WIP] battle theme").time_sig(0, 4, 2).tempo(0, 500000).end(), melody()}),
       {"song.mid"},
       smf(1, 96, {TrackBuilder().text(0, 1, "[WIP] battle theme").time_sig(0, 4, 2).tempo(0, 500000).end(), melody()}),
       "peltrix: song.mid: warning: track chunk 1: tick 0 (bar 1 beat 1): a track name (meta event 3) that begins "
       "with '[' is read as a block marker and starts block 1: every track gets the label song_<track>_B1 there "
       "(song_1_B1 in track 1), and every later block is numbered one higher; if it is no marker, begin it "
       "otherwise (block markers are text or marker events)\n"},
      {"an instrument name read as a block marker",
       smf(1, 96, {TrackBuilder().text(0, 4, "[lead]").time_sig(0, 4, 2).tempo(0, 500000).end(), melody()}),
       {"song.mid"},
       smf(1, 96, {TrackBuilder().text(0, 1, "[lead]").time_sig(0, 4, 2).tempo(0, 500000).end(), melody()}),
       "peltrix: song.mid: warning: track chunk 1: tick 0 (bar 1 beat 1): an instrument name (meta event 4) that "
       "begins with '[' is read as a block marker and starts block 1: every track gets the label song_<track>_B1 "
       "there (song_1_B1 in track 1), and every later block is numbered one higher; if it is no marker, begin it "
       "otherwise (block markers are text or marker events)\n"},
      {"label from an output name with a blank", smf(1, 96, {conductor(), melody()}), {"song.mid", "Route 101.s"},
       "",
       "peltrix: Route 101.s: warning: label \"Route 101\" is written as \"Route_101\": a blank cannot stand in a "
       "symbol\n"},
      {"label starting with a digit", smf(1, 96, {conductor(), melody()}), {"song.mid", "-L1st"}, "",
       "peltrix: song.s: warning: the label '1st' is not a valid assembler symbol: it starts with a digit (a symbol "
       "holds letters, digits, '_', '.' and '$', and does not start with a digit); every symbol of the output "
       "begins with it: choose one with -L, for example -L_1st\n"},
      {"valid label of every kind of character", smf(1, 96, {conductor(), melody()}), {"song.mid", "-L_a.b$9"},
       "", ""},
      {"notes of no length", smf(1, 96, {conductor(), TrackBuilder().note_on(0, 0, 60, 100).note_off(0, 0, 60)
                                                   .note_on(96, 0, 62, 100).note_on(0, 0, 62, 100)
                                                   .note_off(96, 0, 62).note_off(0, 0, 62).end()}),
       {"song.mid"}, "",
       "peltrix: song.mid: warning: track chunk 2, channel 1: 1 note of no length (note-off at the time of the "
       "note-on) left out, C3 (key 60) at tick 0 (bar 1 beat 1)\n"
       "peltrix: song.mid: warning: track chunk 2, channel 1: a second note-on of D3 (key 62) at the same tick, "
       "tick 96 (bar 1 beat 2), is played as one note with the first\n"},
      {"channels after 16 output tracks", left_out, {"song.mid"}, kept,
       "peltrix: song.mid: warning: track chunk 2, channel 4: holds notes but is left out: 16 output tracks, the "
       "most a song can have, were already written\n"
       "peltrix: song.mid: warning: track chunk 2, channel 10: holds notes but is left out: 16 output tracks, the "
       "most a song can have, were already written\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    // Unlike the failure table, every row here has a file.
    write_file(dir / "song.mid", row.file);
    const ProcessResult r = run_peltrix(row.args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos);
    EXPECT_EQ(r.err, row.err);
    // Rows without a comparison file stop after the warning checks.
    if (row.same_as.empty()) continue;
    write_file(dir / "same.mid", row.same_as);
    // Converts the comparison file to song.s.ref. -Lsong gives it the label song so its symbols
    // can equal those of song.s, and this run must be silent.
    const ProcessResult s = run_peltrix({"same.mid", "song.s.ref", "-Lsong"}, dir.path());
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
    // The warned run's assembly text must equal the quiet one's, byte for byte.
    EXPECT_EQ(read_file(dir / "song.s"), read_file(dir / "song.s.ref"));
    // Console lines before the first "Track1" are skipped. From there on both runs must print the
    // same, so the warning changed no track.
    EXPECT_EQ(r.out.substr(r.out.find("Track1")), s.out.substr(s.out.find("Track1")));
  }
}

}  // namespace
}  // namespace peltrix::test
