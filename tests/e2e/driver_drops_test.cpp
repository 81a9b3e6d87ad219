// What a song holds that the driver's text will refuse or drop: the warnings
// that say so (the run still succeeds), their silence for a clean song and
// when the option that keeps the data is on, and what those options write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/score.h"

namespace peltrix::test {
namespace {

constexpr uint32_t Q = 96;
constexpr uint32_t kEnd = 8 * Q;

std::string conductor(const std::vector<std::pair<uint32_t, std::string>>& markers = {}) {
  Score s;
  s.time_sig(0, 4, 2).tempo(0, 500000);
  for (const auto& [tick, text] : markers) s.text(tick, text);
  return s.track(kEnd);
}

std::string song(const Score& melody, const std::string& cond = conductor()) {
  return smf(1, Q, {cond, melody.track(kEnd)});
}

std::string warning(const std::string& text) { return "peltrix: song.mid: warning: " + text + "\n"; }

// Converts `midi` as song.mid in `dir` with the options.
ProcessResult convert_song(const ScratchDir& dir, const std::string& midi, const std::vector<std::string>& options) {
  write_file(dir / "song.mid", midi);
  std::vector<std::string> args{"song.mid"};
  args.insert(args.end(), options.begin(), options.end());
  return run_peltrix(args, dir.path());
}

std::string replace_count(std::string s, const std::string& from, const std::string& to) {
  return s.replace(s.find(from), from.size(), to);
}
std::string at_ch1(const std::string& text) { return warning("track chunk 2, channel 1: " + text); }

// A song that uses what the driver plays, and what it has no need to warn
// of: bank select, effect sends, expression at 127, a pedal that holds no
// note, a bend range without bends, labels and jumps that all meet.
Score clean() {
  Score s;
  s.ctrl(0, 0, 1).ctrl(0, 32, 0).ctrl(0, 91, 40).ctrl(0, 93, 10).ctrl(0, 11, 127);
  s.ctrl(0, 101, 0).ctrl(0, 100, 0).ctrl(0, 6, 12);
  s.ctrl(0, 30, 100).ctrl(0, 17, 1).ctrl(0, 13, 6).ctrl(0, 15, 1).ctrl(Q, 12, 3);
  s.note(0, 60, Q).ctrl(Q, 64, 127).ctrl(2 * Q, 64, 0).note(2 * Q, 62, Q);
  s.ctrl(4 * Q, 30, 101);
  return s;
}

TEST(Warnings, WhatWillNotAssembleLinkOrPlay) {
  Score label_twice = clean();
  label_twice.ctrl(3 * Q, 47, 1).ctrl(5 * Q, 17, 1);
  Score loop_twice = clean();
  loop_twice.ctrl(Q + 50, 60, 100);  // placed at its own tick, not its clock's first
  Score loop_alone;
  loop_alone.note(0, 60, Q).ctrl(Q, 30, 101).ctrl(2 * Q, 30, 101);
  Score branches;  // to a label never written, then to blocks 0 and 2 of a song with one
  branches.note(0, 60, Q).ctrl(0, 13, 7).ctrl(0, 15, 4).ctrl(24, 12, 9).ctrl(48, 42, 9);
  branches.ctrl(Q, 13, 70).ctrl(Q, 15, 0).ctrl(Q, 16, 1).ctrl(2 * Q, 15, 2).ctrl(2 * Q, 16, 1);
  branches.ctrl(3 * Q, 15, 1).ctrl(3 * Q, 16, 1);
  Score labels_one_clock;  // L1 then L2 at one clock, and a branch to L1
  labels_one_clock.note(0, 60, Q).ctrl(Q, 17, 1).ctrl(Q + 1, 17, 2).ctrl(2 * Q, 13, 6).ctrl(2 * Q, 15, 1);
  labels_one_clock.ctrl(2 * Q, 12, 0);
  Score loop_one_clock;  // the loop's start and its jump at one clock
  loop_one_clock.note(0, 60, Q).ctrl(Q, 30, 100).ctrl(Q + 2, 30, 101);
  Score zero_held;  // notes of no length, two under the pedal, one before it goes down
  zero_held.note(0, 60, Q).ctrl(Q, 64, 127).blip(2 * Q, 62).blip(3 * Q, 64).ctrl(4 * Q, 64, 0);
  zero_held.note(5 * Q, 65, Q).ctrl(6 * Q, 64, 127).blip(6 * Q, 67).ctrl(7 * Q, 64, 0);
  Score pedal;  // held to the release, to the key's next note-on, to the track's end
  pedal.ctrl(Q / 2, 64, 100).note(0, 60, Q).note(Q, 64, Q / 2).note(2 * Q, 64, Q);
  pedal.ctrl(3 * Q + 12, 64, 0).note(4 * Q, 67, Q).ctrl(6 * Q, 64, 64).note(6 * Q, 69, Q);
  Score pedal_late;  // pressed at the tick of the note-off: the note is let go first
  pedal_late.note(0, 60, Q).ctrl(Q, 64, 127);
  Score range;
  range.ctrl(0, 101, 0).ctrl(0, 100, 0).ctrl(0, 6, 12).ctrl(Q, 6, 7).note(0, 60, 2 * Q).bend(Q, 80);
  Score other_parameter;  // fine tuning, and a non-registered parameter, through controller 6
  other_parameter.ctrl(0, 101, 0).ctrl(0, 100, 1).ctrl(0, 6, 70).ctrl(Q, 99, 0).ctrl(Q, 98, 0).ctrl(Q, 6, 3);
  other_parameter.note(0, 60, 2 * Q).bend(Q, 80);
  Score cents_and_steps;  // the bend range's cents, then a step up of it
  cents_and_steps.ctrl(0, 101, 0).ctrl(0, 100, 0).ctrl(0, 38, 50).ctrl(Q, 96, 0).note(0, 60, 2 * Q).bend(Q, 80);
  Score repeated_expression;  // 90 three times: one change
  repeated_expression.note(0, 60, Q).ctrl(Q, 11, 90).ctrl(2 * Q, 11, 90).ctrl(3 * Q, 11, 90);
  Score expression;
  expression.ctrl(0, 11, 127).note(0, 60, Q).ctrl(2 * Q, 11, 90).ctrl(3 * Q, 11, 100);

  // A conductor track with one tempo change at the second beat.
  auto with_tempo = [](uint32_t usec) {
    Score s;
    s.time_sig(0, 4, 2).tempo(0, 500000).tempo(Q, usec);
    return s.track(kEnd);
  };

  // `n` block markers, one a tick from tick 0, the first a start marker.
  auto markers = [](int n) {
    std::vector<std::pair<uint32_t, std::string>> m;
    for (int i = 0; i < n; ++i) m.emplace_back(static_cast<uint32_t>(i), i == 0 ? "[" : ":");
    return conductor(m);
  };
  const std::string count_line =
      warning("track chunk 1: tick 255 (bar 1 beat 3): the 256th block marker: the song header's block count is a "
              "byte, so with -B it assembles as 0 for the 256 blocks of the song");
  const std::string twice_line =
      warning("track chunk 1: tick 256 (bar 1 beat 3): the 257th block marker is numbered as the first (a "
              "marker's number is a byte), so every track writes the label B1 twice; the output will not assemble: "
              "keep to 256 block markers");

  const std::string label_line =
      "controller 47 writes the label L1 a second time (3 times in all), first at tick 0 (bar 1 beat 1); the "
      "output will not assemble: give each controller 17 of the channel a value of its own";
  struct Row {
    const char* what;
    std::string midi;
    std::vector<std::string> options;
    std::string err;
  };
  const Row rows[] = {
      {"clean song", song(clean()), {}, ""},
      {"label written twice", song(label_twice), {}, at_ch1("tick 288 (bar 1 beat 4): " + label_line)},
      {"loop start twice", song(loop_twice), {},
       at_ch1("tick 146 (bar 1 beat 2): controller 60 with value 100 writes the loop label a second time, first "
              "at tick 0 (bar 1 beat 1); the output will not assemble: keep one loop start (controller 30 with "
              "value 100) in the channel")},
      {"loop jump without a loop start", song(loop_alone), {},
       at_ch1("tick 96 (bar 1 beat 2): controller 30 with value 101 jumps to the loop label (2 jumps), which the "
              "channel never writes; the output will not link: add a loop start (controller 30 with value 100) "
              "where the loop begins")},
      {"branches to labels and blocks never written", song(branches, conductor({{Q, "["}})), {},
       at_ch1("tick 24 (bar 1 beat 1): controller 12 branches to the label L4 (2 branches, to the number "
              "controller 15 set), which the channel never writes; the output will not link: add a controller 17 "
              "with value 4 where the branch leads, or set controller 15 to a label the channel has") +
           at_ch1("tick 96 (bar 1 beat 2): controller 16 branches to block B0 (1 branch), which no block marker "
                  "of the first track starts (blocks count from 1); the output will not link: set controller 15 "
                  "to the number of a block") +
           at_ch1("tick 192 (bar 1 beat 3): controller 16 branches to block B2 (1 branch), which no block "
                  "marker of the first track starts (blocks count from 1); the output will not link: set "
                  "controller 15 to the number of a block")},
      // Markers reach every track: told once, for the first track chunk.
      {"end marker before any start marker", smf(1, Q, {conductor({{Q, "]"}, {2 * Q, "["}}), clean().track(kEnd),
                                                        clean().track(kEnd)}),
       {},
       warning("track chunk 1: tick 96 (bar 1 beat 2): an end marker (']') comes before any start marker ('['), "
               "so every track jumps back to block B0, which does not exist; the output will not link: put a "
               "start marker where the repeated part begins")},
      {"repeat marker first", song(clean(), conductor({{Q, "]["}})), {},
       warning("track chunk 1: tick 96 (bar 1 beat 2): a repeat marker ('][') comes before any start marker "
               "('['), so every track jumps back to block B0, which does not exist; the output will not link: put "
               "a start marker where the repeated part begins")},
      {"two labels at one clock", song(labels_one_clock), {},
       at_ch1("tick 96 (bar 1 beat 2): controller 17 with value 1 is not written: controller 17 with value 2 at "
              "tick 97 falls on the same clock, where only the later of two controllers of one number is kept; the "
              "label L1 is missing: move one of them to a clock of its own")},
      {"a loop that starts and ends at one clock", song(loop_one_clock), {},
       at_ch1("tick 96 (bar 1 beat 2): controller 30 with value 100 (the loop start) is not written: controller 30 "
              "with value 101 at tick 98 falls on the same clock, where only the later of two controllers of one "
              "number is kept; the loop has no start: put its start at an earlier clock")},
      {"sustain pedal", song(pedal), {},
       // The note at tick 192, held 12 ticks longer, is written as long: not counted.
       at_ch1("3 notes that the sustain pedal (controller 64) holds past the note-off end at the note-off: the "
              "driver has no pedal; the first C3 (key 60) at tick 0 (bar 1 beat 1); --sustain holds such notes "
              "to the pedal's release")},
      {"sustain pedal, kept", song(pedal), {"--sustain"}, ""},
      {"notes of no length under the pedal", song(zero_held), {},
       at_ch1("3 notes of no length (note-off at the time of the note-on) left out, the first D3 (key 62) at tick "
              "192 (bar 1 beat 3); 2 of them start under the sustain pedal, which --sustain holds to the pedal's "
              "release")},
      {"notes of no length under the pedal, held", song(zero_held), {"--sustain"},
       at_ch1("1 note of no length (note-off at the time of the note-on) left out, G3 (key 67) at tick "
              "576 (bar 2 beat 3)")},
      {"pedal pressed as the note is let go", song(pedal_late), {}, ""},
      {"bend range", song(range), {},
       at_ch1("the bend range is set through registered parameter 0 (controllers 101 and 100 at 0, then 6), which "
              "the driver ignores: it takes the range from controller 20 only, so the pitch bends play with its "
              "own range; 2 settings, the first 12 semitones at tick 0 (bar 1 beat 1); --bend-range writes it as "
              "controller 20 (BENDR)")},
      {"bend range, kept", song(range), {"--bend-range"}, ""},
      {"other parameters", song(other_parameter), {},
       at_ch1("fine tuning (registered parameter 1, which controllers 101 and 100 select) is not played: the driver "
              "tunes with controller 24 (TUNE) only; 1 setting, the first at tick 0 (bar 1 beat 1)") +
           at_ch1("non-registered parameters (selected by controllers 99 and 98) are not played: the driver has "
                  "none; 1 setting, the first at tick 96 (bar 1 beat 2)")},
      {"expression", song(expression), {},
       at_ch1("2 expression changes (controller 11 other than 127) are not played: the driver has volume only; "
              "the first, 90, at tick 192 (bar 1 beat 3); --expression folds expression into the volume "
              "(controller 7)")},
      {"expression, kept", song(expression), {"--expression"}, ""},
      {"expression that repeats itself", song(repeated_expression), {},
       at_ch1("1 expression change (controller 11 other than 127) is not played: the driver has volume only; the "
              "first, 90, at tick 96 (bar 1 beat 2); --expression folds expression into the volume (controller 7)")},
      {"the bend range's cents and a step of it", song(cents_and_steps), {},
       at_ch1("the bend range's cents (controller 38 after registered parameter 0) are not played: the driver's "
              "bend range is whole semitones; 1 setting, the first 50 cents at tick 0 (bar 1 beat 1)") +
           at_ch1("data increment and decrement (controllers 96 and 97) are not played: the driver takes no step "
                  "of a parameter; 1 step, the first at tick 96 (bar 1 beat 2)")},
      {"a tempo TEMPO's byte cannot hold", song(clean(), with_tempo(100000)), {},
       warning("track chunk 1: tick 96 (bar 1 beat 2): the tempo 600 beats per minute does not fit TEMPO's byte "
               "(600*tbs/2 is 300, of which the byte keeps 44): the driver plays 88 beats per minute")},
      {"the same at 48 clocks a quarter", song(clean(), with_tempo(100000)), {"-X"},
       warning("track chunk 1: tick 96 (bar 1 beat 2): the tempo 600 beats per minute does not fit TEMPO's byte "
               "(600*tbs/2 is 600, of which the byte keeps 88): the driver plays 88 beats per minute")},
      {"256 blocks", song(clean(), markers(256)), {}, ""},
      {"256 blocks, counted in the song header", song(clean(), markers(256)), {"-B"}, count_line},
      {"257 blocks", song(clean(), markers(257)), {}, twice_line},
      {"257 blocks, counted in the song header", song(clean(), markers(257)), {"-B"},
       replace_count(count_line, "0 for the 256", "1 for the 257") + twice_line},
      {"the fastest tempo that fits", song(clean(), with_tempo(60000000 / 511)), {}, ""},
      {"an odd tempo loses its last beat, as the driver must", song(clean(), with_tempo(60000000 / 121)), {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const ProcessResult r = convert_song(dir, row.midi, row.options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.size() - completed_tail().size()), completed_tail());
    EXPECT_EQ(r.err, row.err);
  }
}

// Each option writes what the song would have said in the driver's own
// terms: the same text as a song that says it so. Without the data it keeps,
// an option changes nothing.
TEST(DriverOptions, WriteWhatTheSongMeans) {
  Score pedal;
  pedal.ctrl(Q / 2, 64, 100).note(0, 60, Q).note(Q, 64, Q / 2).note(2 * Q, 64, Q);
  pedal.ctrl(3 * Q + 12, 64, 0).note(4 * Q, 67, Q).ctrl(6 * Q, 64, 64).note(6 * Q, 69, Q);
  Score baked;  // the same notes as an editor bakes the pedal into them
  baked.ctrl(Q / 2, 64, 100).note(0, 60, 3 * Q + 12).note(Q, 64, Q).note(2 * Q, 64, Q + 12);
  baked.ctrl(3 * Q + 12, 64, 0).note(4 * Q, 67, Q).ctrl(6 * Q, 64, 64).note(6 * Q, 69, 2 * Q);

  Score expression;  // volume from 127 until the first controller 7
  expression.ctrl(0, 11, 64).note(0, 60, Q).ctrl(Q, 7, 100).ctrl(2 * Q, 11, 1).ctrl(3 * Q, 11, 127);
  Score as_volume;
  as_volume.ctrl(0, 7, 64).note(0, 60, Q).ctrl(Q, 7, 50).ctrl(2 * Q, 7, 1).ctrl(3 * Q, 7, 100);

  Score range;  // set twice, the second time after another parameter was chosen in between
  range.ctrl(0, 101, 0).ctrl(0, 100, 0).ctrl(0, 6, 12).note(0, 60, Q).ctrl(Q, 100, 2).ctrl(Q, 6, 64);
  range.ctrl(2 * Q, 100, 0).ctrl(2 * Q, 6, 12).ctrl(3 * Q, 6, 2).bend(3 * Q, 0);
  Score bendr;
  bendr.ctrl(0, 101, 0).ctrl(0, 100, 0).ctrl(0, 20, 12).note(0, 60, Q).ctrl(Q, 100, 2).ctrl(Q, 6, 64);
  bendr.ctrl(2 * Q, 100, 0).ctrl(2 * Q, 20, 12).ctrl(3 * Q, 20, 2).bend(3 * Q, 0);

  Score zero_held;  // notes of no length: under the pedal, and one before it goes down
  zero_held.note(0, 60, Q).ctrl(Q, 64, 127).blip(2 * Q, 62).blip(3 * Q, 64).ctrl(4 * Q, 64, 0);
  zero_held.note(5 * Q, 65, Q).ctrl(6 * Q, 64, 127).blip(6 * Q, 67).ctrl(7 * Q, 64, 0);
  Score zero_baked;
  zero_baked.note(0, 60, Q).ctrl(Q, 64, 127).note(2 * Q, 62, 2 * Q).note(3 * Q, 64, Q).ctrl(4 * Q, 64, 0);
  zero_baked.note(5 * Q, 65, Q).ctrl(6 * Q, 64, 127).ctrl(7 * Q, 64, 0);

  Score steady;  // expression at 127 throughout, no pedal, no registered parameter
  steady.ctrl(0, 11, 127).ctrl(0, 7, 90).note(0, 60, Q).ctrl(Q, 11, 127).ctrl(Q, 64, 0).note(Q, 62, Q);

  struct Row {
    const char* what;
    Score song;
    std::vector<std::string> options;
    Score same_as;
    std::string err = "";
  };
  const Row rows[] = {
      {"--sustain", pedal, {"--sustain", "-E"}, baked},
      {"--sustain, default lengths", pedal, {"--sustain"}, baked},
      {"--sustain holds notes of no length", zero_held, {"--sustain"}, zero_baked,
       at_ch1("1 note of no length (note-off at the time of the note-on) left out, G3 (key 67) at tick "
              "576 (bar 2 beat 3)")},
      {"--expression", expression, {"--expression"}, as_volume},
      {"--expression, uncompressed", expression, {"--expression", "-N"}, as_volume},
      {"--bend-range", range, {"--bend-range"}, bendr,
       at_ch1("coarse tuning (registered parameter 2, which controllers 101 and 100 select) is not played: the "
              "driver has no transposition of a channel; 1 setting, the first at tick 96 (bar 1 beat 2)")},
      {"all three on a song without their data", steady, {"--sustain", "--expression", "--bend-range"}, steady},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / "same.mid", song(row.same_as));
    const ProcessResult r = convert_song(dir, song(row.song), row.options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, row.err);
    std::vector<std::string> plain{"same.mid", "-Lsong"};
    for (const std::string& o : row.options) {
      if (o.rfind("--", 0) != 0) plain.push_back(o);
    }
    ASSERT_EQ(run_peltrix(plain, dir.path()).status, 0);
    EXPECT_EQ(read_file(dir / "song.s"), read_file(dir / "same.s"));
  }
}

}  // namespace
}  // namespace peltrix::test

