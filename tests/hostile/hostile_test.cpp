// Damaged and hostile MIDI files, run through the real executable. Whatever the
// bytes, a run ends with exactly one message and status 2, or converts; it
// never crashes, hangs, leaves a partly written output behind or touches the
// input, and it stays fast and small.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "hostile/child.h"
#include "support/run_binary.h"
#include "builder/smf.h"
#include "midi/smf_read.h"

namespace peltrix::test {
namespace {

const std::string kIn = "song.mid";
const std::string kOut = "song.s";

TrackBuilder conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000); }
TrackBuilder one_note(int ch = 0) { return TrackBuilder().note_on(0, ch, 60, 100).note_off(96, ch, 60); }
// A conductor track, then `events` as the second track.
std::string song_with(const std::string& events) { return smf(1, 96, {conductor().end(), events}); }

// The slowest run seen by the tests of this file, for the log.
struct Slowest {
  std::string name;
  double seconds = 0;
  void note(const std::string& n, const ProcessResult& r) {
    if (r.seconds > seconds) {
      name = n;
      seconds = r.seconds;
    }
  }
  ~Slowest() {
    if (!name.empty()) std::printf("slowest run: %s, %.3f s\n", name.c_str(), seconds);
  }
};
Slowest slowest;

// Runs `peltrix song.mid [options]` on `file` in a fresh directory and checks
// a clean failure: status 2, the file names, only track lines, then `tail`
// as the one error; the input unchanged and nothing else left in the folder.
void expect_refused(const std::string& what, const std::string& file, const std::string& tail,
                    const std::vector<std::string>& options = {}) {
  SCOPED_TRACE(what);
  ScratchDir dir;
  write_file(dir / kIn, file);
  std::vector<std::string> args{kIn};
  args.insert(args.end(), options.begin(), options.end());
  const ProcessResult r = run_peltrix(args, dir.path());
  slowest.note(what, r);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(diagnostic_lines(r.err)) << r.err;
  const std::string head = console_prefix(kIn, kOut);
  ASSERT_GE(r.out.size(), head.size() + tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  const std::string middle = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
  static const std::regex kTrackLines("(Track[0-9]+ = Midi-Ch\\.[0-9]+\n)*");
  EXPECT_TRUE(std::regex_match(middle, kTrackLines)) << middle;
  size_t errors = 0;
  for (size_t at = r.out.find("ERROR : "); at != std::string::npos; at = r.out.find("ERROR : ", at + 1)) ++errors;
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{kIn});
  EXPECT_EQ(read_file(dir / kIn), file);
  EXPECT_LT(r.seconds, kSecondsPerRun);
}

struct Refusal {
  std::string what;
  std::string file;
  std::string tail;
  std::vector<std::string> options = {};
};

