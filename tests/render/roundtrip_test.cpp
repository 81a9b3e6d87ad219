// MIDI -> peltrix -> peltrix-render must give, track by track, exactly the
// notes the conversion quantised: start clock, key, velocity and length, a
// long note as one note from its TIE to its EOT. A difference is a fault in
// the writer, the pattern compression or the renderer. The expectation comes
// from the converter's passes in-process, the result is read back with the
// converter's MIDI reader and with midicsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "support/render_check.h"
#include "support/score.h"
#include "support/run_binary.h"
#include "builder/seed_songs.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

constexpr uint32_t Q = 96;  // ticks per quarter note in the songs below
constexpr uint32_t kBar = 4 * Q;

Score conductor() { return Score().time_sig(0, 4, 2).tempo(0, 500000); }

// Four quarter-note bars of a tune, bar `b` starting at b * kBar.
void tune_bar(Score& s, uint32_t b, int key, int vel = 100, int ch = 0) {
  for (uint32_t i = 0; i < 4; ++i) s.note(b * kBar + i * Q, key + static_cast<int>(2 * i), Q - 6, vel, ch);
}

struct Shape {
  const char* name;
  std::string midi;
};

std::vector<Shape> shapes() {
  std::vector<Shape> v;
  {  // repeated bars: 0, 2 and 3 alike, with eighth notes so they are worth a call
    Score m;
    for (uint32_t b : {0u, 2u, 3u})
      for (uint32_t i = 0; i < 8; ++i) m.note(b * kBar + i * Q / 2, 60 + static_cast<int>(i % 3), Q / 2 - 3);
    tune_bar(m, 1, 67);
    v.push_back({"repeated_bars", smf(1, Q, {conductor().track(4 * kBar), m.track(4 * kBar)})});
  }
  {  // chords of three and four keys, some notes ending inside the chord
    Score m;
    for (uint32_t b = 0; b < 2; ++b) {
      m.note(b * kBar, 60, 2 * Q).note(b * kBar, 64, Q).note(b * kBar, 67, 3 * Q, 80);
      m.note(b * kBar + 2 * Q, 48, 2 * Q, 127).note(b * kBar + 2 * Q, 52, 2 * Q, 1).note(b * kBar + 2 * Q, 55, Q + 7, 64);
    }
    v.push_back({"chords", smf(1, Q, {conductor().track(2 * kBar), m.track(2 * kBar)})});
  }
  {  // long notes held across bar lines, two ending together, one to the end
    Score m;
    m.note(Q, 60, 2 * kBar).note(2 * Q, 64, kBar + 2 * Q).note(Q + 2 * kBar, 62, Q + 5);
    m.note(3 * kBar, 50, kBar + 37).note(3 * kBar, 53, kBar + 37).note(5 * kBar, 70, 97);
    v.push_back({"ties", smf(1, Q, {conductor().track(6 * kBar), m.track(6 * kBar)})});
  }
  {  // block markers as text in the first track, the blocks repeating music
    Score c = conductor();
    c.text(0, "[intro").text(kBar, "][").text(2 * kBar, "]").text(3 * kBar, ":tail");
    Score m;
    for (uint32_t b = 0; b < 4; ++b) tune_bar(m, b, b % 2 ? 62 : 60);
    v.push_back({"blocks", smf(1, Q, {c.track(4 * kBar), m.track(4 * kBar)})});
  }
  {  // a loop: controller 30 with 100 (label) and 101 (jump back)
    Score m;
    m.ctrl(kBar, 30, 100).ctrl(3 * kBar, 30, 101);
    for (uint32_t b = 0; b < 4; ++b) tune_bar(m, b, 55 + static_cast<int>(b));
    v.push_back({"loop", smf(1, Q, {conductor().track(4 * kBar), m.track(4 * kBar)})});
  }
  {  // the lowest and highest keys, and controllers and bends among the notes
    Score m;
    m.program(0, 5).ctrl(0, 7, 100).ctrl(0, 10, 0).bend(Q, 20).ctrl(Q, 1, 40).ctrl(2 * Q, 21, 3);
    m.note(0, 0, Q).note(Q, 1, Q).note(2 * Q, 126, Q).note(3 * Q, 127, Q, 127).note(kBar, 23, Q).note(kBar, 24, Q);
    v.push_back({"keys", smf(1, Q, {conductor().track(2 * kBar), m.track(2 * kBar)})});
  }
  {  // tempo changes within and between bars
    Score c = conductor();
    c.tempo(kBar, 400000).tempo(kBar + Q + 10, 750000).tempo(3 * kBar, 300000);
    Score m;
    for (uint32_t b = 0; b < 4; ++b) tune_bar(m, b, 60);
    v.push_back({"tempo", smf(1, Q, {c.track(4 * kBar), m.track(4 * kBar)})});
  }
  {  // 3/4 bars, then a 5/8 bar, then 4/4 again
    Score c = Score().time_sig(0, 3, 2).tempo(0, 600000).time_sig(6 * Q, 5, 3).time_sig(6 * Q + 5 * Q / 2, 4, 2);
    Score m;
    for (uint32_t i = 0; i < 12; ++i) m.note(i * Q / 2 + 3, 60 + static_cast<int>(i % 5), Q / 2 - 5);
    m.note(6 * Q, 72, 5 * Q / 2).note(6 * Q + 5 * Q / 2, 70, 3 * Q);
    v.push_back({"three_four", smf(1, Q, {c.track(13 * Q), m.track(13 * Q)})});
  }
  {  // odd lengths and gaps the length table cannot write, at another division
    const uint32_t d = 480;
    Score m;
    uint32_t t = 7;
    for (uint32_t len : {25u, 29u, 31u, 100u, 101u, 239u, 481u, 2000u, 1919u, 3u}) {
      m.note(t, 60 + static_cast<int>(len % 12), len, 10 + static_cast<int>(len % 117));
      t += len + 13;
    }
    Score c = Score().time_sig(0, 4, 2).tempo(0, 500000);
    v.push_back({"odd_lengths", smf(1, d, {c.track(t + 50), m.track(t + 50)})});
  }
  {  // two channels in one track and a second track: three output tracks
    Score m, n;
    tune_bar(m, 0, 60, 90, 0);
    tune_bar(m, 1, 48, 70, 9);
    tune_bar(n, 0, 72, 110, 3);
    tune_bar(n, 1, 72, 110, 3);
    v.push_back({"channels", smf(1, Q, {conductor().track(2 * kBar), m.track(2 * kBar), n.track(2 * kBar)})});
  }
  return v;
}

