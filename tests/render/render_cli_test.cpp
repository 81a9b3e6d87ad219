// The renderer's command line end to end: statuses, messages, output names,
// and that a failed run leaves nothing behind and never touches its input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "peltrix/peltrix.h"
#include "render/render_run.h"
#include "support/render_check.h"
#include "support/run_binary.h"
#include "support/score.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

// A small song as the converter writes it: two tracks, a pattern call, a tie.
const char kSong[] =
    "\t.include \"SeqMacro.s\"\n\n"
    "\t.equ\tsong_grp, voicegroup000\n\t.equ\tsong_pri, 0\n\t.equ\tsong_rev, 0\n\t.equ\tsong_mvl, 127\n"
    "\t.equ\tsong_key, 0\n\t.equ\tsong_tbs, 1\n\t.equ\tsong_exg, 0\n\t.equ\tsong_cmp, 1\n\n"
    "\t.section .rodata\n\t.global\tsong\n\t.align\t2\n\n"
    "@**************** Track 1 (Midi-Chn.3) ****************@\n\n"
    "song_1:\n"
    "\t.byte\t\tVOL   , 127*song_mvl/mxv\n"
    "\t.byte\tKEYSH , song_key+0\n"
    "@ 000   ----------------------------------------\n"
    "song_1_000:\n"
    "\t.byte\tTEMPO , 120*song_tbs/2\n"
    "\t.byte\t\tN24   , Cn3 , v100\n"
    "\t.byte\tW24\n"
    "\t.byte\t\t        Dn3 \n"
    "\t.byte\tW24\n"
    "\t.byte\t\tN23   , En3 , v080\n"
    "\t.byte\tW48\n"
    "\t.byte\tPEND\n"
    "@ 001   ----------------------------------------\n"
    "\t.byte\tPATT\n"
    "\t .word\tsong_1_000\n"
    "@ 002   ----------------------------------------\n"
    "\t.byte\tFINE\n\n"
    "@**************** Track 2 (Midi-Chn.10) ****************@\n\n"
    "song_2:\n"
    "\t.byte\t\tVOL   , 100*song_mvl/mxv\n"
    "\t.byte\tKEYSH , song_key+0\n"
    "@ 000   ----------------------------------------\n"
    "\t.byte\t\tTIE   , Cn1 , v064\n"
    "\t.byte\tW96\n"
    "@ 001   ----------------------------------------\n"
    "\t.byte\tW48\n"
    "\t.byte\t\tEOT   \n"
    "\t.byte\tW48\n"
    "@ 002   ----------------------------------------\n"
    "\t.byte\tFINE\n\n"
    "@******************************************************@\n"
    "\t.align\t2\n\nsong:\n"
    "\t.byte\t2\t@ NumTrks\n\t.byte\t0\t@ NumBlks\n\t.byte\tsong_pri\t@ Priority\n\t.byte\tsong_rev\t@ Reverb.\n\n"
    "\t.word\tsong_grp\n\n\t.word\tsong_1\n\t.word\tsong_2\n\n\t.end\n";

