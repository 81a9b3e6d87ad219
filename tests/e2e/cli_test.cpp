// The converter as a user runs it: the exact console bytes, the exit status,
// and whether the output file exists afterwards, with CR LF line ends when it
// does. What the output holds line by line is checked elsewhere.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

using Names = std::vector<std::string>;

// A conductor track, then one track with notes on channels 0 and 2 and a
// controller alone on channel 1 (which makes no output track).
std::string tiny_song() {
  return smf(1, 96,
             {TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(384),
              TrackBuilder()
                  .program(0, 0, 0)
                  .ctrl(0, 1, 7, 100)
                  .note_on(0, 0, 60, 100)
                  .note_on(0, 2, 64, 90)
                  .note_off(96, 0, 60)
                  .note_off(0, 2, 64)
                  .end()});
}

std::string track_lines(const std::vector<std::pair<int, int>>& lines) {
  std::string out;
  for (auto [track, ch] : lines) out += track_line(track, ch);
  return out;
}

TEST(Console, NoArgumentsPrintsUsage) {
  ScratchDir dir;
  ProcessResult r = run_peltrix({}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, usage_text());
  EXPECT_EQ(r.err, "peltrix: --help lists every option, the long ones too\n");
}

// A bad command line is refused before any file is looked at.
TEST(Console, UsageErrorsTouchNoFile) {
  const std::vector<Names> rows = {
      {"-q", "song.mid"},
      {"song.mid", "-L"},
      {"song.mid", "out.s", "third"},
  };
  for (const Names& args : rows) {
    ScratchDir dir;
    write_file(dir / "song.mid", tiny_song());
    ProcessResult r = run_peltrix(args, dir.path());
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
    EXPECT_EQ(r.out, usage_text());
    EXPECT_EQ(dir.entries(), Names{"song.mid"});
  }
}

// The output is opened after the input: a missing input creates nothing and
// leaves an existing file of the output's name as it was.
TEST(Console, MissingInput) {
  struct Row {
    Names args;
    std::string fn1, fn2;
    bool output_exists;
  };
  const Row rows[] = {
      {{"nosuch.mid"}, "nosuch.mid", "nosuch.s", false},
      {{"nosuch.mid"}, "nosuch.mid", "nosuch.s", true},
      {{"nosuch"}, "nosuch.MID", "nosuch.s", true},
      {{"nosuch.mid", "out.s"}, "nosuch.mid", "out.s", true},
      // A '%' in the name is printed as it stands, never read as a format.
      {{"a%s%n%d.mid"}, "a%s%n%d.mid", "a%s%n%d.s", false},
  };
  const std::string old_bytes("keep\r\nme\n\x00\xFF", 11);
  for (const Row& row : rows) {
    ScratchDir dir;
    if (row.output_exists) write_file(dir / row.fn2, old_bytes);
    ProcessResult r = run_peltrix(row.args, dir.path());
    EXPECT_EQ(r.status, 2) << row.fn1;
    EXPECT_EQ(r.out, console_prefix(row.fn1, row.fn2) + error_tail(Msg::kOpen, row.fn1));
    if (row.output_exists) {
      EXPECT_EQ(read_file(dir / row.fn2), old_bytes) << row.fn1;
    } else {
      EXPECT_EQ(dir.entries(), Names{}) << row.fn1;
    }
  }
  // A folder cannot be opened as the input, although the system may let its
  // open for reading succeed and fail only the reads.
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "folder.mid").c_str(), 0755), 0);
  ProcessResult r = run_peltrix({"folder.mid"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, console_prefix("folder.mid", "folder.s") + error_tail(Msg::kOpen, "folder.mid"));
  EXPECT_EQ(dir.entries(), Names{"folder.mid"});
}

// Failures after the output was opened remove it again; whatever was printed
// before the error stays on the console.
TEST(Console, FatalErrorsRemoveTheOutput) {
  const std::string keyoff_on_second_channel =
      smf(0, 96,
          {TrackBuilder().note_on(0, 0, 60, 100).note_on(0, 1, 62, 100).note_off(96, 0, 60).end()});
  struct Row {
    const char* what;
    std::string file;
    std::string tail;  // console text after the two file-name lines
  };
  const Row rows[] = {
      {"empty file", "", error_tail(Msg::kInvalid, "song.mid")},
      {"no header at 0 or 128", std::string(200, 'x'), error_tail(Msg::kInvalid, "song.mid")},
      {"format 2", header(2, 1, 96) + track(TrackBuilder().end()), error_tail(Msg::kFormat2)},
      {"time-code division", header(1, 1, 0xE728) + track(TrackBuilder().end()),
       error_tail(Msg::kInvalid, "timebase")},
      {"division 0", header(1, 1, 0) + track(TrackBuilder().end()), error_tail(Msg::kInvalid, "timebase")},
      {"file ends inside the header", header(0, 1, 96).substr(0, 12), error_tail(Msg::kInvalid, "timebase")},
      {"more tracks announced than present", header(1, 2, 96) + track(TrackBuilder().end()),
       error_tail(Msg::kInvalid, "song.mid")},
      {"note-off missing on the second channel", keyoff_on_second_channel,
       track_lines({{1, 1}}) + error_tail(Msg::kKeyOff)},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    write_file(dir / "song.mid", row.file);
    ProcessResult r = run_peltrix({"song.mid"}, dir.path());
    EXPECT_EQ(r.status, 2) << row.what;
    EXPECT_EQ(r.out, console_prefix("song.mid", "song.s") + row.tail) << row.what;
    EXPECT_EQ(dir.entries(), Names{"song.mid"}) << row.what;
  }
}

