// The preview and the editable export read a song text through one reader:
// a line both take is read alike (what the export writes, converted back,
// plays as the text does), and a line the assembler would refuse is refused
// by both with the same message, naming the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "builder/smf.h"
#include "peltrix/peltrix.h"
#include "render/render_run.h"
#include "support/library_call.h"
#include "support/score.h"

namespace peltrix::test {
namespace {

constexpr uint32_t Q = 96;

std::string convert(const std::string& midi, std::vector<std::string> words) {
  Converter c;
  std::string text;
  EXPECT_EQ(convert_words(c, words, midi, text).status, 0);
  return text;
}

render::MemoryRender preview(const std::string& text) {
  char a0[] = "peltrix-render", a1[] = "song.s";
  char* argv[] = {a0, a1};
  return render::render_in_memory(2, argv, text, nullptr);
}

render::MemoryEdit export_edit(const std::string& text) {
  char a0[] = "peltrix-render", a1[] = "song.s", a2[] = "--edit", a3[] = "e.mid";
  char* argv[] = {a0, a1, a2, a3};
  return render::edit_in_memory(4, argv, text);
}

// The notes the preview plays of each track (start, length, key, velocity),
// in that order: notes that start together may be written in any order.
std::vector<std::vector<std::array<int64_t, 4>>> played(const render::MemoryRender& r) {
  std::vector<std::vector<std::array<int64_t, 4>>> notes;
  for (const render::PlayedTrack& t : r.perf.tracks) {
    notes.emplace_back();
    for (const render::Note& n : t.notes) notes.back().push_back({n.start, n.length, n.key, n.vel});
    std::sort(notes.back().begin(), notes.back().end());
  }
  return notes;
}

TEST(OneReader, PreviewAndExportReadEachLineAlike) {
  const std::string base = convert(
      smf(1, Q, {Score().time_sig(0, 4, 2).tempo(0, 500000).track(4 * Q),
                 Score().note(0, 60, Q, 100).note(Q, 62, Q, 100).note(2 * Q, 64, Q, 90).track(4 * Q)}),
      {"in.mid", "song.s"});
  // Lines go in after the first bar line of track 1.
  const std::string mark = "@ 000   ----------------------------------------\r\n";
  const size_t at = base.find(mark) + mark.size();
  ASSERT_NE(base.find(mark), std::string::npos);
  int32_t line = 1;
  for (size_t i = 0; i < at; ++i) line += base[i] == '\n';

  struct Row {
    const char* lines;
    const char* refused;   // the message both give, without the place; empty: both read it
    const char* left_out;  // what the export says it leaves out; empty: nothing
  } rows[] = {
      {"\t.byte\t\tN11   , Bn3 , v100 , gtp3\r\n", "", ""},
      {"\t.byte\t\tN11   , Bn3 , v100 , gtp1\r\n\t.byte\tW06\r\n\t.byte\t\t        En4 , v020\r\n", "", ""},
      {".byte N24,Dn4,v092\r\n.byte  W12\r\n", "", ""},
      {"\t.byte\t\tVOL   , 90*song_mvl/mxv\r\n", "", ""},
      // Running status: the volume named last takes one operand.
      {"\t.byte\t1, 2\r\n", "expected 1 operand, found 2", ""},
      {"\t.align\t2\r\n", "", "has no MIDI form; left out"},
      {"\t.byte\t\tN11   , Cn3 , v100 , gtp7\r\n", "expected a note name, a velocity or a gate time, found 'gtp7'", ""},
      {"\t.byte\t\tN11   , Hn3 , v100\r\n", "expected a note name, a velocity or a gate time, found 'Hn3'", ""},
      {"\t.byte\t\tN11   , Cn3 , v200\r\n", "velocity 200 is above 127", ""},
      {"\t.byte\t\tVOL   , loud*song_mvl/mxv\r\n", "unknown symbol 'loud'", ""},
      {"\t.frob\t2\r\n", "unknown directive '.frob'", ""},
      {"\t.byte\tGOTO\r\n", "the jump or call has no .word naming its target", ""},
      {"\t.byte\tW25\r\n", "W25 is not a wait the driver has", ""},
  };
  for (const Row& r : rows) {
    std::string text = base;
    text.insert(at, r.lines);
    const render::MemoryRender p = preview(text);
    const render::MemoryEdit e = export_edit(text);
    SCOPED_TRACE(r.lines);
    if (*r.refused) {
      EXPECT_EQ(p.status, 2) << p.diagnostics;
      EXPECT_EQ(e.status, 2) << e.diagnostics;
      EXPECT_EQ(e.diagnostics, p.diagnostics);
      EXPECT_NE(p.diagnostics.find("song.s:" + std::to_string(line) + ": " + r.refused), std::string::npos)
          << p.diagnostics;
      continue;
    }
    ASSERT_EQ(e.status, 0) << e.diagnostics;
    if (*r.left_out) {
      EXPECT_NE(e.diagnostics.find("song.s:" + std::to_string(line) + ": warning: " + r.left_out), std::string::npos)
          << e.diagnostics;
      continue;
    }
    // What the export writes, converted back with its command, plays as the text.
    std::vector<std::string> words;
    for (size_t from = 0, to; from < e.command.size(); from = to + 1) {
      to = e.command.find(' ', from);
      if (to == std::string::npos) to = e.command.size();
      words.push_back(e.command.substr(from, to - from));
    }
    words.erase(words.begin());  // the program's name
    EXPECT_EQ(played(preview(convert(e.midi, words))), played(p)) << e.diagnostics;
  }
}

}  // namespace
}  // namespace peltrix::test