TEST(RenderCli, WritesThePreviewBesideTheInput) {
  ScratchDir dir;
  write_file(dir / "song.s", kSong);
  const ProcessResult r = run_render({"song.s"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "peltrix-render: song.preview.mid: 2 tracks, 7 notes, 192 clocks\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.preview.mid", "song.s"}));

  const TrackNotes want{
      {{0, 60, 100, 24}, {24, 62, 100, 24}, {48, 64, 80, 23}, {96, 60, 100, 24}, {120, 62, 100, 24}, {144, 64, 80, 23}},
      {{0, 36, 64, 144}}};
  const std::string midi = read_file(dir / "song.preview.mid");
  EXPECT_EQ(note_difference(want, notes_by_own_reader(midi, 1)), "");
  TrackNotes by_csv;
  if (notes_by_midicsv(dir / "song.preview.mid", by_csv)) {
    EXPECT_EQ(note_difference(want, by_csv), "");
    // Channels from the track headers, the tempo in the first track.
    const ProcessResult csv = run_process({"midicsv", dir / "song.preview.mid", "-"}, dir.path());
    EXPECT_NE(csv.out.find("0, 0, Header, 1, 3, 24\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("1, 0, Tempo, 500000\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("2, 0, Note_on_c, 2, 60, 100\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("3, 0, Control_c, 9, 7, 100\n"), std::string::npos) << csv.out;
  }
}

// A song the converter would not lay out so is read whole before it is
// played, into the same file as in-process, with nothing else left behind.
TEST(RenderCli, SongsReadWholeFirst) {
  std::string tempo_later = kSong;
  tempo_later.replace(tempo_later.find("song_2:\n") + 8, 0, "\t.byte\tTEMPO , 90*song_tbs/2\n");
  std::string symbol_later = kSong;
  symbol_later.replace(symbol_later.find("\t.align\t2\n\nsong:"), 0, "\t.equ\tsong_mvl, 64\n");
  for (const std::string& text : {tempo_later, symbol_later}) {
    ScratchDir dir;
    write_file(dir / "song.s", text);
    const ProcessResult r = run_render({"song.s", "--loops", "1"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.preview.mid", "song.s"}));
    EXPECT_TRUE(read_file(dir / "song.preview.mid") == render_whole(text, 1));
    EXPECT_TRUE(render_whole(text, 1) != render_whole(kSong, 1));
  }
}

TEST(RenderCli, OutputNames) {
  struct Row {
    std::vector<std::string> args;
    std::string written;
  };
  const Row rows[] = {
      {{"song.s"}, "song.preview.mid"},
      {{"song.s", "-o", "out.mid"}, "out.mid"},
      {{"-o", "sub.d/x.mid", "song.s"}, "sub.d/x.mid"},
      {{"sub.d/song"}, "sub.d/song.preview.mid"},  // no extension: one is added
      {{"sub.d/song.x.s"}, "sub.d/song.x.preview.mid"},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    SCOPED_TRACE(row.written);
    std::filesystem::create_directory(dir / "sub.d");
    write_file(dir / "song.s", kSong);
    write_file(dir / "sub.d/song", kSong);
    write_file(dir / "sub.d/song.x.s", kSong);
    const ProcessResult r = run_render(row.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir / row.written));
  }
}

// The run a front end makes with its files in memory writes and says what
// the program does with them on disk, and keeps what a synthesiser needs.
TEST(RenderCli, InMemoryAsThePrograms) {
  const std::vector<std::vector<std::string>> rows = {
      {"song.s"},
      {"song.s", "-o", "out.mid", "--loops", "1", "--svg", "p.svg"},
      {"song.s", "--compare", "gone.mid"},  // the original is not there
      {"song.s", "-o", "song.s"},
      {"song.s", "--loops", "x"},
  };
  for (const std::vector<std::string>& words : rows) {
    SCOPED_TRACE(words.back());
    ScratchDir dir;
    write_file(dir / "song.s", kSong);
    const ProcessResult want = run_render(words, dir.path());
    std::vector<std::string> copies = {"peltrix-render"};
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    const render::MemoryRender got = render::render_in_memory(static_cast<int>(copies.size()), argv.data(), kSong, nullptr);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.diagnostics, want.err);
    if (want.status != 0) continue;
    EXPECT_EQ(got.midi, read_file(dir / got.output));
    if (!got.request.svg.empty()) {
      EXPECT_EQ(got.svg, read_file(dir / got.request.svg));
    }
  }

  const std::string name = "peltrix-render", input = "song.s";
  char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(input.c_str()), nullptr};
  const render::MemoryRender r = render::render_in_memory(2, argv, kSong, nullptr);
  ASSERT_EQ(r.status, 0) << r.diagnostics;
  ASSERT_EQ(r.perf.tracks.size(), 2u);
  // The volume of each track comes before its first note; the calls keep their labels.
  const auto& first = r.perf.tracks[0].controls;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].what, render::Change::kVolume);
  EXPECT_EQ(first[0].before, 0);
  EXPECT_EQ(first[0].value, 127);
  ASSERT_EQ(r.perf.tracks[1].controls.size(), 1u);
  EXPECT_EQ(r.perf.tracks[1].controls[0].value, 100);
  ASSERT_EQ(r.perf.tracks[0].calls.size(), 1u);
  EXPECT_EQ(r.perf.tracks[0].calls[0].label, "song_1_000");
}

