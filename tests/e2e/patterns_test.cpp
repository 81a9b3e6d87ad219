// Repeated bars end to end: with compression a repeated bar is written once
// under a label, closed by PEND, and called with PATT; with -N every bar is
// written out. Whatever the shape of the music, a track played through its
// calls must last exactly as long as its MIDI track.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/asm_check.h"
#include "support/expected_text.h"
#include "support/run_binary.h"
#include "support/score.h"
#include "builder/smf.h"
#include "support/timing.h"

namespace peltrix::test {
namespace {


struct Output {
  ScratchDir dir;
  ProcessResult run;
  std::string text;
};

// Converts `midi` as song.mid into song.s; the result must assemble.
void convert(Output& o, const std::string& midi, std::vector<std::string> args = {}) {
  write_file(o.dir / "song.mid", midi);
  args.insert(args.begin(), "song.mid");
  o.run = run_peltrix(args, o.dir.path());
  ASSERT_EQ(0, o.run.status) << o.run.out;
  o.text = read_file(o.dir / "song.s");
  EXPECT_TRUE(assembles(o.dir.path(), "song.s"));
}

// Bars 0 to 3 each hold keys 60, 60, 62, 64 in quarter notes, bar 4 a whole
// note. Bar 0 also holds the tempo, so bar 1 is the first bar that the later
// ones repeat.
std::string four_equal_bars() {
  Score s;
  s.time_sig(0, 4, 2).tempo(0, 500000);
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t t = b * 384;
    s.note(t, 60, 96).note(t + 96, 60, 96).note(t + 192, 62, 96).note(t + 288, 64, 96);
  }
  s.note(1536, 65, 384);
  return smf(0, 96, {s.track(1920)});
}

const std::string kHead = track_head("song", 1, 1);

TEST(Patterns, RepeatedBarsAreDefinedOnceAndCalled) {
  Output o;
  convert(o, four_equal_bars());
  const std::string body =
      "\t.byte\t\tN24   , Cn3 , v100\n"
      "\t.byte\tW24\n"
      "\t.byte\t\tN24   \n"
      "\t.byte\tW24\n"
      "\t.byte\t\t        Dn3 \n"
      "\t.byte\tW24\n"
      "\t.byte\t\t        En3 \n"
      "\t.byte\tW24\n";
  const std::string track = kHead + bar_comment("000") + "\t.byte\tTEMPO , 120*song_tbs/2\n" + body +
                            bar_comment("001") + "song_1_001:\n" + body +
                            "\t.byte\tPEND\n" + bar_comment("002") +
                            "\t.byte\tPATT\n"
                            "\t .word\tsong_1_001\n" +
                            bar_comment("003") +
                            "\t.byte\tPATT\n"
                            "\t .word\tsong_1_001\n" +
                            bar_comment("004") +
                            "\t.byte\t\tN96   , Fn3 , v100\n"
                            "\t.byte\tW96\n" +
                            bar_comment("005") + "\t.byte\tFINE\n";
  const size_t from = o.text.find(crlf(kHead));
  const size_t to = o.text.find(crlf("\n@*****************"));
  ASSERT_NE(std::string::npos, from);
  ASSERT_NE(std::string::npos, to);
  EXPECT_EQ(crlf(track), o.text.substr(from, to - from));
  EXPECT_EQ(480, track_clocks(o.text, "song_1"));
}

TEST(Patterns, NoCompressionWritesEveryBar) {
  Output o;
  convert(o, four_equal_bars(), {"-N"});
  const std::string body =
      "\t.byte\t\tN24   , Cn3 , v100\n"
      "\t.byte\tW24\n"
      "\t.byte\t\tN24   , Cn3 , v100\n"
      "\t.byte\tW24\n"
      "\t.byte\t\tN24   , Dn3 , v100\n"
      "\t.byte\tW24\n"
      "\t.byte\t\tN24   , En3 , v100\n"
      "\t.byte\tW24\n";
  const std::string track = kHead + bar_comment("000") + "\t.byte\tTEMPO , 120*song_tbs/2\n" + body +
                            bar_comment("001") + body + bar_comment("002") + body + bar_comment("003") + body + bar_comment("004") +
                            "\t.byte\t\tN96   , Fn3 , v100\n"
                            "\t.byte\tW96\n" +
                            bar_comment("005") + "\t.byte\tFINE\n";
  const size_t from = o.text.find(crlf(kHead));
  const size_t to = o.text.find(crlf("\n@*****************"));
  ASSERT_NE(std::string::npos, from);
  ASSERT_NE(std::string::npos, to);
  EXPECT_EQ(crlf(track), o.text.substr(from, to - from));
  EXPECT_EQ(480, track_clocks(o.text, "song_1"));
}

// Songs whose bars repeat, in several shapes. Each output track, played
// through its pattern calls, must wait exactly the length of its MIDI track:
// the later of the channel's end and the conductor track's end, in clocks.
struct Shape {
  const char* what;
  std::string midi;
  std::vector<std::string> args;
  std::vector<int64_t> clocks;  // per output track
};

void conductor_4_4(Score& s) { s.time_sig(0, 4, 2).tempo(0, 500000); }

// Two-bar phrase, three times: a tie held under four quarter notes, its end
// halfway through the second bar after two more notes.
std::string ties_across_bars(int division_scale = 1) {
  const uint32_t q = 96 * division_scale;
  Score s;
  conductor_4_4(s);
  for (uint32_t r = 0; r < 3; ++r) {
    const uint32_t t = r * 8 * q;
    s.note(t, 60, 6 * q).note(t, 64, q).note(t + q, 67, q).note(t + 2 * q, 72, q).note(t + 3 * q, 76, q);
    s.note(t + 4 * q, 67, q).note(t + 5 * q, 69, q).note(t + 6 * q, 62, q).note(t + 7 * q, 64, q);
  }
  return smf(0, static_cast<int>(q), {s.track(24 * q)});
}

// Gaps of 29, 41 and 26 clocks in every bar, and a final rest of 50 clocks
// that ends the track off the bar grid.
std::string rests() {
  Score s;
  conductor_4_4(s);
  for (uint32_t r = 0; r < 4; ++r) {
    const uint32_t t = r * 384;
    s.note(t, 60, 96).note(t + 116, 62, 96).note(t + 280, 64, 48);
  }
  s.note(1536, 65, 384);
  return smf(0, 96, {s.track(2120)});
}

// Bars X Y X Y X: chords, a rest, and two different repeated bars.
std::string chords() {
  Score s;
  conductor_4_4(s);
  for (uint32_t b = 0; b < 5; ++b) {
    const uint32_t t = b * 384;
    if (b % 2 == 0) {
      s.note(t, 60, 96).note(t, 64, 96).note(t, 67, 96);
      s.note(t + 192, 62, 192).note(t + 192, 65, 192).note(t + 192, 69, 192);
    } else {
      s.note(t, 72, 96).note(t + 96, 74, 96).note(t + 192, 76, 192);
    }
  }
  return smf(0, 96, {s.track(1920)});
}

// Volume, pan, modulation and bend inside every repeated bar.
std::string controllers() {
  Score s;
  conductor_4_4(s);
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t t = b * 384;
    s.ctrl(t, 7, 100).note(t, 60, 96).ctrl(t + 96, 10, 40).note(t + 96, 62, 96);
    s.ctrl(t + 192, 1, 30).bend(t + 240, 72).note(t + 192, 64, 192).bend(t + 360, 64);
  }
  return smf(0, 96, {s.track(1536)});
}

