// The long options through the real binary: --help and --version, the values
// --max-events accepts, and the way through for songs that fail by default
// only for a long channel or a note never released. Console bytes are
// compared in the C locale, which the test runner sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/option_table.h"
#include "peltrix/peltrix.h"
#include "support/asm_check.h"
#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

using Names = std::vector<std::string>;

const char kClose[] = "--close-notes";
const char kMore[] = "--max-events=100000";

std::string conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(); }

// `count` notes of a sixteenth each on channel 0 (keys 36 to 59): as many
// events in the channel's list, and few enough bar lines and waits for the
// work lists of 100,000 events.
TrackBuilder long_channel(int count) {
  TrackBuilder b;
  for (int i = 0; i < count; ++i) b.note_on(0, 0, 36 + i % 24, 100).note_off(24, 0, 36 + i % 24);
  return b;
}

// `count` bars of one quarter note and three quarters of rest: few events
// per channel, but a bar line for each note, so the work list is full of
// them after the track's console line is out.
TrackBuilder many_bars(int count) {
  TrackBuilder b;
  for (int i = 0; i < count; ++i) b.note_on(i == 0 ? 0 : 288, 0, 60, 100).note_off(96, 0, 60);
  return b;
}

// A short melody whose last note (C4 at tick 384, bar 2 beat 1 in 4/4) is
// never released; its end of track comes a quarter note later.
TrackBuilder unreleased() {
  return TrackBuilder()
      .note_on(0, 0, 64, 100)
      .note_off(96, 0, 64)
      .note_on(192, 0, 67, 90)
      .note_off(96, 0, 67)
      .note_on(0, 0, 60, 80);
}