TEST(RenderCli, CommandLineErrorsGiveTheUsage) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"song.s", "other.s"},
      {"song.s", "--bogus"},
      {"song.s", "-o"},
      {"song.s", "--svg"},
      {"song.s", "--loops", "x"},
      {"song.s", "--loops", "1001"},
      {"song.s", "--loops=-1"},
      {"song.s", "-o", "a.mid", "-o", "b.mid"},
      {"song.s", "--sustain"},
      {"song.s", "--sustain=1", "--compare", "song.mid"},
  };
  for (const auto& args : rows) {
    ScratchDir dir;
    write_file(dir / "song.s", kSong);
    const ProcessResult r = run_render(args, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("peltrix-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: peltrix-render INPUT.s"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.s"});
  }
}

TEST(RenderCli, HelpAndVersion) {
  ScratchDir dir;
  ProcessResult r = run_render({"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: peltrix-render INPUT.s", 0), 0u);
  EXPECT_EQ(r.err, "");
  r = run_render({"--version"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("peltrix-render ") + version() + " (PELTRIX 1.06a)\n");
}

// A failed run: one line on standard error, status 2, nothing written, the
// input and an older output as they were.
TEST(RenderCli, FailuresLeaveNothingBehind) {
  struct Row {
    const char* what;
    std::string text;  // the song; empty: no input file
    std::vector<std::string> args;
    std::string err;
  };
  std::string bad_line = kSong;
  bad_line.replace(bad_line.find("\t.byte\tW48\n"), 11, "\t.byte\tW47\n");
  std::string nested = kSong;
  nested.replace(nested.find("\t.byte\tPEND\n"), 12, "\t.byte\tPATT\n\t .word\tsong_1_000\n");
  // An error in the first track, read whole, comes after the unreadable line.
  std::string two_errors = kSong;
  two_errors.replace(two_errors.find("VOL   , 127*song_mvl/mxv"), 24, "VOL   , 200");
  two_errors.replace(two_errors.find("\t.byte\tW48\n\t.byte\t\tEOT"), 11, "\t.byte\tW47\n");
  const Row rows[] = {
      {"missing input", "", {"song.s"}, "peltrix-render: song.s: cannot read the song: No such file or directory\n"},
      {"missing input, no folder for the output", "", {"song.s", "-o", "no/x.mid"},
       "peltrix-render: song.s: cannot read the song: No such file or directory\n"},
      {"an operand out of range before an unreadable line", two_errors, {"song.s"},
       "peltrix-render: song.s:46: W47 is not a wait the driver has\n"},
      {"a folder as input", "", {"."}, "peltrix-render: .: cannot read the song: Is a directory\n"},
      {"unreadable line", bad_line, {"song.s"}, "peltrix-render: song.s:29: W47 is not a wait the driver has\n"},
      {"nested pattern", nested, {"song.s"},
       "peltrix-render: song.s:30: a pattern call inside a pattern (patterns do not nest)\n"},
      {"output is the input", kSong, {"song.s", "-o", "song.s"},
       "peltrix-render: song.s: is the input file; name another output\n"},
      {"picture is the input", kSong, {"song.s", "--svg", "./song.s"},
       "peltrix-render: ./song.s: is the input file; name another output\n"},
      {"picture is the MIDI output", kSong, {"song.s", "--svg", "old.mid", "-o", "old.mid"},
       "peltrix-render: old.mid: is also the MIDI output; name another picture\n"},
      {"output is the original", kSong, {"song.s", "-o", "song.mid", "--compare", "song.mid"},
       "peltrix-render: song.mid: is the file given to --compare; name another output\n"},
      {"folder for the output missing", kSong, {"song.s", "-o", "no/such/dir/x.mid"},
       "peltrix-render: no/such/dir/x.mid: cannot write the preview: No such file or directory\n"},
      {"original not a MIDI file", kSong, {"song.s", "-o", "old.mid", "--compare", "song.s"},
       "peltrix-render: song.s: no MThd header at byte 0 or 128: this is not a Standard MIDI File (at byte offset "
       "0); the file may be damaged: save it again from its editor\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    if (!row.text.empty()) write_file(dir / "song.s", row.text);
    write_file(dir / "song.mid", "MThd");
    write_file(dir / "old.mid", "old");
    const auto before = dir.entries();
    const ProcessResult r = run_render(row.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), before);
    if (!row.text.empty()) {
      EXPECT_EQ(read_file(dir / "song.s"), row.text);
    }
    EXPECT_EQ(read_file(dir / "old.mid"), "old");
  }
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The original is only drawn, so it is read however it had to be converted;
// what even that refuses is named in the converter's words.
TEST(RenderCli, CompareReadsTheOriginalLeniently) {
  TrackBuilder unreleased;  // the second note has no note-off
  unreleased.note_on(0, 0, 60, 100).note_off(96, 0, 60).note_on(0, 0, 62, 100).end(192);
  TrackBuilder crowded;  // more notes than a list holds without --max-events
  for (int i = 0; i < 10500; ++i) crowded.note_on(i == 0 ? 0 : 12, 0, 60 + i % 12, 100).note_off(12, 0, 60 + i % 12);
  crowded.end();
  const std::string cut = smf(1, 96, {TrackBuilder().time_sig(0, 4, 2).end(), unreleased});
  struct Row {
    const char* what;
    std::string midi;
    std::vector<std::string> options;
    size_t outlines;
    std::string err;
  };
  const Row rows[] = {
      {"a note never released", smf(1, 96, {unreleased}), {"--close-notes"}, 2, ""},
      {"more events than a list holds", smf(1, 96, {crowded}), {"--max-events=30000"}, 10500, ""},
      {"a track cut short", cut.substr(0, cut.size() - 3), {}, 0,
       "peltrix-render: song.mid: track chunk 2: the file ends inside a track event (cut short, or a track without "
       "its end-of-track event) (at byte offset 56); the file may be damaged: save it again from its editor\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / "song.mid", row.midi);
    if (row.err.empty()) {
      std::vector<std::string> args{"song.mid", "song.s"};
      args.insert(args.end(), row.options.begin(), row.options.end());
      ASSERT_EQ(run_peltrix(args, dir.path()).status, 0);
    } else {
      write_file(dir / "song.s", kSong);
    }
    const ProcessResult r = run_render({"song.s", "--svg", "roll.svg", "--compare", "song.mid"}, dir.path());
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.err.empty() ? 0 : 2);
    if (row.err.empty()) {
      EXPECT_EQ(count_of(read_file(dir / "roll.svg"), "class=\"orig\""), row.outlines);
    }
  }
}

// --sustain draws the original's notes as peltrix --sustain converts them:
// with the pedal baked into them, just like a song whose note-offs come
// where the pedal let go.
TEST(RenderCli, CompareWithThePedalApplied) {
  Score pedal;
  pedal.ctrl(48, 64, 127).note(0, 60, 96).note(96, 62, 48).ctrl(300, 64, 0).note(384, 64, 96);
  Score baked;
  baked.ctrl(48, 64, 127).note(0, 60, 300).note(96, 62, 204).ctrl(300, 64, 0).note(384, 64, 96);
  auto midi = [](const Score& s) { return smf(1, 96, {Score().time_sig(0, 4, 2).track(768), s.track(768)}); };
  ScratchDir dir;
  write_file(dir / "pedal.mid", midi(pedal));
  write_file(dir / "baked.mid", midi(baked));
  ASSERT_EQ(run_peltrix({"pedal.mid", "song.s", "--sustain"}, dir.path()).status, 0);
  auto roll = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"song.s", "--svg", "roll.svg", "--compare"});
    const ProcessResult r = run_render(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir / "roll.svg");
  };
  const std::string held = roll({"pedal.mid", "--sustain"});
  EXPECT_EQ(held, roll({"baked.mid"}));
  EXPECT_NE(held, roll({"pedal.mid"}));
}

