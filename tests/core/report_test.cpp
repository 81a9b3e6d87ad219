// What a conversion changed, as the library reports it: a table of small
// songs, each with the one change it must report; the text written beside a
// report is the text written without one; and the command's words for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <string>
#include <vector>

#include "core/report_text.h"
#include "peltrix/peltrix.h"
#include "support/library_call.h"
#include "support/run_binary.h"
#include "support/render_check.h"
#include "support/score.h"

namespace peltrix::test {
namespace {

constexpr uint32_t Q = 96;  // ticks a quarter note: 4 a clock

std::string song_of(const Score& notes, uint32_t end = 8 * Q) {
  Score cond;
  cond.time_sig(0, 4, 2).tempo(0, 500000);
  return smf(1, Q, {cond.track(end), notes.track(end)});
}

Report report_of(const std::string& midi, const std::vector<std::string>& options, std::string& text,
                 std::string* warnings = nullptr) {
  Settings s;
  std::vector<std::string> words{"song.mid"};
  words.insert(words.end(), options.begin(), options.end());
  EXPECT_EQ(settings_from_words(words, s).status, 0);
  Converter c;
  StringSink sink;
  MemorySource source(midi.data(), midi.size());
  Report r;
  const Outcome o = c.convert(source, s, sink, r);
  EXPECT_EQ(o.status, 0) << o.diagnostics;
  text = sink.text;
  if (warnings) *warnings = o.diagnostics;
  return r;
}

TEST(Report, EachKindOfChange) {
  struct Row {
    const char* what;
    Score notes;
    NoteChange want;  // the change; kind, tick, bar, beat, key, before, after, clocks, count
    size_t others = 0;  // changes of other notes: a note moved onto the clock before ends earlier
  };
  const Row rows[] = {
      // 27 clocks are written as 24: 3 clocks (12 ticks) off.
      {"a length snapped", Score().note(Q, 60, 108), {ChangeKind::kShortened, 96, 1, 2, 60, 108, 96, -3, 1}},
      {"a note shorter than a clock", Score().note(Q, 62, 2), {ChangeKind::kLengthened, 96, 1, 2, 62, 2, 4, 1, 1}},
      {"a velocity stepped", Score().note(2 * Q, 64, Q, 101), {ChangeKind::kVelocity, 192, 1, 3, 64, 101, 104, 0, 1}},
      {"two notes of no length", Score().blip(Q, 65).blip(3 * Q, 67).note(4 * Q, 60, Q),
       {ChangeKind::kLeftOut, 96, 1, 2, 65, 0, 0, 0, 2}},
      {"two notes of one key at one clock", Score().note(4 * Q, 60, 1, 100).note(4 * Q + 2, 60, Q, 100),
       {ChangeKind::kMerged, 384, 2, 1, 60, 1, 0, 0, 1}, 1},
      {"a note cut short by the next of its key", Score().note(Q, 60, 2 * Q).note(2 * Q, 60, 2 * Q),
       {ChangeKind::kCut, 96, 1, 2, 60, 0, 0, 0, 1}},
      {"a doubled note", Score().note(Q, 60, Q).note(Q, 60, Q), {ChangeKind::kDoubled, 96, 1, 2, 60, 0, 0, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text;
    const Report r = report_of(song_of(row.notes), {}, text);
    ASSERT_EQ(r.tracks.size(), 1u);
    const TrackReport& t = r.tracks[0];
    EXPECT_EQ(t.track, 1);
    EXPECT_EQ(t.chunk, 2);
    EXPECT_EQ(t.channel, 1);
    ASSERT_EQ(t.changes.size(), 1 + row.others);
    const NoteChange& c = t.changes[0];
    const NoteChange& w = row.want;
    EXPECT_EQ(c.kind, w.kind);
    EXPECT_EQ(c.tick, w.tick);
    EXPECT_EQ(c.bar, w.bar);
    EXPECT_EQ(c.beat, w.beat);
    EXPECT_EQ(c.key, w.key);
    EXPECT_EQ(c.before, w.before);
    EXPECT_EQ(c.after, w.after);
    EXPECT_EQ(c.clocks, w.clocks);
    EXPECT_EQ(c.count, w.count);
  }
}

// What the song as a whole plays otherwise, one entry per kind: a table of
// small songs, each with the one such change it must report.
TEST(Report, TheSongAsAWhole) {
  auto with_tempos = [](std::vector<uint32_t> usecs, const Score& notes) {
    Score cond;
    cond.time_sig(0, 4, 2);
    for (size_t i = 0; i < usecs.size(); ++i) cond.tempo(static_cast<uint32_t>(i) * 4 * Q, usecs[i]);
    return smf(1, Q, {cond.track(8 * Q), notes.track(8 * Q)});
  };
  const Score melody = Score().note(0, 60, Q);
  Score sixteen;
  for (int ch = 0; ch < 16; ++ch) sixteen.note(0, 60, Q, 100, ch);
  Score cond;
  cond.time_sig(0, 4, 2).tempo(0, 500000);
  struct Row {
    const char* what;
    std::string midi;
    SongChange want;  // kind, chunk, channel, count, tick, bar, beat, last bar, last beat, usec, written, played
    std::string words;
  };
  const Row rows[] = {
      {"an odd tempo", with_tempos({800000}, melody), {SongChangeKind::kTempoStep, 1, 0, 1, 0, 1, 1, 1, 1, 800000, 75, 74, ""},
       "bar 1 beat 1: tempo 75 bpm plays as 74: the driver's tempo moves in steps of 2 at 24 clocks a quarter note"},
      {"a tempo of a fraction of a beat", with_tempos({500000, 508475}, melody),
       {SongChangeKind::kTempoRounded, 1, 0, 1, 4 * Q, 2, 1, 2, 1, 508475, 117, 116, ""},
       "bar 2 beat 1: tempo about 118.00 bpm (508475 microseconds a quarter note) is written as 117 and played as "
       "116: the driver counts whole beats per minute"},
      {"a ramp beyond the byte", with_tempos({500000, 100000, 90000}, melody),
       {SongChangeKind::kTempoBeyond, 1, 0, 2, 4 * Q, 2, 1, 3, 1, 100000, 600, 88, ""},
       "bars 2-3: 2 tempo changes do not fit TEMPO's byte, the first 600 bpm at bar 2 beat 1: plays as 88"},
      {"a channel of notes of no length only", smf(1, Q, {cond.track(8 * Q), melody.track(8 * Q),
                                                          Score().blip(Q, 64, 100, 1).blip(5 * Q, 65, 100, 1).track(8 * Q)}),
       {SongChangeKind::kNoLengthOnly, 3, 2, 2, Q, 1, 2, 2, 2, 0, 0, 0, ""},
       "track chunk 3, channel 2: no output track: every note of the channel has no length (2 notes, bars 1-2)"},
      {"a program in a chunk without notes", smf(1, Q, {cond.track(8 * Q), Score().program(0, 5).track(8 * Q),
                                                        melody.track(8 * Q)}),
       {SongChangeKind::kSettingsLost, 2, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, ""},
       "track chunk 2, channel 1: tick 0 (bar 1 beat 1): the program is set in a chunk without notes on the channel, "
       "so no output track has it, and the notes of track chunk 3 on the channel play without it; "
       "--channel-settings writes them into every track of the channel"},
      {"a 17th track", smf(1, Q, {cond.track(8 * Q), sixteen.track(8 * Q), melody.track(8 * Q)}),
       {SongChangeKind::kTrackLeftOut, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, ""},
       "track chunk 3, channel 1: holds notes but is left out: 16 output tracks, the most a song can have, were "
       "already written"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text;
    const Report r = report_of(row.midi, {}, text);
    ASSERT_EQ(r.song.size(), 1u);
    const SongChange& c = r.song[0];
    const SongChange& w = row.want;
    EXPECT_EQ(c.kind, w.kind);
    EXPECT_EQ(c.chunk, w.chunk);
    EXPECT_EQ(c.channel, w.channel);
    EXPECT_EQ(c.count, w.count);
    EXPECT_EQ(c.tick, w.tick);
    EXPECT_EQ(c.bar, w.bar);
    EXPECT_EQ(c.last_bar, w.last_bar);
    EXPECT_EQ(c.usec, w.usec);
    EXPECT_EQ(c.written, w.written);
    EXPECT_EQ(c.played, w.played);
    EXPECT_EQ(song_change_words(c), row.words);
  }
  // Less than half a beat per minute off is no change a listener hears.
  std::string text;
  EXPECT_TRUE(report_of(with_tempos({555555, 500000}, melody), {}, text).song.empty());
}

// The words of each kind of change: amounts exact in ticks and clocks, one
// line for a count of notes with the first and the range, controllers by
// their MIDI names.
TEST(Report, WordsAMusicianReads) {
  Report r;
  r.division = 240;  // 10 ticks a clock: 35 ticks are 3.5 clocks
  r.clocks_per_quarter = 24;
  struct Row {
    NoteChange change;
    const char* want;
  };
  NoteChange many_cut{ChangeKind::kCut, 96, 1, 2, 60, 0, 0, 0, 5};
  many_cut.last_bar = 7;
  many_cut.last_beat = 1;
  const Row rows[] = {
      {{ChangeKind::kShortened, 0, 1, 1, 60, 275, 240, -3, 1},  // 27.5 clocks written as 24
       "bar 1 beat 1: C3 shortened by 35 ticks (3.5 clocks, 7/48 of a beat, 73 ms)"},
      {{ChangeKind::kShortened, 0, 1, 1, 60, 270, 240, -3, 1}, "bar 1 beat 1: C3 shortened by 30 ticks (3 clocks, a 32nd note, 63 ms)"},
      {{ChangeKind::kLengthened, 0, 1, 1, 62, 2, 10, 1, 1}, "bar 1 beat 1: D3 lengthened by 8 ticks (0.8 clocks, 1/30 of a beat, 17 ms)"},
      {{ChangeKind::kCut, 96, 1, 2, 60, 0, 0, 0, 1},
       "bar 1 beat 2: C3 cut short by the next C3, which starts before its note-off"},
      {many_cut, "bars 1-7: 5 notes cut short by the next note-on of their key, before their note-off, the first C3 at "
                 "bar 1 beat 2"},
      {{ChangeKind::kDoubled, 96, 1, 2, 60, 0, 0, 0, 1}, "bar 1 beat 2: C3 played once: a second note-on of C3 at the same tick"},
      {{ChangeKind::kLeftOut, 96, 1, 2, 63, 0, 0, 0, 1},
       "bar 1 beat 2: D#3 left out: a note of no length (its note-off at its note-on)"},
  };
  for (const Row& row : rows) EXPECT_EQ(change_words(row.change, r), row.want);
  EXPECT_EQ(controller_left_out_words({0, 2, 0, 1, 1}),
            "controller 0 (bank select) left out (the driver has no command for it): 2 times, the first at bar 1 beat 1");
  EXPECT_EQ(controller_left_out_words({32, 1, 0, 1, 1}).substr(0, 37), "controller 32 (bank select, fine) lef");
  EXPECT_EQ(controller_left_out_words({3, 1, 0, 1, 1}).substr(0, 19), "controller 3 left o");
}

TEST(Report, EndsControllersAndBytes) {
  Score notes;  // a start 2 ticks after its clock, bank select, an effect send, aftertouch, a repeated bar
  notes.ctrl(0, 0, 1).ctrl(0, 91, 40).ctrl(Q, 91, 50).raw(Q, bytes({0xD0, 40}));
  for (uint32_t bar = 0; bar < 4; ++bar) notes.note(bar * 4 * Q, 60, Q).note(bar * 4 * Q + Q, 62, Q);
  notes.note(17 * Q + 2, 64, Q);
  std::string text;
  const Report r = report_of(song_of(notes, 20 * Q), {}, text);
  ASSERT_EQ(r.tracks.size(), 1u);
  const TrackReport& t = r.tracks[0];
  // The start and the length each rounded down: the note ends half a clock
  // (48 ninety-sixths) earlier, and nothing else is told of it.
  ASSERT_EQ(t.changes.size(), 1u);
  EXPECT_EQ(t.changes[0].kind, ChangeKind::kEndEarlier);
  EXPECT_EQ(t.changes[0].earlier, 48);
  EXPECT_FALSE(t.changes[0].gap);
  EXPECT_EQ(t.starts_moved, 0);
  ASSERT_EQ(t.controllers.size(), 3u);
  EXPECT_EQ(t.controllers[0].number, -1);  // the channel pressure
  EXPECT_EQ(t.controllers[0].first_tick, static_cast<int32_t>(Q));
  EXPECT_EQ(t.controllers[1].number, 0);
  EXPECT_EQ(t.controllers[2].number, 91);
  EXPECT_EQ(t.controllers[2].count, 2);
  // Compression calls the repeated bars: fewer bytes than with -N.
  EXPECT_GT(t.bytes, 0);
  EXPECT_LT(t.bytes, t.bytes_uncompressed);
  EXPECT_GT(r.bytes, t.bytes);
  EXPECT_EQ(r.division, static_cast<int>(Q));
  EXPECT_EQ(r.clocks_per_quarter, 24);

  // The text is the same as a conversion without a report.
  Converter c;
  std::string plain;
  ASSERT_EQ(convert_words(c, {"song.mid"}, song_of(notes, 20 * Q), plain).status, 0);
  EXPECT_EQ(text, plain);
}

// --report=FILE writes the report and changes nothing else the command
// writes; --report=- puts it on standard error after the warnings.
TEST(Report, OnTheCommandLine) {
  ScratchDir dir;
  write_file(dir / "song.mid", song_of(Score().note(Q, 60, 108).note(2 * Q, 64, Q, 101)));
  const ProcessResult plain = run_peltrix({"song.mid"}, dir.path());
  const std::string text = read_file(dir / "song.s");
  const ProcessResult to_file = run_peltrix({"song.mid", "--report=changes.txt"}, dir.path());
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, plain.out);
  EXPECT_EQ(to_file.err, "");
  EXPECT_EQ(read_file(dir / "song.s"), text);
  const std::string want =
      "Report of song.mid: what the conversion changed (ticks are the song's, 96 a quarter note; the driver counts "
      "24 clocks a quarter note)\n"
      "Notes are named as the driver names them: C3 is key 60, middle C (which some sequencers call C4).\n"
      "The song has 2 notes: 2 played, 0 left out.\n"
      "\n"
      "What you will hear:\n"
      "  Track 1 (track chunk 2, channel 1)\n"
      "    bar 1 beat 2: C3 shortened by 12 ticks (3 clocks, a 32nd note, 63 ms)\n"
      "\n"
      "The small print:\n"
      "  Track 1 (track chunk 2, channel 1): 16 bytes, 17 without compression\n"
      "    bar 1 beat 3: E3 velocity 101 written as 104\n"
      "  Song: 28 bytes, 32 without compression: compression saved 4 bytes\n";
  EXPECT_EQ(read_file(dir / "changes.txt"), want);
  // The file name may follow as the next word.
  std::remove((dir / "changes.txt").c_str());
  EXPECT_EQ(run_peltrix({"song.mid", "--report", "changes.txt"}, dir.path()).status, 0);
  EXPECT_EQ(read_file(dir / "changes.txt"), want);
  const ProcessResult to_errors = run_peltrix({"song.mid", "--report=-"}, dir.path());
  EXPECT_EQ(to_errors.out, plain.out);
  EXPECT_EQ(to_errors.err, want);
  // A report that would go over the input or the output (also through a
  // link) is refused before the output is opened: the last good output stays.
  ASSERT_EQ(symlink("song.s", (dir / "to_song.s").c_str()), 0);
  for (const char* name : {"song.s", "to_song.s", "song.mid"}) {
    SCOPED_TRACE(name);
    const ProcessResult over = run_peltrix({"song.mid", std::string("--report=") + name}, dir.path());
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(over.out, console_prefix("song.mid", "song.s") + error_tail(Msg::kOpen, name));
    EXPECT_EQ(over.err.rfind(std::string("peltrix: ") + name + ": cannot open the report: it would be written over", 0), 0u)
        << over.err;
    EXPECT_EQ(read_file(dir / "song.s"), text);
  }
  // A report on a standard error that cannot take it fails the run, and the
  // output stays as written.
  std::remove((dir / "song.s").c_str());
  const ProcessResult closed = run_process(
      {"/bin/sh", "-c", std::string("exec ") + PELTRIX_BINARY + " song.mid --report=- 2>&-"}, dir.path());
  EXPECT_EQ(closed.status, 2);
  EXPECT_EQ(closed.out, console_prefix("song.mid", "song.s") + error_tail(Msg::kWrite, "-"));
  EXPECT_EQ(read_file(dir / "song.s"), text);
}

// The report and the warnings claim only what the driver's version plays
// otherwise: songs in pairs, one where a claim is true and one where it
// would be false. They are tried at 480 ticks a quarter note (20 a clock).
constexpr uint32_t kTicks = 480;

struct Converted {
  Report report;
  std::string warnings;
  std::string words;  // the report as the command writes it
  std::string text;
};

Converted convert(const std::string& midi, const std::vector<std::string>& options) {
  Converted out;
  out.report = report_of(midi, options, out.text, &out.warnings);
  Settings s;
  s.names.fn1 = "song.mid";
  out.words = report_text(out.report, s);
  return out;
}

// A song of a conductor chunk (4/4, 120 beats per minute) and more chunks.
std::string song(const std::vector<Score>& chunks, const Score& conductor = Score()) {
  Score cond = conductor;
  cond.time_sig(0, 4, 2).tempo(0, 500000);
  std::vector<std::string> tracks{cond.track(8 * kTicks)};
  for (const Score& c : chunks) tracks.push_back(c.track(8 * kTicks));
  return smf(1, kTicks, tracks);
}

bool has_change(const Report& r, ChangeKind kind) {
  for (const TrackReport& t : r.tracks) {
    for (const NoteChange& c : t.changes) {
      if (c.kind == kind) return true;
    }
  }
  return false;
}

bool has_song_change(const Report& r, SongChangeKind kind) {
  return std::any_of(r.song.begin(), r.song.end(), [&](const SongChange& c) { return c.kind == kind; });
}

bool left_out(const Report& r, int number) {
  for (const TrackReport& t : r.tracks) {
    for (const ControllerLeftOut& c : t.controllers) {
      if (c.number == number) return true;
    }
  }
  return false;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(ReportTruth, EachClaimWhereTrueAndNowhereElse) {
  using Claim = std::function<bool(const Converted&)>;
  const Claim settings_lost = [](const Converted& c) {
    return has_song_change(c.report, SongChangeKind::kSettingsLost) || contains(c.warnings, "play without");
  };
  const Claim cut = [](const Converted& c) { return has_change(c.report, ChangeKind::kCut); };
  const Claim gap = [](const Converted& c) {
    for (const TrackReport& t : c.report.tracks) {
      for (const NoteChange& n : t.changes) {
        if (n.kind == ChangeKind::kEndEarlier && n.gap) return true;
      }
    }
    return false;
  };
  const Claim ends_earlier = [](const Converted& c) { return has_change(c.report, ChangeKind::kEndEarlier); };
  const Claim tempo_elsewhere = [](const Converted& c) {
    return has_song_change(c.report, SongChangeKind::kTempoElsewhere) && contains(c.warnings, "is not played");
  };
  const Claim sysex = [](const Converted& c) {
    return has_song_change(c.report, SongChangeKind::kSysex) && contains(c.words, "system-exclusive master volume");
  };
  const Claim bend_fine = [](const Converted& c) { return left_out(c.report, -2); };
  // The preview: the first note ends where the second starts.
  const Claim joined = [](const Converted& c) {
    const TrackNotes played = notes_by_own_reader(render_whole(c.text), 1);
    return played.size() == 1 && played[0].size() == 2 && played[0][0].start + played[0][0].length == played[0][1].start;
  };
  const Claim table_gap = [](const Converted& c) { return contains(c.words, "the length table's steps leave a gap"); };
  const Claim option_named = [](const Converted& c) { return contains(c.words, "--keep-ends keeps such notes joined"); };
  const Claim pedal_left_out = [](const Converted& c) { return left_out(c.report, 64); };
  const Claim pedal_applied = [](const Converted& c) {
    return !c.report.tracks.empty() && c.report.tracks[0].held_to_pedal == 1 &&
           contains(c.words, "1 note lengthened to the pedal's release (--sustain)");
  };
  struct Row {
    const char* what;
    std::string midi;
    std::vector<std::string> options;
    Claim claim;
    bool made;
  };
  const Score melody = Score().note(0, 60, kTicks);
  const Row rows[] = {
      // Controller 7 from a chunk without notes, set again by the notes' own chunk.
      {"the notes' chunk sets the value on the same clock",
       song({Score().ctrl(0, 7, 100), Score().ctrl(1, 7, 100).note(1, 60, kTicks)}), {}, settings_lost, false},
      {"the notes' chunk sets it a clock later",
       song({Score().ctrl(0, 7, 100), Score().ctrl(40, 7, 100).note(0, 60, kTicks)}), {}, settings_lost, true},
      {"the notes' chunk set the value before",
       song({Score().ctrl(kTicks, 7, 100), Score().ctrl(0, 7, 100).note(0, 60, 4 * kTicks)}), {}, settings_lost, false},
      {"the notes' chunk sets another value on the same clock",
       song({Score().ctrl(0, 7, 100), Score().ctrl(1, 7, 90).note(1, 60, kTicks)}), {}, settings_lost, true},
      // A repeated note: the first note-off on the tick of the next note-on.
      {"the note-off after the next note-on, on its tick",
       song({Score().on(0, 60).on(kTicks, 60).late_off(kTicks, 60).late_off(2 * kTicks, 60)}), {}, cut, false},
      {"the note-off before the next note-on, on its tick", song({Score().note(0, 60, kTicks).note(kTicks, 60, kTicks)}), {}, cut,
       false},
      {"the note-off a tick after the next note-on",
       song({Score().on(0, 60).on(kTicks, 60).late_off(kTicks + 1, 60).late_off(2 * kTicks, 60)}), {}, cut, true},
      // Legato: C3 from 10 to 480, D3 from 480.
      {"a note off its clock that joined the next", song({Score().note(10, 60, kTicks - 10).note(kTicks, 62, kTicks)}), {}, gap,
       true},
      {"a note off its clock that did not join the next", song({Score().note(10, 60, kTicks - 10).note(2 * kTicks, 62, kTicks)}), {},
       gap, false},
      {"a note on its clocks", song({Score().note(0, 60, kTicks).note(kTicks, 62, kTicks)}), {}, ends_earlier, false},
      // Note ends kept where they fall: C3 from 10 to 480 is 24 clocks, from 10 to 510 25, which the length
      // table writes as 24.
      {"a legato line", song({Score().note(10, 60, kTicks - 10).note(kTicks, 62, kTicks)}), {}, joined, false},
      {"a legato line, the option named", song({Score().note(10, 60, kTicks - 10).note(kTicks, 62, kTicks)}), {},
       option_named, true},
      {"a legato line with --keep-ends", song({Score().note(10, 60, kTicks - 10).note(kTicks, 62, kTicks)}),
       {"--keep-ends"}, joined, true},
      {"a legato line of 25 clocks with --keep-ends", song({Score().note(10, 60, 500).note(510, 62, kTicks)}),
       {"--keep-ends"}, joined, false},
      {"a legato line of 25 clocks with --keep-ends, the table named",
       song({Score().note(10, 60, 500).note(510, 62, kTicks)}), {"--keep-ends"}, table_gap, true},
      {"a legato line of 25 clocks with --keep-ends -E", song({Score().note(10, 60, 500).note(510, 62, kTicks)}),
       {"--keep-ends", "-E"}, joined, true},
      {"a legato line with -E alone", song({Score().note(10, 60, kTicks - 10).note(kTicks, 62, kTicks)}), {"-E"},
       joined, false},
      {"a tempo change in chunk 2", song({Score().tempo(kTicks, 400000).note(0, 60, kTicks)}), {}, tempo_elsewhere, true},
      {"chunk 2 repeats the first chunk's tempo", song({Score().tempo(0, 500000).note(0, 60, kTicks)}), {},
       tempo_elsewhere, false},
      // No beat comes from a tempo of 0, which a song without notes converts with.
      {"a tempo change in chunk 2 where chunk 1 sets a tempo of 0",
       smf(1, kTicks, {Score().tempo(0, 0).track(8 * kTicks), Score().tempo(kTicks, 400000).track(8 * kTicks)}), {},
       tempo_elsewhere, true},
      {"a master volume", song({Score().sysex(0, bytes({0x7F, 0x7F, 0x04, 0x01, 0, 100, 0xF7})).note(0, 60, kTicks)}), {},
       sysex, true},
      {"no system-exclusive message", song({melody}), {}, sysex, false},
      {"a bend with a fine byte", song({Score().bend(0, 70, 0, 5).note(0, 60, kTicks)}), {}, bend_fine, true},
      {"a bend without one", song({Score().bend(0, 70).note(0, 60, kTicks)}), {}, bend_fine, false},
      // The pedal holds C3 from its note-off at 240 to 480.
      {"the pedal without --sustain", song({Score().ctrl(0, 64, 127).note(0, 60, kTicks / 2).ctrl(kTicks, 64, 0)}), {},
       pedal_left_out, true},
      {"the pedal with --sustain", song({Score().ctrl(0, 64, 127).note(0, 60, kTicks / 2).ctrl(kTicks, 64, 0)}),
       {"--sustain"}, pedal_left_out, false},
      {"the pedal applied with --sustain", song({Score().ctrl(0, 64, 127).note(0, 60, kTicks / 2).ctrl(kTicks, 64, 0)}),
       {"--sustain"}, pedal_applied, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Converted c = convert(row.midi, row.options);
    EXPECT_EQ(row.claim(c), row.made) << c.warnings << c.words;
  }
}

// Each note of the song once: played, under its most important change or
// none, or left out; and the one line that adds them up.
TEST(ReportTruth, EachNoteCountedOnce) {
  // C3 at tick 5 and again at 15, the same clock: the first is left out, the
  // second played, its start and end on the clock before.
  const Converted c = convert(song({Score().on(5, 60).on(15, 60).late_off(kTicks, 60).late_off(kTicks + 15, 60)}), {});
  ASSERT_EQ(c.report.tracks.size(), 1u);
  const TrackReport& t = c.report.tracks[0];
  EXPECT_EQ(t.notes, 2);
  EXPECT_EQ(t.played, 1);
  ASSERT_EQ(t.changes.size(), 2u);
  EXPECT_EQ(t.changes[0].kind, ChangeKind::kMerged);
  EXPECT_EQ(t.changes[1].kind, ChangeKind::kEndEarlier);
  EXPECT_EQ(t.starts_moved, 0);
  EXPECT_TRUE(contains(c.words, "The song has 2 notes: 1 played, 1 left out.\n")) << c.words;

  // Notes left out and channels without a track count in the song's line.
  Score many;
  many.note(0, 60, kTicks).blip(kTicks, 62).note(2 * kTicks, 64, kTicks);
  const Converted d = convert(song({many, Score().blip(0, 65, 100, 1)}), {});
  EXPECT_EQ(d.report.notes, 4);
  EXPECT_EQ(d.report.played, 2);
}

// The whole report of a small song, as a listener reads it: what is heard
// first, under the track's name; the small print after.
TEST(ReportTruth, GoldenReport) {
  Score trumpet;
  trumpet.meta(0, 3, "Trumpet").ctrl(0, 1, 40);  // modulation, which the driver plays
  trumpet.note(10, 60, kTicks - 10).note(kTicks, 62, kTicks, 101);  // a legato gap, a velocity step
  trumpet.note(2 * kTicks, 64, kTicks).note(2 * kTicks, 64, kTicks);  // doubled
  const Converted c = convert(song({trumpet}), {});
  EXPECT_EQ(c.words,
            "Report of song.mid: what the conversion changed (ticks are the song's, 480 a quarter note; the driver "
            "counts 24 clocks a quarter note)\n"
            "Notes are named as the driver names them: C3 is key 60, middle C (which some sequencers call C4).\n"
            "The song has 4 notes: 3 played, 1 left out.\n"
            "\n"
            "What you will hear:\n"
            "  Track 1 \"Trumpet\" (track chunk 2, channel 1)\n"
            "    bar 1 beat 3: E3 played once: a second note-on of E3 at the same tick\n"
            "    bar 1 beat 1: C3 ends 1 clock (1/24 of a beat, 21 ms) earlier: its start and its length are each "
            "rounded down to the clock; it joined the next note, and a gap now comes between (--keep-ends keeps such "
            "notes joined)\n"
            "\n"
            "The small print:\n"
            "  Track 1 \"Trumpet\" (track chunk 2, channel 1): 21 bytes, 22 without compression\n"
            "    bar 1 beat 2: D3 velocity 101 written as 104\n"
            "  Song: 36 bytes, 36 without compression: compression saved 0 bytes\n");
}

// Warnings of one kind on one channel are one line.
TEST(ReportTruth, NotesNeverReleasedAreOneLine) {
  const Converted c = convert(song({Score().on(0, 60).on(kTicks, 62).on(2 * kTicks, 64)}), {"--close-notes"});
  EXPECT_EQ(std::count(c.warnings.begin(), c.warnings.end(), '\n'), 1) << c.warnings;
  EXPECT_TRUE(contains(c.warnings, "track chunk 2, channel 1: 3 notes are never released, the first C3 (key 60) at "
                                   "tick 0 (bar 1 beat 1); --close-notes ends them at the end of their track, "
                                   "tick 3840 (bar 3 beat 1)"))
      << c.warnings;
}

// The words of the new claims.
TEST(ReportTruth, Words) {
  Report r;
  r.division = 480;
  NoteChange early{ChangeKind::kEndEarlier, 10, 1, 1, 60, 470, 0, 0, 1};
  early.earlier = 480;  // one clock
  early.gap = true;
  EXPECT_EQ(change_words(early, r),
            "bar 1 beat 1: C3 ends 1 clock (1/24 of a beat, 21 ms) earlier: its start and its length are each rounded "
            "down to the clock; it "
            "joined the next note, and a gap now comes between (--keep-ends keeps such notes joined)");
  SongChange tempo;
  tempo.kind = SongChangeKind::kTempoElsewhere;
  tempo.chunk = 2;
  tempo.bar = tempo.last_bar = 1;
  tempo.beat = tempo.last_beat = 2;
  tempo.written = 150;
  tempo.played = 120;
  EXPECT_EQ(song_change_words(tempo),
            "track chunk 2: bar 1 beat 2: tempo 150 bpm is not played (the tempo is read from track chunk 1 only, "
            "which has 120 bpm there)");
  SongChange reset;
  reset.kind = SongChangeKind::kSysex;
  reset.chunk = 1;
  reset.count = 3;
  reset.bar = reset.beat = 1;
  reset.last_bar = 4;
  reset.sysex = SysexKind::kGsReset;
  EXPECT_EQ(song_change_words(reset),
            "track chunk 1: bars 1-4: 3 system-exclusive GS reset messages left out (the driver has none), the first "
            "at bar 1 beat 1");
  EXPECT_EQ(controller_left_out_words({-2, 2, 0, 1, 1}),
            "the pitch bend's fine byte left out (the driver bends in 128 steps, by the coarse byte): 2 bends, the "
            "first at bar 1 beat 1");
}

}  // namespace
}  // namespace peltrix::test
