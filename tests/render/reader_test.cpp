// The reader's concerns on their own: the lexing of a line (comments,
// operands split at commas) and the operands each command takes, by the
// messages a broken line gets; and a reading that is stopped after a track
// reads no further.
#include <gtest/gtest.h>

#include <string>

#include "text/song.h"

namespace peltrix::test {
namespace {

// A one-track song whose body starts on line 6.
std::string song(const std::string& body, const std::string& include = "\t.include \"SeqMacro.s\"\n") {
  return include + "\t.global\tsong\n\t.align\t2\n@**** Track 1 (Midi-Chn.3) ****@\nsong_1:\n" + body +
         "\t.byte\tFINE\nsong:\n\t.byte\t1\n\t.byte\t0\n\t.byte\t0\n\t.byte\t0\n\t.word\tsong_grp\n\t.word\tsong_1\n";
}

// "LINE: message", or "(read)".
std::string reading(const std::string& text) {
  render::Song s;
  try {
    render::read_song(text, s);
  } catch (const Error& e) {
    return std::to_string(e.line) + ": " + e.what;
  }
  return "(read)";
}

TEST(RenderReader, LinesItCannotRead) {
  struct Row {
    const char* what;
    std::string text;
    std::string want;
  };
  const Row rows[] = {
      {"nine operands", song("\t.byte\t1, 2, 3, 4, 5, 6, 7, 8, 9\n"), "6: too many operands"},
      {"an empty operand", song("\t.byte\t\tVOICE , , 3\n"), "6: an operand is missing"},
      {"a trailing comma", song("\t.byte\t\tVOICE , 3 ,\n"), "6: an operand is missing"},
      {"an unknown parameter", song("\t.byte\t\tXCMD  , xFOO , 3\n"), "6: unknown extended command 'xFOO'"},
      {"an unknown memory operation", song("\t.byte\tMEMACC, mem_xor, 0x10, 3\n"),
       "6: unknown memory operation 'mem_xor'"},
      {"a branch without its target", song("\t.byte\tMEMACC, mem_beq, 0x10, 3\n"),
       "6: the jump or call has no .word naming its target"},
      {"operands a command does not take", song("\t.byte\tPEND  , 3\n"), "6: expected 0 operands, found 1"},
      {"a velocity on an end of tie", song("\t.byte\t\tEOT   , Cn3 , v100\n"), "6: velocity 'v100' out of place"},
      {"a gate time on a tie", song("\t.byte\t\tTIE   , Cn3 , v100 , gtp1\n"), "6: gate time 'gtp1' out of place"},
  };
  for (const Row& row : rows) EXPECT_EQ(reading(row.text), row.want) << row.what;
  // An '@' inside the quoted name of an .include starts no comment; the one
  // after it does.
  EXPECT_EQ(reading(song("", "\t.include \"Seq@Macro.s\" @ the macros\n")), "(read)");
  EXPECT_EQ(reading(song("", "\t.include \"Seq@Macro.s @ the macros\n")), "(read)");
  EXPECT_EQ(reading(song("\t.byte\t\tVOICE , 3 @ , , ,\n\tFOO @ \"\n")), "7: expected a label or a directive, found 'FOO'");
}

TEST(RenderReader, StoppedAfterATrack) {
  // Nothing after the FINE where the reading stopped is read: not even a
  // line that cannot be read.
  const std::string text = song("\t.byte\t\tVOICE , 3\n") + "\t.hword\t3\n";
  render::Song s;
  render::SongReader reader(s);
  int fines = 0;
  reader.on_fine([&] {
    ++fines;
    return false;
  });
  EXPECT_FALSE(reader.feed(text));
  EXPECT_TRUE(reader.stopped());
  EXPECT_EQ(fines, 1);
  EXPECT_EQ(s.commands.back().cmd, render::Cmd::kFine);

  // A reading that goes on reads the rest.
  render::Song all;
  render::SongReader on(all);
  on.on_fine([] { return true; });
  EXPECT_THROW(on.feed(text), Error);
}

}  // namespace
}  // namespace peltrix::test
