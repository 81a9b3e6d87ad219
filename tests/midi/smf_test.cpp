// The one reader of the MIDI format against the one writer: what the writer
// writes, both sets of reading rules give back event for event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/midi_fixture.h"
#include "midi/midi_writer.h"
#include "midi/smf.h"
#include "midi/smf_read.h"

namespace peltrix::test {
namespace {

// Events as text: "tick: bytes in hex" a line.
std::string shown(const std::vector<MidiEvent>& events) {
  std::string s;
  static const char kHex[] = "0123456789ABCDEF";
  for (const MidiEvent& e : events) {
    s += std::to_string(e.tick) + ":";
    for (const char c : e.bytes) s += {' ', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    s += '\n';
  }
  return s;
}

// A track's events as the converter's passes read them: each event's head,
// then a meta event's or system-exclusive message's bytes as it skips them.
std::vector<MidiEvent> read_as_converter(const std::string& file, int64_t& end) {
  MemFile f(file);
  read_header(f.in);
  f.in.next_chunk_pos = f.in.first_chunk_pos;
  next_track(f.in);
  next_track(f.in);  // the track after the tempo track
  rewind_track(f.in);
  std::vector<MidiEvent> events;
  for (;;) {
    EventHead h;
    const Head kind = read_event_head(f.in, h);
    std::string b{static_cast<char>(h.status)};
    if (kind == Head::kChannel) {
      b = message_bytes(h);
    } else if (kind == Head::kMeta && h.data1 == kMetaEndOfTrack) {
      end = f.in.running_time;
      return events;
    } else {
      if (kind == Head::kMeta) b += static_cast<char>(h.data1);
      const int64_t from = f.in.pos;
      skip_block(f.in);
      b += f.bytes.substr(static_cast<size_t>(from), static_cast<size_t>(f.in.pos - from));
    }
    events.push_back({f.in.running_time, 0, b});
  }
}

TEST(Smf, WhatTheWriterWritesBothRulesReadBack) {
  const std::vector<MidiEvent> written = {
      {0, 0, meta_event(kMetaTrackName, "Lead")},
      {0, 0, {char(kProgram | 2), 5}},                   // one data byte
      {0, 0, {char(kControl | 2), 7, 100}},
      {10, 0, {char(kNoteOn | 2), 60, 100}},
      {10, 0, {char(kChannelPressure | 2), 40}},         // one data byte
      {127, 0, {char(kKeyPressure | 2), 60, 3}},         // the longest one-byte delta
      {128, 0, {char(kSysex), 3, 0x7E, 0x7F, char(0xF7)}},  // a two-byte delta
      {200, 0, meta_event(kMetaTempo, std::string("\x07\xA1\x20", 3))},
      {0x3FFF + 200, 0, {char(kPitchBend | 2), 0, 64}},
      {0xFFFFFFF, 0, {char(kNoteOff | 2), 60, 0}},        // the longest delta of four bytes
  };
  StringSink sink;
  MidiWriter out(&sink);
  out.header(2, 96);
  out.tempo_track({});
  out.begin_track();
  for (const MidiEvent& e : written) out.event(e.tick, e.bytes);
  out.end_track(0xFFFFFFF + 96);
  ASSERT_TRUE(out.ok());

  const SmfFile file = read_smf(sink.text);
  ASSERT_EQ(file.chunks.size(), 2u);
  EXPECT_EQ(file.division, 96);
  EXPECT_EQ(shown(file.chunks[1].events), shown(written));
  EXPECT_EQ(file.chunks[1].end, 0xFFFFFFF + 96);

  int64_t end = 0;
  EXPECT_EQ(shown(read_as_converter(sink.text, end)), shown(written));
  EXPECT_EQ(end, 0xFFFFFFF + 96);
}

// Where the two sets of rules part: under the converter's a data byte at a
// chunk's start runs on a note-off's status, and a number may run longer
// than four bytes; the strict rules refuse both.
TEST(Smf, TheRulesPartOnlyWhereTheyMust) {
  const struct {
    const char* what;
    std::string bytes;
    uint32_t converter;  // the number the converter reads
    bool strict_reads;
  } rows[] = {
      {"four bytes", bytes({0xFF, 0xFF, 0xFF, 0x7F}), 0xFFFFFFF, true},
      {"five bytes, kept modulo 2^32", bytes({0x90, 0x80, 0x80, 0x80, 0x05}), 5, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    size_t at = 0;
    auto next = [&] { return static_cast<uint8_t>(row.bytes[at++]); };
    uint32_t v = 0;
    EXPECT_TRUE(read_vlq(next, kConverterRules, v));
    EXPECT_EQ(v, row.converter);
    at = 0;
    EXPECT_EQ(read_vlq(next, kStrictRules, v), row.strict_reads);
  }
  uint8_t converter = kConverterRules.first_status, strict = kStrictRules.first_status;
  const std::string data = bytes({60, 0});
  size_t at = 0;
  auto next = [&] { return static_cast<uint8_t>(data[at++]); };
  EventHead h;
  EXPECT_EQ(read_head(next, kConverterRules, converter, h), Head::kChannel);
  EXPECT_EQ(h.status, kNoteOff);
  at = 0;
  EXPECT_EQ(read_head(next, kStrictRules, strict, h), Head::kNoStatus);
}

}  // namespace
}  // namespace peltrix::test