struct Flags {
  const char* name;
  std::vector<std::string> args;
  ConvertFlags conv;
};

const Flags kFlags[] = {
    {"default", {}, {}},
    {"N", {"-N"}, {false, false, true}},
    {"E", {"-E"}, {false, true, false}},
    {"X", {"-X"}, {true, false, false}},
};

// Converts and renders `midi`, and compares what was played with what the
// conversion quantised. `midicsv` also reads the result back with midicsv.
void round_trip(const std::string& midi, const Flags& f, bool midicsv) {
  ScratchDir dir;
  write_file(dir / "song.mid", midi);
  std::vector<std::string> args{"song.mid", "song.s"};
  args.insert(args.end(), f.args.begin(), f.args.end());
  const ProcessResult conv = run_peltrix(args, dir.path());
  ASSERT_EQ(conv.status, 0) << conv.out;
  const ProcessResult r = run_render({"song.s"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "");

  const TrackNotes want = expected_notes(midi, f.conv);
  const std::string written = read_file(dir / "song.preview.mid");
  // The converter's layout is played while it is read, into the same file.
  const std::string text = read_file(dir / "song.s");
  const std::optional<std::string> as_read = render_as_read(text);
  ASSERT_TRUE(as_read.has_value()) << "the converted song was not played while read";
  EXPECT_TRUE(*as_read == render_whole(text) && *as_read == written);
  EXPECT_EQ(note_difference(want, notes_by_own_reader(written, f.conv.x ? 2 : 1)), "") << "read with the MIDI reader";
  TrackNotes by_csv;
  if (midicsv && notes_by_midicsv(dir / "song.preview.mid", by_csv)) {
    EXPECT_EQ(note_difference(want, by_csv), "") << "read with midicsv";
  }
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(RoundTrip, PlaysTheNotesTheConversionQuantised) {
  const auto [shape, flags] = GetParam();
  const Shape s = shapes()[shape];
  SCOPED_TRACE(std::string(s.name) + " with " + kFlags[flags].name);
  round_trip(s.midi, kFlags[flags], true);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip,
                         ::testing::Combine(::testing::Range<size_t>(0, shapes().size()), ::testing::Range<size_t>(0, 4)),
                         [](const auto& info) {
                           return std::string(shapes()[std::get<0>(info.param)].name) + "_" +
                                  kFlags[std::get<1>(info.param)].name;
                         });

// A pedal song converted with --sustain -E plays each note the pedal holds
// up to the pedal's release, the next note-on of its key or the track's end:
// clocks are ticks / 4 here.
TEST(RoundTrip, SustainPlaysNotesToThePedalsRelease) {
  Score m;
  m.ctrl(48, 64, 127).note(0, 60, Q).note(Q, 64, Q / 2).note(2 * Q, 64, Q).ctrl(300, 64, 0);
  m.note(4 * Q, 67, Q).ctrl(6 * Q, 64, 64).note(6 * Q, 69, Q);
  ScratchDir dir;
  write_file(dir / "song.mid", smf(1, Q, {conductor().track(2 * kBar), m.track(2 * kBar)}));
  ASSERT_EQ(run_peltrix({"song.mid", "song.s", "--sustain", "-E"}, dir.path()).status, 0);
  const ProcessResult r = run_render({"song.s"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const TrackNotes got = notes_by_own_reader(read_file(dir / "song.preview.mid"), 1);
  ASSERT_EQ(got.size(), 1u);
  std::vector<std::tuple<int64_t, int, int64_t>> heard;  // start, key, length in clocks
  for (const PlayedNote& n : got[0]) heard.emplace_back(n.start, n.key, n.length);
  const std::vector<std::tuple<int64_t, int, int64_t>> want = {
      {0, 60, 75}, {24, 64, 24}, {48, 64, 27}, {96, 67, 24}, {144, 69, 48}};
  EXPECT_EQ(heard, want);
}

// Every seed song the converter accepts, with the options its first byte picks.
TEST(RoundTrip, FuzzerSeedSongs) {
  int played = 0;
  for (const auto& [name, content] : seed_songs()) {
    SCOPED_TRACE(name);
    const int bits = static_cast<unsigned char>(content[0]);
    Flags f{"seed", {}, {(bits & kSeedX) != 0, (bits & kSeedE) != 0, (bits & kSeedN) != 0}};
    if (f.conv.x) f.args.push_back("-X");
    if (f.conv.e) f.args.push_back("-E");
    if (f.conv.n) f.args.push_back("-N");
    const std::string midi = content.substr(2);
    ScratchDir dir;
    write_file(dir / "song.mid", midi);
    std::vector<std::string> args{"song.mid", "song.s"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    if (run_peltrix(args, dir.path()).status != 0) continue;  // a damaged seed: nothing to play
    round_trip(midi, f, false);
    ++played;
  }
  EXPECT_GE(played, 8);
}

}  // namespace
}  // namespace peltrix::test