std::vector<Refusal> refusals() {
  const std::string invalid = error_tail(Msg::kInvalid, kIn);
  const std::string seek = error_tail(Msg::kSeek, kIn);
  const std::string time_sign = error_tail(Msg::kInvalid, "time sign");
  const std::string too_many = error_tail(Msg::kTooMany);
  std::vector<Refusal> rows = {
      // The chunk search.
      {"header and no chunk", header(1, 1, 96), invalid},
      {"32767 tracks announced, two present", header(1, 0x7FFF, 96) + track(conductor().end()) + track(one_note().end()),
       invalid},
      {"format 0x7FFF", smf(0x7FFF, 96, {conductor().end()}), error_tail(Msg::kFormat2)},
      {"negative length of a track before the last", header(1, 2, 96) + "MTrk" + be32(0xFFFFFFF0) +
                                                          conductor().end().str() + track(one_note().end()),
       seek},
      {"unknown chunk of negative length", header(1, 1, 96) + "JUNK" + be32(0x80000000) + track(conductor().end()),
       seek},
      // Would find itself again for ever.
      {"chunk length leading back to its own tag", header(1, 1, 96) + "JUNK" + be32(0xFFFFFFF8) + track(conductor().end()),
       seek},
      {"track length leading back to its own tag", header(1, 3, 96) + "MTrk" + be32(0xFFFFFFF8) +
                                                       conductor().end().str() + track(one_note().end()),
       seek},
      {"unknown chunk reaching past the end", header(1, 1, 96) + "JUNK" + be32(5000) + track(conductor().end()),
       invalid},
      {"first track longer than the file", header(1, 2, 96) + "MTrk" + be32(5000) + conductor().end().str() +
                                               track(one_note().end()),
       invalid},
      // Positions are signed 32-bit numbers.
      {"unknown chunk reaching past 2^31", header(1, 1, 96) + "JUNK" + be32(0x7FFFFFFF) + track(conductor().end()),
       seek},
      {"first track reaching past 2^31", header(1, 2, 96) + "MTrk" + be32(0x7FFFFFFF) + conductor().end().str() +
                                             track(one_note().end()),
       seek},
      // The end of the file inside a track.
      {"last track without end of track", song_with(one_note().str()), invalid},
      {"delta time running into the end", song_with(one_note().str() + std::string(9, '\x80')), invalid},
      {"system exclusive count past the end", song_with(one_note().raw(bytes({0, 0xF0}) + vlq(5000) + "ab")), invalid},
      {"marker text count past the end", smf(0, 96, {TrackBuilder().raw(bytes({0, 0xFF, 0x01}) + vlq(5000) + "[a")}),
       invalid},
      // Counts with bit 31 set would move the reader backwards.
      {"system exclusive count of 2^31 in the first track",
       smf(0, 96, {TrackBuilder().raw(bytes({0, 0xF0}) + vlq(0x80000000)).end()}), seek},
      {"system exclusive count of 2^31 inside a note",
       song_with(TrackBuilder().note_on(0, 0, 60, 100).raw(bytes({0, 0xF7}) + vlq(0xFFFFFFFF)).note_off(9, 0, 60).end()),
       seek},
      {"meta text count of 2^31", smf(0, 96, {TrackBuilder().raw(bytes({0, 0xFF, 0x01}) + vlq(0x80000000) + "[").end()}),
       seek},
      {"meta count of 2^31 in a later track",
       song_with(one_note().raw(bytes({0, 0xFF, 0x7F}) + vlq(0xFFFFFFF0)).end()), seek},
      // Times: 32-bit running time and clocks.
      {"running time past 2^31", song_with(one_note().ctrl(0x7FFFFFF0, 0, 7, 100).end()), invalid},
      // A delta of 2^32 - 27: the running time, taken modulo 2^32, steps back
      // below a controller already stored.
      {"running time wrapping back below a stored event",
       song_with(one_note().ctrl(0, 0, 7, 100).ctrl(0xFFFFFFE5, 0, 10, 64).end()), invalid},
      // The note ends at tick 400; a delta of 2^32 - 256 then puts the end of
      // the track at tick 144, before the end of the note's tie.
      {"running time wrapping back below the end of a tie",
       song_with(TrackBuilder().note_on(0, 0, 60, 100).note_off(400, 0, 60).end(0xFFFFFF00)), invalid},
      {"time beyond 2^31 clocks once scaled", smf(1, 1, {conductor().end(), one_note().ctrl(100000000, 0, 7, 1).end()}),
       invalid},
      {"note length beyond 2^31 clocks once scaled",
       smf(1, 1, {conductor().end(), TrackBuilder().note_on(0, 0, 60, 100).note_off(0x7000000, 0, 60).end()}), invalid},
      {"note end beyond 2^31 clocks with -X",
       smf(1, 1, {conductor().end(), TrackBuilder().note_on(0x2000000, 0, 60, 100).note_off(0x1000000, 0, 60).end()}),
       invalid, {"-X"}},
      // Conductor values.
      {"tempo 0", smf(0, 96, {TrackBuilder().tempo(0, 0).note_on(0, 0, 60, 9).note_off(96, 0, 60).end()}), invalid},
      {"tempo 0 after the first bar", smf(0, 96, {one_note().tempo(500, 0).end()}), invalid, {"-X"}},
      {"time signature 0/4", smf(0, 96, {TrackBuilder().time_sig(0, 0, 2).end()}), time_sign},
      {"time signature 1/64", smf(0, 96, {TrackBuilder().time_sig(0, 1, 6).end()}), time_sign},
      {"time signature 4/2^31", smf(0, 96, {TrackBuilder().time_sig(0, 4, 31).end()}), time_sign, {"-X"}},
      {"time signature 4/2^32", smf(0, 96, {TrackBuilder().time_sig(0, 4, 32).end()}), time_sign},
      {"time signature 255/2^255", smf(0, 96, {TrackBuilder().time_sig(0, 255, 255).end()}), time_sign},
      // Notes.
      {"note-on without note-off", song_with(TrackBuilder().note_on(0, 0, 60, 100).end(96)), error_tail(Msg::kKeyOff)},
      {"two note-ons and one note-off",
       song_with(TrackBuilder().note_on(0, 0, 60, 100).note_on(10, 0, 60, 100).note_off(10, 0, 60).end()),
       error_tail(Msg::kKeyOff)},
      {"velocity byte 0x90", song_with(TrackBuilder().raw(bytes({0, 0x90, 0x3C, 0x90, 96, 0x80, 0x3C, 0})).end()),
       invalid},
      {"velocity byte 0xFF under running status",
       song_with(one_note().raw(bytes({0, 0x90, 0x3E, 0x40, 0, 0x40, 0xFF, 96, 0x3E, 0, 0, 0x40, 0})).end()), invalid},
      {"key byte 0xC8", song_with(TrackBuilder().raw(bytes({0, 0x90, 0xC8, 100, 96, 0x80, 0xC8, 0})).end()), invalid},
      {"key byte 0x80 never released", song_with(TrackBuilder().raw(bytes({0, 0x9F, 0x80, 1})).end()), invalid},
      {"bad velocity on the channel after a good one",
       song_with(one_note(0).raw(bytes({0, 0x91, 0x40, 0x80, 96, 0x81, 0x40, 0})).end()), invalid},
  };

  // Status bytes that have no place in a track, in the first track and inside
  // a note of a later track.
  for (int s = 0xF1; s <= 0xFE; ++s) {
    if (s == 0xF7) continue;
    const std::string name = "status byte " + std::to_string(s);
    rows.push_back({name + " in the first track", smf(0, 96, {conductor().raw(bytes({0, s, 0, 0})).end()}), invalid});
    rows.push_back({name + " inside a note",
                    song_with(TrackBuilder().note_on(0, 3, 60, 100).raw(bytes({1, s})).note_off(95, 3, 60).end()), invalid});
  }

  // More events than the lists hold: 1,000 conductor slots, 10,000 channel
  // slots, and the bar lines of a long track in 1/16 time.
  TrackBuilder tempos;
  for (int i = 0; i < 1000; ++i) tempos.tempo(1, 400000 + i);
  rows.push_back({"1000 tempo changes", smf(1, 96, {tempos.end(), one_note().end()}), too_many});
  TrackBuilder controllers;
  for (int i = 0; i < 10000; ++i) controllers.ctrl(1, 2, 7, i & 0x7F);
  rows.push_back({"10000 controller changes on a channel without notes", song_with(controllers.end()), too_many});
  rows.push_back({"12500 bar lines of 1/16",
                  smf(0, 96, {TrackBuilder().time_sig(0, 1, 4).note_on(0, 0, 60, 100).note_off(96, 0, 60).end(300000)}),
                  too_many});
  return rows;
}