// A TEMPO plays what the byte the assembler stores gives, in a song played
// as it is read and in one read whole (--svg) alike: an operand the
// assembler cuts to its low byte, a stored 0 and a tempo slower than a MIDI
// file holds are told.
TEST(RenderCli, TempoAsTheDriverPlaysIt) {
  struct Row {
    const char* tempo;
    std::string stored;  // microseconds per quarter note, as the tempo event holds them
    std::string err;
  };
  const Row rows[] = {
      {"121*song_tbs/2", std::string("\x07\xA1\x20", 3), ""},  // stores 60: 120 beats per minute
      {"600*song_tbs/2", std::string("\x0A\x67\x5A", 3),     // stores 44: 88 beats per minute
       "peltrix-render: song.s:23: warning: the operand '600*song_tbs/2' is 300, more than a byte holds: the "
       "assembler stores its low byte, 44\n"},
      {"1*song_tbs/2", "\xFF\xFF\xFF",
       "peltrix-render: song.s:23: warning: TEMPO stores 0: the driver's clock stands still from here; played as "
       "the slowest tempo a MIDI file holds (a quarter note of 16777215 microseconds)\n"},
      {"3*song_tbs/2", "\xFF\xFF\xFF",  // stores 1: 2 beats per minute, slower than a MIDI file holds
       "peltrix-render: song.s:23: warning: TEMPO plays 2 beats per minute, slower than a MIDI file can hold: "
       "played as the slowest it holds, about 3.58 (a quarter note of 16777215 microseconds)\n"},
      {"8*song_tbs/2", std::string("\x72\x70\xE0", 3), ""},  // stores 4: 8 beats per minute, as a file holds it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tempo);
    std::string text = kSong;
    text.replace(text.find("TEMPO , 120*song_tbs/2"), 22, std::string("TEMPO , ") + row.tempo);
    for (const bool whole : {false, true}) {
      ScratchDir dir;
      write_file(dir / "song.s", text);
      std::vector<std::string> args{"song.s"};
      if (whole) args.insert(args.end(), {"--svg", "roll.svg"});
      const ProcessResult r = run_render(args, dir.path());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, row.err);
      EXPECT_NE(read_file(dir / "song.preview.mid").find("\xFF\x51\x03" + row.stored), std::string::npos);
    }
  }
}