// Names longer than their 260-byte buffers are refused right after the banner,
// before anything is opened or created.
TEST(Console, NameTooLong) {
  const std::string dir_part = std::string(200, 'd') + "/";
  struct Row {
    std::string input;
    std::string refused;
  };
  const Row rows[] = {
      {std::string(256, 'a') + ".mid", std::string(256, 'a') + ".mid"},         // input of 260 bytes
      {dir_part + std::string(55, 'a'), dir_part + std::string(55, 'a') + ".MID"},  // 260 with ".MID"
      {dir_part + std::string(57, 'a') + ".", dir_part + std::string(57, 'a') + ".s"},  // default output
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    ProcessResult r = run_peltrix({row.input}, dir.path());
    EXPECT_EQ(r.status, 2) << row.input.size();
    EXPECT_EQ(r.out, banner_text() + error_tail(Msg::kOpen, row.refused)) << row.input.size();
    EXPECT_EQ(dir.entries(), Names{});
  }
}

// Writing the input over itself would destroy it: the open message names the
// output, and the input keeps its bytes.
TEST(Console, OutputIsTheInput) {
  struct Row {
    Names args;
    std::string fn1, fn2;
  };
  const Row rows[] = {
      {{"song.s"}, "song.s", "song.s"},  // the default output name is the input's
      {{"song.s", "song.s"}, "song.s", "song.s"},
      {{"song.s", "./song.s"}, "song.s", "./song.s"},
      {{"song.s", "link.s"}, "song.s", "link.s"},  // a hard link to the input
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    const std::string bytes = tiny_song();
    write_file(dir / "song.s", bytes);
    ASSERT_EQ(link((dir / "song.s").c_str(), (dir / "link.s").c_str()), 0);
    ProcessResult r = run_peltrix(row.args, dir.path());
    EXPECT_EQ(r.status, 2) << row.fn2;
    EXPECT_EQ(r.out, console_prefix(row.fn1, row.fn2) + error_tail(Msg::kOpen, row.fn2)) << row.fn2;
    EXPECT_EQ(read_file(dir / "song.s"), bytes) << row.fn2;
    EXPECT_EQ(dir.entries(), (Names{"link.s", "song.s"}));
  }
}

// Complete runs: one track line per channel with notes, at most sixteen.
TEST(Console, CompleteRuns) {
  TrackBuilder sixteen;  // notes on every channel of one track
  for (int ch = 0; ch < 16; ++ch) sixteen.note_on(0, ch, 60 + ch, 100);
  for (int ch = 0; ch < 16; ++ch) sixteen.note_off(ch == 0 ? 96 : 0, ch, 60 + ch);
  sixteen.end();
  std::vector<std::pair<int, int>> first_sixteen;
  for (int i = 1; i <= 16; ++i) first_sixteen.push_back({i, i});

  struct Row {
    const char* what;
    std::string file;
    Names args;
    std::string fn1, fn2;
    std::vector<std::pair<int, int>> tracks;  // output track, channel as printed
    std::string err = "";                     // standard error: silent unless a warning is due
  };
  const Row rows[] = {
      {"format 1", tiny_song(), {"song.mid"}, "song.mid", "song.s", {{1, 1}, {2, 3}}},
      {"options and an output name", tiny_song(), {"-x", "song", "-e", "out.asm", "-n", "-b", "-r5", "-Llab"},
       "song.MID", "out.asm", {{1, 1}, {2, 3}}},
      {"format 0",
       smf(0, 480,
           {TrackBuilder().tempo(0, 400000).note_on(0, 9, 36, 127).note_on(240, 0, 72, 64).note_off(0, 9, 36)
                .note_off(240, 0, 72).end()}),
       {"song.mid"}, "song.mid", "song.s", {{1, 1}, {2, 10}}},  // channels in order 0..15
      {"no notes",
       smf(1, 96, {TrackBuilder().time_sig(0, 3, 2).tempo(0, 0).end(288),
                   TrackBuilder().program(0, 0, 5).ctrl(0, 0, 7, 90).end(96)}),
       {"song.mid"}, "song.mid", "song.s", {}},
      {"seventeen channels with notes", smf(1, 96, {sixteen, TrackBuilder().note_on(0, 0, 48, 80).note_off(24, 0, 48).end()}),
       {"song.mid"}, "song.mid", "song.s", first_sixteen,
       "peltrix: song.mid: warning: track chunk 2, channel 1: holds notes but is left out: 16 output tracks, the "
       "most a song can have, were already written\n"},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    write_file(dir / row.fn1, row.file);
    ProcessResult r = run_peltrix(row.args, dir.path());
    EXPECT_EQ(r.status, 0) << row.what;
    EXPECT_EQ(r.out, console_prefix(row.fn1, row.fn2) + track_lines(row.tracks) + completed_tail()) << row.what;
    EXPECT_EQ(r.err, row.err) << row.what;
    ASSERT_TRUE(file_exists(dir / row.fn2)) << row.what;
    const std::string out = read_file(dir / row.fn2);
    EXPECT_FALSE(out.empty()) << row.what;
    EXPECT_TRUE(crlf_lines(out)) << row.what;
  }
}

// An absolute input name is a file name, not an option; the output goes next
// to it, whatever the working directory.
TEST(Console, AbsoluteInputName) {
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir / "song.mid", tiny_song());
  ProcessResult r = run_peltrix({dir / "song.mid"}, elsewhere.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, console_prefix(dir / "song.mid", dir / "song.s") + track_lines({{1, 1}, {2, 3}}) +
                       completed_tail());
  EXPECT_TRUE(file_exists(dir / "song.s"));
  EXPECT_EQ(elsewhere.entries(), Names{});
}

}  // namespace
}  // namespace peltrix::test