namespace peltrix::test {
namespace {

// A chunk without notes on a channel sets what another chunk's notes on it
// play with: told by default, written into the notes' track with
// --channel-settings, and read by --sustain for its pedal; each option
// writes what a song that has the settings beside its notes writes.
TEST(ChannelSettings, FollowTheChannel) {
  Score settings;  // chunk 2: volume, pan and program on channel 1, no notes
  settings.ctrl(0, 7, 100).ctrl(0, 10, 30).program(0, 5).ctrl(2 * Q, 7, 80);
  Score notes;  // chunk 3: the notes
  notes.note(0, 60, Q).note(2 * Q, 62, Q).note(4 * Q, 64, Q);
  Score together;  // one chunk with both
  together.ctrl(0, 7, 100).ctrl(0, 10, 30).program(0, 5).note(0, 60, Q).ctrl(2 * Q, 7, 80).note(2 * Q, 62, Q);
  together.note(4 * Q, 64, Q);
  Score pedal;  // chunk 2: the pedal alone
  pedal.ctrl(Q / 2, 64, 127).ctrl(3 * Q, 64, 0);
  Score held;  // what --sustain makes of the notes
  held.note(0, 60, 3 * Q).note(2 * Q, 62, Q).note(4 * Q, 64, Q);

  const std::string split = smf(1, Q, {conductor(), settings.track(kEnd), notes.track(kEnd)});
  const std::string with_pedal = smf(1, Q, {conductor(), pedal.track(kEnd), notes.track(kEnd)});
  const std::string untold =
      warning("track chunk 2, channel 1: tick 0 (bar 1 beat 1): volume (controller 7), pan (controller 10) and the "
              "program are set in a chunk without notes on the channel, so no output track has them, and the notes "
              "of track chunk 3 on the channel play without them; --channel-settings writes them into every track "
              "of the channel");
  const std::string pedal_untold =
      warning("track chunk 2, channel 1: tick 48 (bar 1 beat 1): the sustain pedal (controller 64) is set in a "
              "chunk without notes on the channel, so no output track has it, and the notes of track chunk 3 on the "
              "channel play without it; --sustain holds the notes of every track of the channel to the pedal");
  // What is no loss: a value the notes' own chunk sets at that time, a
  // setting after the channel's last note, a controller the driver ignores.
  Score own = notes;
  own.ctrl(0, 7, 100).ctrl(0, 10, 30).program(0, 5).ctrl(2 * Q, 7, 80);
  Score late;
  late.ctrl(6 * Q, 7, 50).program(6 * Q, 9);
  Score ignored;
  ignored.ctrl(0, 0, 1).ctrl(0, 91, 40);
  struct Row {
    const char* what;
    std::string midi;
    std::vector<std::string> options;
    std::string err;
    std::string same_as;  // a song that converts to the same text without the long options; empty: none
  };
  const Row rows[] = {
      {"settings in another chunk", split, {}, untold, ""},
      {"written with --channel-settings", split, {"--channel-settings"}, "", smf(1, Q, {conductor(), together.track(kEnd)})},
      {"a pedal in another chunk", with_pedal, {}, pedal_untold, ""},
      {"held by it with --sustain", with_pedal, {"--sustain"}, "", smf(1, Q, {conductor(), held.track(kEnd)})},
      {"the same values in the notes' chunk", smf(1, Q, {conductor(), settings.track(kEnd), own.track(kEnd)}), {}, "",
       ""},
      {"settings after the last note", smf(1, Q, {conductor(), late.track(kEnd), notes.track(kEnd)}), {}, "", ""},
      {"controllers the driver ignores", smf(1, Q, {conductor(), ignored.track(kEnd), notes.track(kEnd)}), {}, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const ProcessResult r = convert_song(dir, row.midi, row.options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, row.err);
    if (row.same_as.empty()) continue;
    write_file(dir / "same.mid", row.same_as);
    ASSERT_EQ(run_peltrix({"same.mid", "-Lsong"}, dir.path()).status, 0);
    // The track numbers differ in the console only; the text is the same.
    EXPECT_EQ(read_file(dir / "song.s"), read_file(dir / "same.s"));
  }
}

}  // namespace
}  // namespace peltrix::test