TEST(Hostile, RefusedWithOneMessage) {
  for (const Refusal& row : refusals()) expect_refused(row.what, row.file, row.tail, row.options);
}

// A valid file cut short anywhere is refused, except by its very last byte.
// In the header the missing bytes read as 0xFF: a format of 0x00FF is format
// 2 or more, and a division with its high byte missing is negative. From
// there on the reader runs into the end of the file. Only the length byte of
// the last end-of-track event is read without being looked at, and nothing
// of the track follows it: without it the file converts all the same.
TEST(Hostile, EveryTruncationIsRefused) {
  const std::string file =
      smf(1, 96, {conductor().text(0, 1, "[a").end(384),
                  TrackBuilder().program(0, 0, 3).note_on(0, 0, 60, 100).sysex(10, "\x01\x02").note_off(86, 0, 60).end()});
  std::string whole_output;
  {
    ScratchDir dir;
    write_file(dir / kIn, file);
    ASSERT_EQ(run_peltrix({kIn}, dir.path()).status, 0) << "the whole file must convert";
    whole_output = read_file(dir / kOut);
  }
  for (size_t n = 0; n + 1 < file.size(); ++n) {
    std::string tail;
    if (n < 4) {
      tail = error_tail(Msg::kInvalid, kIn);
    } else if (n == 9) {
      tail = error_tail(Msg::kFormat2);
    } else if (n <= 12) {
      tail = error_tail(Msg::kInvalid, "timebase");
    } else {
      tail = error_tail(Msg::kInvalid, kIn);
    }
    expect_refused("first " + std::to_string(n) + " bytes", file.substr(0, n), tail);
  }
  ScratchDir dir;
  write_file(dir / kIn, file.substr(0, file.size() - 1));
  ASSERT_EQ(run_peltrix({kIn}, dir.path()).status, 0) << "without the last length byte";
  EXPECT_EQ(read_file(dir / kOut), whole_output);
}