// The picture: well-formed XML, one note element per note played, the
// original's notes as outlines, and a real SVG renderer draws it.
TEST(RenderCli, PianoRoll) {
  ScratchDir dir;
  write_file(dir / "song.s", kSong);
  const ProcessResult r = run_render({"song.s", "--svg", "roll.svg", "--loops", "1"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_file(dir / "roll.svg");
  auto count = [&](const std::string& what) { return count_of(svg, what); };
  EXPECT_EQ(count("class=\"note\""), 7u);
  EXPECT_EQ(count("class=\"patt\""), 1u);
  EXPECT_NE(svg.find(">song_1_000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">120 bpm</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Track 2, ch 10</text>"), std::string::npos);
  // Rows are named as the text names the notes: Cn3 is the row C3.
  EXPECT_NE(svg.find(">C3</text>"), std::string::npos);
  EXPECT_NE(svg.find(">C1</text>"), std::string::npos);
  EXPECT_EQ(count("class=\"orig\""), 0u);

  if (!tool_installed("xmllint") || !tool_installed("rsvg-convert")) GTEST_SKIP() << "xmllint or rsvg-convert missing";
  const ProcessResult lint = run_process({"xmllint", "--noout", "roll.svg"}, dir.path());
  EXPECT_EQ(lint.status, 0) << lint.err;
  const ProcessResult png = run_process({"rsvg-convert", "roll.svg", "-o", "roll.png"}, dir.path());
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(read_file(dir / "roll.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
}

}  // namespace
}  // namespace peltrix::test

namespace peltrix::test {
namespace {

// What -o names is written, never replaced by another kind of file: a
// symbolic link keeps pointing where it did and its target gets the bytes;
// a named pipe stays a pipe and a reader draining it gets the whole file.
TEST(RenderCli, OutputsThatAreNoRegularFile) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  write_file(dir / "song.s", kSong);
  ASSERT_EQ(run_render({"song.s", "-o", "plain.mid"}, dir.path()).status, 0);
  const std::string want = read_file(dir / "plain.mid");

  // A link to a file in another folder, and a link to a link.
  fs::create_directory(dir / "there");
  write_file(dir / "there/old.mid", "old bytes");
  fs::create_symlink("there/old.mid", dir / "link.mid");
  fs::create_symlink("link.mid", dir / "link2.mid");
  for (const char* link : {"link.mid", "link2.mid"}) {
    const ProcessResult r = run_render({"song.s", "-o", link}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(read_file(dir / "there/old.mid"), want) << link;
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.mid", "link2.mid", "plain.mid", "song.s", "there"}));

  // A named pipe, drained by a reader in another thread.
  ASSERT_EQ(mkfifo((dir / "pipe.mid").c_str(), 0600), 0);
  std::string drained;
  std::thread reader([&] {
    std::FILE* f = std::fopen((dir / "pipe.mid").c_str(), "rb");
    if (!f) return;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) drained.append(buf, n);
    std::fclose(f);
  });
  const ProcessResult r = run_render({"song.s", "-o", "pipe.mid"}, dir.path());
  // A renderer that never opened the pipe leaves the reader waiting for a
  // writer: this one lets it go with nothing read.
  const int unblock = open((dir / "pipe.mid").c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.mid"));
  EXPECT_EQ(drained, want);
}

}  // namespace
}  // namespace peltrix::test
