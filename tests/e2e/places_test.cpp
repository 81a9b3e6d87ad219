// Every place a user reads is counted as a sequencer counts it: one song
// (a pickup bar of 1/4, 4/4 from bar 2, 3/4 from bar 4, and a 6/8 that only
// chunk 2 has), one change a row, and the bar and beat that the warnings,
// the report, --edited and the roll name for it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "builder/resave.h"
#include "support/render_check.h"
#include "support/run_binary.h"
#include "support/score.h"

namespace peltrix::test {
namespace {

constexpr uint32_t Q = 96;

// Bar 1 is 0 to Q, bar 2 Q to 5Q, bar 3 5Q to 9Q, bar 4 9Q to 12Q, bar 5 12Q to 15Q.
std::string bars_song() {
  Score cond;
  cond.time_sig(0, 1, 2).time_sig(Q, 4, 2).time_sig(9 * Q, 3, 2).tempo(0, 500000);
  Score notes;
  notes.time_sig(5 * Q, 6, 3);
  for (uint32_t i = 0; i < 18; ++i) notes.note(i * Q, 60 + static_cast<int>(i % 12), Q);
  notes.note(13 * Q, 60 + 13 % 12, Q);  // doubled: bar 5 beat 2
  return smf(1, Q, {cond.track(18 * Q), notes.track(18 * Q)});
}

TEST(Places, CountedAsTheSequencerCounts) {
  ScratchDir dir;
  write_file(dir / "song.mid", bars_song());
  const ProcessResult converted = run_peltrix({"song.mid", "song.s", "--report=report.txt"}, dir.path());
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::string report = read_file(dir / "report.txt");

  // The export, with the note of bar 5 beat 3 (D3 at 14Q) made a semitone higher.
  ASSERT_EQ(run_render({"song.s", "--edit", "edit.mid"}, dir.path()).status, 0);
  Chunks chunks = take_apart(read_file(dir / "edit.mid"));
  const auto quarter = static_cast<uint32_t>(chunks.division);
  for (MidiEvent& e : chunks.tracks[1]) {
    const bool note = (static_cast<uint8_t>(e.bytes[0]) & 0xE0) == 0x80 && e.bytes[1] == 62;
    if (note && e.tick >= 14 * quarter && e.tick <= 15 * quarter) e.bytes[1] = 63;
  }
  write_file(dir / "edit.mid", put_together(chunks));
  const ProcessResult edited = run_peltrix({"edit.mid", "song.s", "--edited=song.s"}, dir.path());
  ASSERT_EQ(edited.status, 0) << edited.err;

  ASSERT_EQ(run_render({"song.s", "--svg", "roll.svg"}, dir.path()).status, 0);
  std::string labels;  // the roll's bar numbers, as drawn
  const std::string svg = read_file(dir / "roll.svg");
  const std::regex label("fill=\"#555555\">([0-9]+)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
    labels += (*it)[1].str() + " ";
  }

  struct Row {
    const char* what;
    const std::string& told;
    std::string want;
  };
  const Row rows[] = {
      {"a doubled note, warned", converted.err, "a second note-on of C#3 (key 61) at the same tick, tick 1248 (bar 5 beat 2)"},
      {"a doubled note, reported", report, "bar 5 beat 2: C#3 played once"},
      {"a time signature only in chunk 2, warned once", converted.err,
       "warning: track chunk 2: tick 480 (bar 3 beat 1): a time signature of 6/8 outside track chunk 1 is not "
       "followed: bars are counted from the time signatures of track chunk 1, in the text and in every message\n"},
      {"a time signature only in chunk 2, reported", report,
       "track chunk 2: bar 3 beat 1: time signature 6/8 is not followed"},
      {"a note changed in the sequencer", edited.err, "track 1, bar 5 beat 3: D3 is now D#3"},
      {"the roll's bars", labels, "1 2 3 4 5 6 7 "},
  };
  for (const Row& row : rows) {
    EXPECT_NE(row.told.find(row.want), std::string::npos) << row.what << "\n" << row.told;
  }
  // Each thing is told once.
  EXPECT_EQ(converted.err.find("6/8"), converted.err.rfind("6/8")) << converted.err;
}

}  // namespace
}  // namespace peltrix::test