// Files that look hostile but are valid: they convert, exactly like their
// plain equivalents where there is one.
TEST(Hostile, OddButValidFilesConvert) {
  // A variable-length quantity of five bytes or more keeps the low 32 bits of
  // its value: 0x90 0x80 0x80 0x80 0x05 is 2^32 + 5, so 5.
  const std::string five_long = bytes({0x90, 0x80, 0x80, 0x80, 0x05});
  const std::string plain = song_with(TrackBuilder()
                                          .raw(vlq(5) + bytes({0x90, 60, 100}))
                                          .sysex(0, "\x11\x22\x33")
                                          .raw(vlq(91) + bytes({0x80, 60, 0}))
                                          .end());
  const std::string long_form = song_with(TrackBuilder()
                                              .raw(five_long + bytes({0x90, 60, 100}))
                                              .raw(bytes({0, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x03, 0x11, 0x22, 0x33}))
                                              .raw(bytes({0xF0, 0x80, 0x80, 0x80, 0x5B, 0x80, 60, 0}))
                                              .end());
  // Data bytes of 128 or more where no note-on uses them as key or velocity.
  const std::string high_data = song_with(one_note()
                                              .raw(bytes({0, 0x80, 0xC8, 0xFF, 0, 0xB0, 0x07, 0xC8, 0, 0xB0, 0xFF, 0xFF}))
                                              .raw(bytes({0, 0xC0, 0xC8, 0, 0xE0, 0xFF, 0xFF, 0, 0xA0, 0xFF, 0xFF, 0, 0xD0, 0xFF}))
                                              .raw(bytes({0, 0xB0, 0x0A, 0x80, 0, 0xB0, 0x14, 0xFF, 0, 0xB0, 0x15, 0xFF}))
                                              .note_on(0, 0, 62, 100)
                                              .note_off(96, 0, 62)
                                              .end());
  TrackBuilder tempos;
  for (int i = 0; i < 999; ++i) tempos.tempo(1, 400000 + i);
  TrackBuilder controllers = one_note(0);
  for (int i = 0; i < 9999; ++i) controllers.ctrl(0, 1, 7, i & 0x7F);

  struct Row {
    std::string what;
    std::string file;
    std::string same_output_as;  // empty: no reference
    bool strict_refuses = false;  // a rule of the converter's reading that the strict reader does not share
  };
  const Row rows[] = {
      {"over-long delta times and counts", long_form, plain, true},
      {"data bytes at the start of a track read as a note-off on channel 1",
       song_with(TrackBuilder().raw(bytes({0, 60, 0})).note_on(0, 0, 60, 100).note_off(96, 0, 60).end()), "", true},
      {"a track read past its chunk's length to its end of track",
       header(0, 1, 96) + "MTrk" + be32(4) + one_note().end().str(), "", true},
      {"an end of track whose length byte is not looked at",
       song_with(one_note().raw(bytes({0, 0xFF, 0x2F, 0x05}))), "", true},
      {"the header at byte 128", std::string(128, '\0') + song_with(one_note().end()), song_with(one_note().end()), true},
      {"data bytes of 128 or more outside note-ons", high_data, ""},
      {"999 tempo changes fill the conductor list", smf(1, 96, {tempos.end(), one_note().end()}), ""},
      {"9999 controller changes fill a channel list", song_with(controllers.end()), ""},
      // Modulo 2^32 the controller lands at tick 69, after the note at 0; the
      // note-off stepped over is not stored.
      {"running time wrapping past 2^32 between stored events in order",
       song_with(one_note().ctrl(0xFFFFFFE5, 0, 7, 100).end()), ""},
      {"negative number of tracks", header(1, 0x8000, 96) + track(conductor().end()) + track(one_note().end()), ""},
      {"tempo 0 in a file without notes", smf(0, 96, {TrackBuilder().tempo(0, 0).end()}), ""},
      // No later track is searched for, so the length is never followed.
      {"negative length of the last track", header(0, 1, 96) + "MTrk" + be32(0xFFFFFFF0) + one_note().end().str(), ""},
      {"only track longer than the file", header(0, 1, 96) + "MTrk" + be32(0x7FFFFFFF) + one_note().end().str(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / kIn, row.file);
    const ProcessResult r = run_peltrix({kIn}, dir.path());
    slowest.note(row.what, r);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos);
    EXPECT_LT(r.seconds, kSecondsPerRun);
    ASSERT_TRUE(file_exists(dir / kOut));
    if (row.strict_refuses) {
      EXPECT_THROW(read_smf(row.file), Error);
    }
    if (!row.same_output_as.empty()) {
      ScratchDir ref;
      write_file(ref / kIn, row.same_output_as);
      ASSERT_EQ(run_peltrix({kIn}, ref.path()).status, 0);
      EXPECT_EQ(read_file(dir / kOut), read_file(ref / kOut));
    }
  }
}

