// The extensions through the library: settings as a record, diagnostics in
// the outcome, and a converter reused between songs whose limits differ.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "peltrix/peltrix.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

Settings settings_for(const std::vector<std::string>& words) {
  Settings s;
  EXPECT_EQ(settings_from_words(words, s).status, 0);
  return s;
}

std::string conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(); }

std::string long_channel(int count) {
  TrackBuilder b;
  for (int i = 0; i < count; ++i) b.note_on(0, 0, 36 + i % 24, 100).note_off(24, 0, 36 + i % 24);
  return b.end();
}

TEST(Library, LongOptionsFillTheExtensions) {
  Settings s = settings_for({"song.mid", "--max-events=250000", "--close-notes"});
  EXPECT_EQ(s.extensions.max_events, 250000);
  EXPECT_TRUE(s.extensions.close_notes);
  Settings d = settings_for({"song.mid"});
  EXPECT_EQ(d.extensions.max_events, 10000);
  EXPECT_FALSE(d.extensions.close_notes);
  Settings p = settings_for({"song.mid", "--sustain", "--expression", "--bend-range"});
  EXPECT_TRUE(p.extensions.sustain && p.extensions.expression && p.extensions.bend_range);
  EXPECT_FALSE(d.extensions.sustain || d.extensions.expression || d.extensions.bend_range);

  Settings h;
  Outcome help = settings_from_words({"--help"}, h);
  EXPECT_TRUE(help.help);
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"--max-events=5", "--sustain=1", "--Expression", "--bend_range"}) {
    Outcome bad = settings_from_words({"song.mid", word}, h);
    EXPECT_EQ(bad.status, 1) << word;
    EXPECT_EQ(bad.diagnostics.rfind(std::string("peltrix: ") + std::string(word).substr(0, 5), 0), 0u)
        << bad.diagnostics;
  }
}

// A converter whose lists grew for one song gives the next song the limit
// that song asks for, not the room left over.
TEST(Library, ReusedConverterKeepsEachSongsLimit) {
  const std::string big = smf(1, 96, {conductor(), long_channel(12000)});
  Converter converter;
  Settings raised = settings_for({"song.mid"});
  raised.extensions.max_events = 100000;
  Settings plain = settings_for({"song.mid"});
  for (int round = 0; round < 2; ++round) {
    StringSink grown;
    Outcome a = converter.convert(big.data(), big.size(), raised, grown);
    EXPECT_EQ(a.status, 0) << a.diagnostics;
    EXPECT_EQ(a.diagnostics, "");
    StringSink classic;
    Outcome b = converter.convert(big.data(), big.size(), plain, classic);
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(b.message, message_format(Msg::kTooMany));
    EXPECT_EQ(b.diagnostics,
              "peltrix: song.mid: track chunk 2, channel 1: more than 10000 events in the channel's list; "
              "--max-events=N lets each list hold up to N events (at most 1000000)\n");
  }
}

// A limit set by hand outside the range of the long option is taken as the
// nearer end of that range.
TEST(Library, MaxEventsOfARecordWithinTheRange) {
  const std::string song = smf(1, 96, {conductor(), long_channel(9000)});
  Converter converter;
  Settings s = settings_for({"song.mid"});
  s.extensions.max_events = 5;
  StringSink text;
  EXPECT_EQ(converter.convert(song.data(), song.size(), s, text).status, 0);
}

// Closing notes is a setting of the record too; the warning comes back in the outcome.
TEST(Library, CloseNotesAsARecord) {
  const std::string open =
      smf(1, 96, {conductor(), TrackBuilder().note_on(0, 0, 69, 100).end(48)});
  Converter converter;
  Settings s = settings_for({"song.mid", "-Lsong"});
  StringSink refused;
  EXPECT_EQ(converter.convert(open.data(), open.size(), s, refused).status, 2);
  s.extensions.close_notes = true;
  StringSink text;
  Outcome o = converter.convert(open.data(), open.size(), s, text);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.console, "Track1 = Midi-Ch.1\n");
  EXPECT_EQ(o.diagnostics,
            "peltrix: song.mid: warning: track chunk 2, channel 1: note A3 (key 69) at tick 0 (bar 1 beat 1) is "
            "never released; --close-notes ends it at the end of its track, tick 48 (bar 1 beat 1)\n");
  EXPECT_NE(text.text.find("An3"), std::string::npos);  // the note, in the driver's names
}

// Expression folded into the volume is a setting of the record too, and
// the warning it answers is then not given.
TEST(Library, ExpressionAsARecord) {
  const std::string song = smf(
      1, 96, {conductor(), TrackBuilder().ctrl(0, 0, 11, 64).note_on(0, 0, 60, 100).note_off(96, 0, 60).end()});
  Converter converter;
  Settings s = settings_for({"song.mid", "-Lsong"});
  StringSink dropped;
  Outcome o = converter.convert(song.data(), song.size(), s, dropped);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.diagnostics.find("1 expression change (controller 11 other than 127) is not played"),
            std::string::npos);
  s.extensions.expression = true;
  StringSink kept;
  o = converter.convert(song.data(), song.size(), s, kept);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.diagnostics, "");
  EXPECT_NE(kept.text.find("\t.byte\t\tVOL   , 64*song_mvl/mxv\r\n"), std::string::npos);
}

}  // namespace
}  // namespace peltrix::test