TEST(LongOptions, HelpAndVersion) {
  ScratchDir dir;
  ProcessResult help = run_peltrix({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usage_text() + option_help());
  EXPECT_NE(help.out.find("10000 to 1000000"), std::string::npos);
  // Each option once: the list holds what the usage text does not, -B too,
  // which the usage text never listed.
  EXPECT_NE(help.out.find("\n  -B                  Block table: the song header counts the blocks"), std::string::npos);
  EXPECT_EQ(help.out.find("\n  -X "), std::string::npos);
  EXPECT_EQ(help.out.find("-X  48 clock/beet."), help.out.rfind("-X  48 clock/beet."));
  // Each option stands apart from its words, the longest too.
  EXPECT_NE(help.out.find("\n  --channel-settings  A chunk's"), std::string::npos);
  EXPECT_EQ(help.err, "");
  // --help ends the words where it stands: the file name after it is never opened.
  EXPECT_EQ(run_peltrix({"--help", "nosuch.mid"}, dir.path()).status, 0);

  ProcessResult version = run_peltrix({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("peltrix ") + peltrix::version() + " (PELTRIX 1.06a)\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(dir.entries(), Names{});
}

// Every word that is not a known long option, or a value out of range, is a
// usage error: the usage text, status 1, no file, and one line on standard
// error naming the word at fault.
TEST(LongOptions, BadWordsGiveTheUsage) {
  const std::string range = "peltrix: --max-events: N must be a whole number from 10000 to 1000000, not ";
  const struct {
    Names words;
    std::string err;
  } rows[] = {
      {{"--max-events=9999"}, range + "'9999'\n"},  // below the classic capacity
      {{"--max-events=1000001"}, range + "'1000001'\n"},  // above the limit
      {{"--max-events="}, range + "''\n"},  // no value
      {{"--max-events"}, range + "'song.mid'\n"},  // the next word is its value
      {{"--max-events=12x"}, range + "'12x'\n"},  // trailing garbage
      {{"--max-events=+20000"}, range + "'+20000'\n"},  // a sign is no digit
      {{"--max-events= 20000"}, range + "' 20000'\n"},  // nor is a blank
      {{"--max-events=99999999999999999999"}, range + "'99999999999999999999'\n"},
      {{"--close-notes=1"}, "peltrix: --close-notes=1: --close-notes takes no value\n"},
      // Long options are case sensitive; the one meant is named.
      {{"--Close-notes"}, "peltrix: --Close-notes: unknown option; did you mean --close-notes?\n"},
      {{"--verbose"}, "peltrix: --verbose: unknown option\n"},
      {{"--"}, "peltrix: --: unknown option\n"},
      {{"-q", "--help"}, "peltrix: -q: unknown option\n"},  // the bad word comes first
      {{"-"}, "peltrix: -: an option letter is missing\n"},
      {{"a.mid", "b.s"}, "peltrix: song.mid: a third file name; the command takes an input file and an output file\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.words[0]);
    ScratchDir dir;
    write_file(dir / "song.mid", smf(1, 96, {conductor(), unreleased().end()}));
    Names args = row.words;
    args.push_back("song.mid");
    ProcessResult r = run_peltrix(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage_text());
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(dir.entries(), Names{"song.mid"});
  }
  // A value after a space, as after '='; a value missing at the end.
  ScratchDir dir;
  write_file(dir / "song.mid", smf(1, 96, {conductor(), unreleased().end()}));
  EXPECT_EQ(run_peltrix({"song.mid", "--max-events", "20000", kClose}, dir.path()).status, 0);
  const ProcessResult bare = run_peltrix({"song.mid", "--report"}, dir.path());
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.err, "peltrix: --report: needs a value (--report=FILE)\n");
  // The bare command asks for the usage text, and hears where the rest is.
  EXPECT_EQ(run_peltrix({}, dir.path()).err, "peltrix: --help lists every option, the long ones too\n");
}

// The long options change nothing for a song that converts without them,
// wherever they stand among the classic words; the limits are accepted.
TEST(LongOptions, NoChangeForASongThatConverts) {
  ScratchDir dir;
  const std::string song = smf(1, 96, {conductor(), long_channel(40).end()});
  write_file(dir / "song.mid", song);
  ProcessResult plain = run_peltrix({"song.mid", "-Lsong"}, dir.path());
  ASSERT_EQ(plain.status, 0);
  const std::string text = read_file(dir / "song.s");
  for (const Names& args : {Names{"song.mid", "--max-events=1000000", "-Lsong", kClose},
                            Names{"--max-events=10000", "song.mid", "-L", "song"},
                            Names{kClose, "song.mid", kMore, "-Lsong"}}) {
    ProcessResult r = run_peltrix(args, dir.path());
    EXPECT_EQ(r.status, 0) << args[1];
    EXPECT_EQ(r.out, plain.out) << args[1];
    EXPECT_EQ(r.err, "") << args[1];
    EXPECT_EQ(read_file(dir / "song.s"), text) << args[1];
  }
}

// Songs that fail by default only for a channel of 12,000 events, a track
// of more bars than a work list holds, a note never released, or a long
// channel with a note never released, convert with --max-events=100000 --close-notes,
// and the output assembles with no undefined symbol.
TEST(WayThrough, LongChannelAndUnreleasedNote) {
  const std::string closed_warning =
      "peltrix: song.mid: warning: track chunk 2, channel 1: note C3 (key 60) at tick 384 (bar 2 beat 1) is never "
      "released; --close-notes ends it at the end of its track, tick 480 (bar 2 beat 2)\n";
  struct Row {
    const char* what;
    std::string file;
    Msg fails_with;          // by default
    std::string warnings;    // with the two options
    bool line_before_error = false;
  };
  const Row rows[] = {
      {"a channel of 12,000 events", smf(1, 96, {conductor(), long_channel(12000).end()}), Msg::kTooMany, ""},
      {"bar lines beyond the work list", smf(1, 96, {conductor(), many_bars(9000).end()}), Msg::kTooMany, "",
       true},
      {"a note never released", smf(1, 96, {conductor(), unreleased().end(96)}), Msg::kKeyOff, closed_warning},
      {"both in one track", smf(1, 96, {conductor(), unreleased().raw(long_channel(12000).str()).end(96)}),
       Msg::kKeyOff, "peltrix: song.mid: warning: track chunk 2, channel 1: note C3 (key 60) at tick 384 (bar 2 "
                     "beat 1) is never released; --close-notes ends it at the end of its track, tick 288480 (bar "
                     "752 beat 2)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / "song.mid", row.file);
    ProcessResult plain = run_peltrix({"song.mid"}, dir.path());
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.out, console_prefix("song.mid", "song.s") + (row.line_before_error ? track_line(1, 1) : "") +
                             error_tail(row.fails_with));
    EXPECT_TRUE(diagnostic_lines(plain.err)) << plain.err;
    EXPECT_EQ(dir.entries(), Names{"song.mid"});

    ProcessResult r = run_peltrix({"song.mid", kMore, kClose}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, console_prefix("song.mid", "song.s") + track_line(1, 1) + completed_tail());
    EXPECT_EQ(r.err, row.warnings);
    EXPECT_TRUE(assembles(dir.path(), "song.s"));
  }
}

// A note ended by --close-notes is the note an explicit note-off at the end
// of its track would give, and one that starts at the end is left out like
// any note of no length.
TEST(WayThrough, ClosedNoteIsTheNoteOffAtTheEnd) {
  ScratchDir dir;
  write_file(dir / "open.mid", smf(1, 96, {conductor(), unreleased().end(96)}));
  write_file(dir / "closed.mid", smf(1, 96, {conductor(), unreleased().note_off(96, 0, 60).end()}));
  write_file(dir / "at_end.mid", smf(1, 96, {conductor(), unreleased().end()}));
  write_file(dir / "dropped.mid", smf(1, 96, {conductor(), unreleased().note_off(0, 0, 60).end()}));
  ASSERT_EQ(run_peltrix({"open.mid", "-Lsong", kClose}, dir.path()).status, 0);
  ASSERT_EQ(run_peltrix({"closed.mid", "-Lsong"}, dir.path()).status, 0);
  EXPECT_EQ(read_file(dir / "open.s"), read_file(dir / "closed.s"));

  ProcessResult r = run_peltrix({"at_end.mid", "-Lsong", kClose}, dir.path());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "peltrix: at_end.mid: warning: track chunk 2, channel 1: note C3 (key 60) at tick 384 (bar 2 beat 1) is "
            "never released; --close-notes leaves it out: it starts at the end of its track\n");
  ASSERT_EQ(run_peltrix({"dropped.mid", "-Lsong"}, dir.path()).status, 0);
  EXPECT_EQ(read_file(dir / "at_end.s"), read_file(dir / "dropped.s"));
}

}  // namespace
}  // namespace peltrix::test
