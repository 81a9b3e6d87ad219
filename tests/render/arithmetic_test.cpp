// The renderer's arithmetic is the assembler's: every operand form the
// converter writes, and a few a hand-edited text may hold, evaluated by the
// renderer and assembled by GNU as for ARM from the same lines, give the same
// stored byte; and what the driver plays of it is what the renderer plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/expressions.h"
#include "text/song.h"
#include "support/run_binary.h"

namespace peltrix::test {
namespace {

struct Row {
  std::string expr;
};

// The symbols of a song labelled song: a master volume of 200 (as -V200
// writes it), the clock rate of -X, and the macro file's names.
const char kSymbols[] =
    "\t.equ\tsong_mvl, 200\n"
    "\t.equ\tsong_tbs, 2\n"
    "\t.equ\tsong_key, 0\n"
    "\t.equ\tsong_one, 1\n"
    "\t.equ\tmxv, 127\n"
    "\t.equ\tc_v, 64\n";

TEST(Arithmetic, StoredBytesAreTheAssemblers) {
  const std::vector<std::string> exprs = {
      // TEMPO: beats per minute times tbs / 2.
      "600*song_one/2", "121*song_one/2", "120*song_tbs/2", "300*song_tbs/2", "1*song_one/2", "0*song_tbs/2",
      // VOL: the value scaled by the master volume.
      "100*song_mvl/mxv", "127*song_mvl/mxv", "0*song_mvl/mxv", "90*song_mvl/mxv",
      // PAN, TUNE, BEND: the centre and a signed amount.
      "c_v+0", "c_v-64", "c_v+63", "c_v+100",
      // KEYSH: the song's key shift and the track's.
      "song_key+0", "song_key-12", "song_key+24", "song_key-200",
      // Numbers as they stand, and what a hand-edited text may hold.
      "0", "127", "255", "-1", "-128", "0x7F", "(3+4)*5", "-7/2", "7/-2", "1000000*1000000*1000000", "1000000*1000000*1000000*100", "-(-5)",
  };
  ScratchDir dir;
  std::string text = kSymbols;
  for (const std::string& e : exprs) text += "\t.byte\t" + e + "\n";
  write_file(dir / "bytes.s", text);
  const ProcessResult as = run_process({"arm-none-eabi-as", "-o", "bytes.o", "bytes.s"}, dir.path());
  ASSERT_EQ(as.status, 0) << "arm-none-eabi-as (binutils-arm-none-eabi): " << as.err;
  const ProcessResult copy =
      run_process({"arm-none-eabi-objcopy", "-O", "binary", "-j", ".text", "bytes.o", "bytes.bin"}, dir.path());
  ASSERT_EQ(copy.status, 0) << copy.err;
  const std::string stored = read_file(dir / "bytes.bin");
  ASSERT_EQ(stored.size(), exprs.size());

  render::Song song;
  song.symbols = {{"song_mvl", {"200", 1}}, {"song_tbs", {"2", 2}}, {"song_key", {"0", 3}}, {"song_one", {"1", 4}}};
  for (size_t i = 0; i < exprs.size(); ++i) {
    const int64_t v = render::evaluate(song, exprs[i], 0);
    EXPECT_EQ(stored_byte(v), static_cast<uint8_t>(stored[i])) << exprs[i] << " is " << v;
  }
}

TEST(Arithmetic, TempoPlayedFromTheStoredByte) {
  const struct {
    int stored;
    int tbs;
    int bpm;
  } rows[] = {{44, 1, 88}, {60, 1, 120}, {120, 2, 120}, {255, 1, 510}, {255, 2, 255}, {0, 1, 0}};
  for (const auto& row : rows) {
    EXPECT_EQ(played_bpm(static_cast<uint8_t>(row.stored), row.tbs), row.bpm) << row.stored;
  }
}

}  // namespace
}  // namespace peltrix::test