// Lengths of 25, 27 and 22 clocks: with -E they keep their gate remainder.
std::string odd_lengths() {
  Score s;
  conductor_4_4(s);
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t t = b * 384;
    s.note(t, 60, 100).note(t + 96, 62, 108).note(t + 192, 64, 90).note(t + 288, 65, 96);
  }
  return smf(0, 96, {s.track(1536)});
}

// Format 1: the conductor track ends long after the last note.
std::string conductor_ends_later() {
  Score c;
  conductor_4_4(c);
  Score m;
  for (uint32_t b = 0; b < 3; ++b) {
    const uint32_t t = b * 384;
    m.note(t, 60, 96).note(t + 96, 62, 96).note(t + 192, 64, 192);
  }
  return smf(1, 96, {c.track(3000), m.track(1152)});
}

// Format 1: block markers at bar lines in the conductor track, which ends
// before the melody does.
std::string markers_melody_ends_later() {
  Score c;
  conductor_4_4(c);
  c.meta(384, 6, "[").meta(1152, 6, "]");
  Score m;
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t t = b * 384;
    m.note(t, 60, 96).note(t + 96, 62, 96).note(t + 192, 64, 96).note(t + 288, 65, 96);
  }
  return smf(1, 96, {c.track(1152), m.track(1700)});
}

// Format 0, two channels: four bars of 3/4, then two of 4/4.
std::string meter_change_two_channels() {
  Score s;
  s.time_sig(0, 3, 2).tempo(0, 500000);
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t t = b * 288;
    s.note(t, 60, 96).note(t + 96, 62, 96).note(t + 192, 64, 96);
    s.note(t, 48, 288, 100, 1);
  }
  s.time_sig(1152, 4, 2);
  for (uint32_t b = 0; b < 2; ++b) {
    const uint32_t t = 1152 + b * 384;
    s.note(t, 60, 96).note(t + 96, 62, 96).note(t + 192, 64, 96).note(t + 288, 65, 96);
  }
  return smf(0, 96, {s.track(1920)});
}

TEST(Patterns, CallsPlayForTheLengthOfTheTrack) {
  const Shape shapes[] = {
      {"ties across bars", ties_across_bars(), {}, {576}},
      {"ties across bars, 48 clocks per quarter", ties_across_bars(), {"-X"}, {1152}},
      {"ties across bars at 480 ticks per quarter", ties_across_bars(5), {}, {576}},
      {"rests", rests(), {}, {530}},
      {"rests, 48 clocks per quarter", rests(), {"-X"}, {1060}},
      {"chords", chords(), {}, {480}},
      {"chords, 48 clocks per quarter", chords(), {"-X"}, {960}},
      {"controllers", controllers(), {}, {384}},
      {"exact gate times", odd_lengths(), {"-E"}, {384}},
      {"exact gate times, 48 clocks per quarter", odd_lengths(), {"-E", "-X"}, {768}},
      {"conductor track ends later", conductor_ends_later(), {}, {750}},
      {"block markers, melody ends later", markers_melody_ends_later(), {"-B"}, {425}},
      {"meter change, two channels", meter_change_two_channels(), {}, {480, 480}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    Output o;
    convert(o, shape.midi, shape.args);
    EXPECT_NE(std::string::npos, o.text.find("\t.byte\tPATT\r\n")) << "no bar was compressed";
    for (size_t t = 0; t < shape.clocks.size(); ++t) {
      EXPECT_EQ(shape.clocks[t], track_clocks(o.text, "song_" + std::to_string(t + 1))) << "track " << t + 1;
    }
  }
}

}  // namespace
}  // namespace peltrix::test