// Memory grows with the input at most: large files, one with every byte a
// message the reader keeps, run within a few MiB beyond their own size.
TEST(Hostile, PeakMemoryOfLargeInputs) {
  if (kSanitized) GTEST_SKIP() << "shadow memory of the sanitizers";
  // 1 MiB of program changes (two bytes each under running status) on a
  // channel without notes: more than the 10,000 events of a channel list.
  std::string changes = one_note(0).raw(bytes({0, 0xC5, 1})).str();
  for (int i = 0; i < (1 << 19); ++i) changes += bytes({0, i & 0x7F});
  struct Row {
    std::string what;
    std::string file;
    int status;
  };
  std::vector<Row> rows;
  rows.push_back({"a small song", song_with(one_note().end()), 0});
  rows.push_back({"12500 bar lines of 1/16",
                  smf(0, 96, {TrackBuilder().time_sig(0, 1, 4).note_on(0, 0, 60, 100).note_off(96, 0, 60).end(300000)}),
                  2});
  rows.push_back({"1 MiB of program changes", smf(0, 96, {TrackBuilder().raw(changes).end()}), 2});
  rows.push_back({"4 MiB of system exclusive", song_with(one_note().sysex(0, std::string(4 << 20, '\x55')).end()), 0});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / kIn, row.file);
    int status = -1;
    const long peak_kb = peak_memory_kb({kIn}, dir.path(), status);
    EXPECT_EQ(status, row.status);
    if (peak_kb < 0) GTEST_SKIP() << "the peak memory of a child cannot be read here";
    const long input_kb = static_cast<long>(row.file.size() / 1024);
    std::printf("%s: peak %ld KiB for %ld KiB of input\n", row.what.c_str(), peak_kb, input_kb);
    EXPECT_LE(peak_kb, input_kb + 4096);
  }
}

}  // namespace
}  // namespace peltrix::test
