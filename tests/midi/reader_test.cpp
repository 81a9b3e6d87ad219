// The SMF container and the byte readers: header check, chunk search,
// variable-length quantities, status bytes with running status, the marker
// text test, and how damaged or cut-short files end the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "midi_fixture.h"

namespace peltrix::test {
namespace {

std::string pad_to(std::string s, size_t n, char c = '\x55') {
  s.resize(n, c);
  return s;
}

struct HeaderCase {
  const char* what;
  std::string file;
  std::string error;  // empty: the header is accepted
  int format = 0;
  int num_tracks = 0;
  int division = 0;
  int32_t first_chunk_pos = 0;
};

TEST(ReadHeader, AcceptsOrRefuses) {
  const std::string timebase = error_text(Msg::kInvalid, "timebase");
  const std::string format2 = error_text(Msg::kFormat2);
  const HeaderCase cases[] = {
      {"format 1", header(1, 2, 480) + track(""), "", 1, 2, 480, 14},
      {"format 0", header(0, 1, 96), "", 0, 1, 96, 14},
      {"128 bytes in front of the header", pad_to("junk", 128) + header(1, 3, 480), "", 1, 3, 480, 142},
      {"header length other than 6 is not looked at",
       "MThd" + be32(0x20) + be16(1) + be16(1) + be16(480) + std::string(26, '\0'), "", 1, 1, 480, 14},
      {"format 0x8000 is negative and passes", header(0x8000, 1, 480), "", -32768, 1, 480, 14},
      {"number of tracks is signed", header(1, 0xFFFF, 480), "", 1, -1, 480, 14},
      {"largest division", header(1, 1, 0x7FFF), "", 1, 1, 0x7FFF, 14},
      {"file ends inside the division: the missing byte reads 0xFF", header(1, 1, 480).substr(0, 13), "", 1, 1,
       0x01FF, 14},
      {"format 2", header(2, 1, 480), format2},
      {"format 0x7FFF", header(0x7FFF, 1, 480), format2},
      {"MThd at 0 is final, however bad the rest", pad_to(header(2, 1, 480), 128) + header(1, 1, 480), format2},
      {"time-code division", header(1, 1, 0x8000), timebase},
      {"division 0xE728 (25 frames of 40 ticks)", header(1, 1, 0xE728), timebase},
      {"division 0 would be divided by", header(1, 1, 0), timebase},
      {"file ends before the division", header(1, 1, 480).substr(0, 12), timebase},
      {"file holds the tag only", "MThd", timebase},
      {"empty file", "", invalid_input()},
      {"no tag at 0 nor at 128", pad_to("", 200), invalid_input()},
      {"tag at 127", pad_to("", 127) + header(1, 1, 480), invalid_input()},
      {"tag at 129", pad_to("", 129) + header(1, 1, 480), invalid_input()},
      {"tag case matters", "MTHD" + be32(6) + be16(1) + be16(1) + be16(480), invalid_input()},
      {"a track tag is no header", track("") + pad_to("", 150), invalid_input()},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile f(c.file);
    EXPECT_EQ(error_of([&] { read_header(f.in); }), c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(f.in.smf_format, c.format);
    EXPECT_EQ(f.in.num_tracks, c.num_tracks);
    EXPECT_EQ(f.in.division, c.division);
    EXPECT_EQ(f.in.first_chunk_pos, c.first_chunk_pos);
  }
}

TEST(NextTrack, SkipsOtherChunksByTheirLength) {
  // Chunk tags that are not exactly "MTrk" are skipped whole; every tag is
  // read in full, so a mismatch in its first byte does not shift the search.
  const std::string file = header(1, 2, 96) + chunk("XFIH", "abc") + track("T1") + chunk("JUNK", "") +
                           chunk("MTrX", "zz") + chunk("ATrk", "MTrk") + track("T22");
  MemFile f(file);
  read_header(f.in);
  f.in.next_chunk_pos = f.in.first_chunk_pos;

  next_track(f.in);
  EXPECT_EQ(f.in.track_start, 14 + 11 + 8);
  EXPECT_EQ(f.in.next_chunk_pos, 14 + 11 + 8 + 2);
  EXPECT_EQ(f.in.pos, f.in.track_start);

  f.in.pos = 3;  // where a pass left the stream does not matter
  next_track(f.in);
  EXPECT_EQ(f.in.track_start, 35 + 8 + 10 + 12 + 8);
  EXPECT_EQ(f.in.next_chunk_pos, 35 + 8 + 10 + 12 + 8 + 3);
  EXPECT_EQ(file.substr(static_cast<size_t>(f.in.track_start), 3), "T22");

  // No further track: the search meets the end of the file.
  EXPECT_EQ(error_of([&] { next_track(f.in); }), invalid_input());

  // Starting afresh finds the first track again.
  f.in.next_chunk_pos = f.in.first_chunk_pos;
  next_track(f.in);
  EXPECT_EQ(f.in.track_start, 33);
}

TEST(NextTrack, RefusesBadChunkLengths) {
  const std::string seek = error_text(Msg::kSeek, kInputName);
  const struct {
    const char* what;
    std::string chunks;
    int searches;  // the refusal comes at this search
    std::string error;
  } cases[] = {
      {"negative length of a skipped chunk", "XXXX" + be32(0xFFFFFFF0) + track("abc"), 1, seek},
      // Found all the same; only the search for the next track would go back.
      {"negative length of a track chunk", "MTrk" + be32(0x80000000) + "abc" + track("def"), 2, seek},
      {"track chunk leading back to its own tag", "MTrk" + be32(0xFFFFFFF8) + "abc", 2, seek},
      {"skipped chunk longer than the file", "XXXX" + be32(1000) + track("abc"), 1, invalid_input()},
      // Positions are signed 32-bit: one past their range cannot be sought.
      {"skipped chunk reaching past 2^31", "XXXX" + be32(0x7FFFFFF0) + track("abc"), 1, seek},
      {"track chunk reaching past 2^31", "MTrk" + be32(0x7FFFFFF0) + "abc" + track("def"), 2, seek},
      {"chunk header cut short", "MTr", 1, invalid_input()},
      {"no chunk at all", "", 1, invalid_input()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile f(header(1, 1, 96) + c.chunks);
    read_header(f.in);
    f.in.next_chunk_pos = f.in.first_chunk_pos;
    for (int i = 1; i < c.searches; ++i) EXPECT_EQ(error_of([&] { next_track(f.in); }), "");
    EXPECT_EQ(error_of([&] { next_track(f.in); }), c.error);
  }
}

TEST(ReadVlq, ValuesAndLengths) {
  const struct {
    std::string in;
    uint32_t value;
  } cases[] = {
      {bytes({0x00}), 0},
      {bytes({0x7F}), 127},
      {bytes({0x81, 0x00}), 128},
      {bytes({0x80, 0x05}), 5},  // a leading zero group is allowed
      {bytes({0xC0, 0x00}), 0x2000},
      {bytes({0xFF, 0x7F}), 0x3FFF},
      {bytes({0x81, 0x80, 0x00}), 0x4000},
      {bytes({0xFF, 0xFF, 0xFF, 0x7F}), 0x0FFFFFFF},
      // More than four bytes: the value modulo 2^32.
      {bytes({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), 0xFFFFFFFF},
      {bytes({0x90, 0x80, 0x80, 0x80, 0x00}), 0},
      {bytes({0x81, 0x80, 0x80, 0x80, 0x80, 0x01}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    MemFile f(c.in + bytes({0x42}));
    EXPECT_EQ(read_vlq(f.in), c.value);
    EXPECT_EQ(f.in.pos, static_cast<int64_t>(c.in.size()));  // the byte after it is left unread
  }
}

TEST(TextBegins, PrefixOfTheCountedText) {
  const struct {
    const char* str;
    std::string text;
    bool match;
  } cases[] = {
      {"][", "]", false},  // text shorter than the prefix
      {"][", "][", true},
      {"][", "][ chorus", true},
      {"]", "][", true},  // why the repeat marker must be tried first
      {"]", "]", true},
      {"[", "", false},
      {"[", "[", true},
      {"[", " [", false},
      {":", ":", true},
      {":", ":intro", true},
      {":", "x:", false},
      {":", ";", false},
      {"[", "[" + std::string(200, 'x'), true},  // a two-byte count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.str) + " in \"" + c.text + "\"");
    // The byte after the text would match if the count were not honoured.
    MemFile f("??" + vlq(static_cast<uint32_t>(c.text.size())) + c.text + "[]:");
    f.in.pos = 2;
    const int r = text_begins(f.in, c.str);
    EXPECT_EQ(r == 0, c.match);
    EXPECT_EQ(f.in.pos, 2);  // the stream is left at the count
  }
}

TEST(ReadStatus, RunningStatusStartsAtNoteOffOnEveryPass) {
  MemFile f(bytes({0x3C, 0x40, 0x90, 0x3D, 0x7F, 0xFF, 0x01, 0xF0, 0x40, 0x41, 0xC5, 0x07, 0x08}));
  f.in.track_start = 0;
  f.in.running_status = 0xB3;  // left by an earlier pass
  f.in.running_time = 99;
  rewind_track(f.in);
  EXPECT_EQ(f.in.running_time, 0);

  const struct {
    Head kind;
    uint8_t status;
    uint8_t data1;
    int64_t pos;
  } steps[] = {
      {Head::kChannel, 0x80, 0x3C, 2},  // data bytes first: a note-off on channel 0
      {Head::kChannel, 0x90, 0x3D, 5},
      {Head::kMeta, 0xFF, 0x01, 7},     // meta: the type is read, the stream stands at the count
      {Head::kSysex, 0xF0, 0x00, 8},    // system exclusive: nothing more is read
      {Head::kChannel, 0x90, 0x40, 10}, // meta and system exclusive leave running status alone
      {Head::kChannel, 0xC5, 0x07, 12},
      {Head::kChannel, 0xC5, 0x08, 13},
  };
  auto next = [&f] { return read_byte(f.in); };
  EventHead h;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.pos);
    EXPECT_EQ(read_head(next, kConverterRules, f.in.running_status, h), s.kind);
    EXPECT_EQ(h.status, s.status);
    EXPECT_EQ(h.data1, s.data1);
    EXPECT_EQ(f.in.pos, s.pos);
  }
  rewind_track(f.in);
  EXPECT_EQ(f.in.pos, 0);
  EXPECT_EQ(read_head(next, kConverterRules, f.in.running_status, h), Head::kChannel);
  EXPECT_EQ(h.status, 0x80);
}

TEST(Passes, RunningStatusDoesNotCarryOverFromTheTrackBefore) {
  // Track 1 ends with running status 0x91; track 2 starts with data bytes.
  // Read as a note-off on channel 0 they do nothing; under 0x91 they would be
  // a note-on on channel 1 that is never closed.
  const std::string t1 = TrackBuilder().note_on(0, 1, 60, 100).note_off(10, 1, 60).end().str();
  const std::string t2 = TrackBuilder().raw(bytes({0x00, 0x3C, 0x40})).end(5).str();
  const std::string file = smf(1, 96, {t1, t2});
  EXPECT_EQ(channel_of(file, 1, nullptr, kWorkCapacity, 1), "0:N60/100/10 10:END");
  EXPECT_EQ(channel_of(file, 1, nullptr, kWorkCapacity, 2), "5:END");
  EXPECT_EQ(channel_of(file, 0, nullptr, kWorkCapacity, 2), "5:END");
}

TEST(Passes, StatusBytesOutsideChannelMessagesAndSysexAreInvalid) {
  for (int st = 0xF0; st <= 0xFE; ++st) {
    SCOPED_TRACE(st);
    // Between the note-on and its note-off, so the note's scan meets it first.
    const std::string t = TrackBuilder()
                              .note_on(0, 0, 60, 100)
                              .raw(bytes({0x00, st, 0x01, 0x7F}))
                              .note_off(10, 0, 60)
                              .end()
                              .str();
    const bool sysex = st == 0xF0 || st == 0xF7;
    EXPECT_EQ(conductor_track(t), sysex ? "10:END" : invalid_input());
    EXPECT_EQ(channel_track(t, 0), sysex ? "0:N60/100/10 10:END" : invalid_input());
    EXPECT_EQ(channel_track(t, 3), sysex ? "10:END" : invalid_input());
  }
}

TEST(Passes, DamagedTracks) {
  const std::string seek = error_text(Msg::kSeek, kInputName);
  const struct {
    const char* what;
    std::string track_data;
    std::string error;
  } cases[] = {
      {"no end-of-track event", TrackBuilder().ctrl(0, 0, 7, 100).str(), invalid_input()},
      {"delta time runs into the end", bytes({0x81}), invalid_input()},
      {"meta count past the end", bytes({0x00, 0xFF, 0x01, 0x05, '[', 'a'}), invalid_input()},
      {"sysex count past the end", bytes({0x00, 0xF0, 0x7F, 0x01}), invalid_input()},
      {"sysex count with bit 31 set", bytes({0x00, 0xF0, 0x88, 0x80, 0x80, 0x80, 0x00}), seek},
      {"meta count with bit 31 set", bytes({0x00, 0xFF, 0x7F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), seek},
      {"channel message cut short", bytes({0x00, 0xB0, 0x07}), invalid_input()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(conductor_track(c.track_data), c.error);
    EXPECT_EQ(channel_track(c.track_data, 0), c.error);
    EXPECT_EQ(channel_track(c.track_data, 9), c.error);
  }
}

// The length byte of the end-of-track event is not looked at, so a file that
// ends right before it still ends its last track.
TEST(Passes, EndOfTrackWithoutItsLengthByteAtTheEndOfTheFile) {
  const std::string t = TrackBuilder().note_on(0, 0, 60, 100).note_off(8, 0, 60).raw(bytes({0x02, 0xFF, 0x2F})).str();
  EXPECT_EQ(conductor_track(t), "10:END");
  EXPECT_EQ(channel_track(t, 0), "0:N60/100/8 10:END");
}

TEST(Passes, EventsAfterTheEndOfTrackAreNeverRead) {
  const std::string t = TrackBuilder().note_on(0, 0, 60, 100).note_off(8, 0, 60).end(2).raw(bytes({0xF4, 0x81})).str();
  EXPECT_EQ(conductor_track(t), "10:END");
  EXPECT_EQ(channel_track(t, 0), "0:N60/100/8 10:END");
}

TEST(Passes, AFileCutShortAtAnyLengthIsRefused) {
  const std::string conductor = TrackBuilder()
                                    .time_sig(0, 3, 2)
                                    .tempo(0, 500000)
                                    .text(0, 6, "[A")
                                    .sysex(10, bytes({0x7E, 0x7F, 0x09, 0x01, 0xF7}))
                                    .text(86, 6, "]")
                                    .end(10)
                                    .str();
  const std::string melody = TrackBuilder()
                                 .program(0, 2, 5)
                                 .note_on(0, 2, 60, 100)
                                 .raw(bytes({0x81, 0x00, 0x3C, 0x00}))  // running status, velocity 0
                                 .bend(0, 2, 0, 0x40)
                                 .end(1)
                                 .str();
  const std::string file = smf(1, 480, {conductor, melody});
  const std::string timebase = error_text(Msg::kInvalid, "timebase");

  auto read_all = [](const std::string& bytes_) {
    MemFile f(bytes_);
    std::vector<Event> cond = junk_list(kConductorCapacity);
    std::vector<Event> list = junk_list(kWorkCapacity);
    return error_of([&] {
      read_header(f.in);
      f.in.next_chunk_pos = f.in.first_chunk_pos;
      next_track(f.in);
      int32_t blk = 0;
      std::vector<Meter> meters;
      read_conductor(f.in, cond.data(), kConductorCapacity, 1, blk, meters);
      f.in.next_chunk_pos = f.in.first_chunk_pos;
      auto track = std::make_unique<TrackChannels>();
      for (int t = 1; t <= f.in.num_tracks; ++t) {
        next_track(f.in);
        decode_track(f.in, *track);
        for (int ch = 0; ch < 16; ++ch) {
          ChannelResult keys;
          read_channel(*track, static_cast<uint8_t>(ch), kInputName, list.data(), kWorkCapacity, keys);
        }
      }
    });
  };
  ASSERT_EQ(read_all(file), "");
  // The last byte is the length byte of the last end-of-track event.
  ASSERT_EQ(read_all(file.substr(0, file.size() - 1)), "");
  for (size_t len = 0; len + 1 < file.size(); ++len) {
    SCOPED_TRACE(len);
    // Missing header bytes read as 0xFF: with 9 bytes the format is 0x00FF;
    // up to 12 the division is negative; with 13 only its low byte is
    // missing, which leaves it positive (0x01FF), and the chunk search fails.
    const std::string expected = len < 4 ? invalid_input()
                                 : len == 9 ? error_text(Msg::kFormat2)
                                 : len <= 12 ? timebase
                                             : invalid_input();
    EXPECT_EQ(read_all(file.substr(0, len)), expected);
  }
}

}  // namespace
}  // namespace peltrix::test
