// The conductor pass: block markers, tempo and time signatures of the first
// track chunk, with absolute times in ticks; channel messages take no slot.
#include <gtest/gtest.h>

#include <string>

#include "midi_fixture.h"

namespace peltrix::test {
namespace {

// The first character of the counted text decides the marker. "][" is tried before "]", so "][x"
// is a repeat and "]x[" an end. Only meta types 1 to 15 are looked at. A leading blank or an empty
// text gives no marker, and the empty text's count keeps the following controller byte '[' from
// being read as text.
TEST(Conductor, MarkerTexts) {
  const struct {
    const char* what;
    std::string event;  // delta 5, then the end of track 3 ticks later
    const char* expected;
  } cases[] = {
      {"start", TrackBuilder().text(5, 1, "[").str(), "5:MSTART 8:END"},
      {"start with a name", TrackBuilder().text(5, 6, "[intro").str(), "5:MSTART 8:END"},
      {"repeat", TrackBuilder().text(5, 1, "][").str(), "5:MREPEAT 8:END"},
      {"repeat with more", TrackBuilder().text(5, 1, "][x").str(), "5:MREPEAT 8:END"},
      {"end", TrackBuilder().text(5, 1, "]").str(), "5:MEND 8:END"},
      {"end with more", TrackBuilder().text(5, 1, "]x[").str(), "5:MEND 8:END"},
      {"label", TrackBuilder().text(5, 1, ":").str(), "5:MLABEL 8:END"},
      {"label with a name", TrackBuilder().text(5, 1, ":verse").str(), "5:MLABEL 8:END"},
      {"in a lyric", TrackBuilder().text(5, 5, "[").str(), "5:MSTART 8:END"},
      {"in a track name", TrackBuilder().text(5, 3, "]").str(), "5:MEND 8:END"},
      {"in meta type 15", TrackBuilder().text(5, 15, ":").str(), "5:MLABEL 8:END"},
      {"blank first", TrackBuilder().text(5, 1, " [").str(), "8:END"},
      {"other first character", TrackBuilder().text(5, 1, "x:").str(), "8:END"},
      {"empty text", TrackBuilder().text(5, 1, "").str(), "8:END"},
      {"empty text followed by a bracket byte", TrackBuilder().text(5, 1, "").ctrl(0, 0, '[', 0).str(), "8:END"},
      {"meta type 0", TrackBuilder().meta(5, 0, "[").str(), "8:END"},
      {"meta type 16", TrackBuilder().meta(5, 16, "[").str(), "8:END"},
      {"meta type 0x7F", TrackBuilder().meta(5, 0x7F, "[").str(), "8:END"},
      {"system exclusive", TrackBuilder().sysex(5, "[").str(), "8:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case ends 3 ticks after its event, so END stands at 5 + 3 = 8 even where no marker is
    // stored.
    EXPECT_EQ(conductor_track(c.event + TrackBuilder().end(3).str()), c.expected);
  }
}

// Block numbers count markers only, in file order. The text "no marker" takes no number, so the
// three markers get 0 (shown without a suffix), 1 and 2, and blk ends at 3.
TEST(Conductor, MarkersAreNumberedInFileOrder) {
  TrackBuilder three;
  three.text(0, 1, "[").text(10, 6, ":a").text(0, 1, "no marker").text(10, 6, "]").end();
  int32_t blk = -1;
  EXPECT_EQ(conductor_of(smf(0, 96, {three}), 1, &blk), "0:MSTART 10:MLABEL/1 20:MEND/2 20:END");
  EXPECT_EQ(blk, 3);

  // The block number is the low 8 bits of the count; the count goes on.
  TrackBuilder many;
  // The 257th start marker has count 256, whose low 8 bits are 0, so it again shows no suffix
  // while blk goes on to 257.
  for (int i = 0; i < 257; ++i) many.text(0, 1, "[");
  many.end();
  const std::string list = conductor_of(smf(0, 96, {many}), 1, &blk);
  const std::string head = "0:MSTART 0:MSTART/1 0:MSTART/2 ";
  const std::string tail = " 0:MSTART/254 0:MSTART/255 0:MSTART 0:END";
  EXPECT_EQ(head_of(list, head.size()), head);
  EXPECT_EQ(tail_of(list, tail.size()), tail);
  EXPECT_EQ(blk, 257);
}

// Tempo is its three data bytes read big-endian, so 0x07 0xA1 0x20 gives 500000. A time
// signature's second field is the bar length in ticks, so 3/4 gives 72 at tbs 1 and 144 at tbs 2.
TEST(Conductor, TempoAndTimeSignature) {
  const struct {
    const char* what;
    std::string track_data;
    int tbs;
    std::string expected;
  } cases[] = {
      {"tempo", TrackBuilder().tempo(480, 500000).end().str(), 1, "480:TEMPO/0/500000 480:END"},
      {"tempo bytes", TrackBuilder().raw(bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})).end().str(), 1,
       "0:TEMPO/0/500000 0:END"},
      {"largest tempo", TrackBuilder().tempo(0, 0xFFFFFF).end().str(), 1, "0:TEMPO/0/16777215 0:END"},
      {"tempo 0 is kept", TrackBuilder().tempo(3, 0).end().str(), 1, "3:TEMPO 3:END"},
      {"tempo length byte not looked at",
       TrackBuilder().raw(bytes({0x00, 0xFF, 0x51, 0x00, 0x07, 0xA1, 0x20})).end().str(), 1,
       "0:TEMPO/0/500000 0:END"},
      {"3/4", TrackBuilder().time_sig(0, 3, 2).end().str(), 1, "0:TSIG/0/72 0:END"},
      {"3/4 at 48 clocks", TrackBuilder().time_sig(0, 3, 2).end().str(), 2, "0:TSIG/0/144 0:END"},
      {"time signature length byte not looked at",
       TrackBuilder().raw(bytes({0x00, 0xFF, 0x58, 0x07, 0x06, 0x03, 0x18, 0x08})).end().str(), 1,
       "0:TSIG/0/72 0:END"},
      {"two at one tick, in file order", TrackBuilder().time_sig(10, 3, 2).time_sig(0, 4, 2).end().str(), 1,
       "10:TSIG/0/72 10:TSIG/0/96 10:END"},
      {"no whole bar length", TrackBuilder().time_sig(0, 1, 6).end().str(), 1,
       error_text(Msg::kInvalid, "time sign")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // conductor_track wraps the track in a format 0 file with division 96 and reads it at the
    // given tbs.
    EXPECT_EQ(conductor_track(c.track_data, c.tbs), c.expected);
  }
}

// The cases fit a bar length of nn * 96 * tbs / 2^dd that must be whole and above zero. For
// example, 7/2^4 at tbs 1 gives 672 / 16 = 42. 1/2^6 gives 96 / 64 and is refused, but tbs 2 makes
// it 192 / 64 = 3.
TEST(Conductor, BarLength) {
  const struct {
    int nn, dd, tbs;
    int32_t length;  // 0: refused
  } cases[] = {
      {4, 2, 1, 96}, {3, 2, 1, 72},  {6, 3, 1, 72},  {7, 4, 1, 42},  {2, 1, 1, 96},  {4, 2, 2, 192},
      {3, 2, 2, 144}, {6, 3, 2, 144}, {7, 4, 2, 84}, {2, 1, 2, 192}, {1, 0, 1, 96},  {255, 0, 2, 48960},
      {1, 5, 1, 3},  {1, 6, 1, 0},   {1, 6, 2, 3},   {1, 7, 2, 0},   {0, 2, 1, 0},   {0, 2, 2, 0},
      {3, 6, 1, 0},  {96, 7, 1, 72}, {4, 32, 1, 0},  {4, 33, 1, 0},  {4, 255, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nn) + "/2^" + std::to_string(c.dd) + " tbs " + std::to_string(c.tbs));
    int32_t got = 0;
    // got is set only if bar_length returns; err holds the console text of any error it raised.
    const std::string err = error_of([&] { got = bar_length(c.nn, c.dd, c.tbs); });
    if (c.length == 0) {
      EXPECT_EQ(err, error_text(Msg::kInvalid, "time sign"));
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(got, c.length);
    }
  }
}

// The deltas of all events add up: 1 + 2 + 3 + 1 + 1 = 8 for the marker and 9 for END. Under
// running status, program change and channel pressure take one data byte and bend takes two;
// otherwise the next delta would be misread.
TEST(Conductor, ChannelMessagesTakeNoSlotButCountTheirTime) {
  const std::string t = TrackBuilder()
                            .note_on(1, 0, 60, 100)
                            .raw(bytes({0x00, 0x3E, 0x64}))  // running-status note-on
                            .ctrl(2, 5, 7, 100)
                            .program(0, 1, 5)
                            .raw(bytes({0x03, 0x06}))              // running-status program change: one byte
                            .raw(bytes({0x00, 0xD3, 0x40, 0x00, 0x41}))  // channel pressure, twice
                            .raw(bytes({0x00, 0xA2, 0x3C, 0x10}))  // key pressure
                            .bend(0, 15, 0, 64)
                            .raw(bytes({0x01, 0x3C, 0x00}))  // running-status bend: two bytes
                            .text(1, 1, "[")
                            .note_off(0, 0, 60)
                            .end(1)
                            .str();
  EXPECT_EQ(conductor_track(t), "8:MSTART 9:END");
}

// Only tempos and END take slots; the text, system exclusive and controller added every 100 tempos
// do not. 999 tempos at delta 1 end at tick 999 and fit with their END, while 1000 end the run
// with the too-many error.
TEST(Conductor, CapacityCountsStoredEventsOnly) {
  auto track_with = [](int stored) {
    TrackBuilder b;
    for (int i = 0; i < stored; ++i) {
      b.tempo(1, 500000);
      if (i % 100 == 0) b.text(0, 1, "no marker").sysex(0, "ab").ctrl(0, 0, 7, 1);
    }
    return b.end().str();
  };
  const std::string full = conductor_track(track_with(999));
  const std::string tail = " 998:TEMPO/0/500000 999:TEMPO/0/500000 999:END";
  EXPECT_EQ(tail_of(full, tail.size()), tail);
  EXPECT_EQ(conductor_track(track_with(1000)), error_text(Msg::kTooMany));
}

}  // namespace
}  // namespace peltrix::test
