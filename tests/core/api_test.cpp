// The conversion as a library call: the same bytes as the command writes,
// settings from words or as a record, failures as outcomes in the order the
// command reports them, and one converter reused from song to song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peltrix/peltrix.h"
#include "support/library_call.h"
#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

std::string two_channel_song() {
  return smf(1, 96,
             {TrackBuilder().time_sig(0, 3, 2).tempo(0, 400000).text(0, 6, "[").end(288),
              TrackBuilder()
                  .program(0, 0, 5)
                  .note_on(0, 0, 60, 100)
                  .note_on(0, 1, 64, 90)
                  .note_off(72, 0, 60)
                  .note_off(0, 1, 64)
                  .note_on(0, 0, 62, 70)
                  .note_off(500, 0, 62)
                  .end()});
}

// For each option set: what the library writes into memory is what the
// command writes into its file, and the console lines are the command's.
TEST(Api, SameBytesAsTheCommand) {
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"-X"}, {"-E", "-N"}, {"-B", "-Lbgm", "-V90", "-G5", "-P3", "-R40"}};
  const std::string midi = two_channel_song();
  Converter converter;
  for (const auto& options : option_sets) {
    ScratchDir dir;
    write_file(dir / "song.mid", midi);
    std::vector<std::string> words{"song.mid"};
    words.insert(words.end(), options.begin(), options.end());
    const ProcessResult r = run_peltrix(words, dir.path());
    ASSERT_EQ(r.status, 0);
    std::string text;
    const Outcome o = convert_words(converter, words, midi, text);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(text, read_file(dir / "song.s"));
    EXPECT_EQ(o.console, track_line(1, 1) + track_line(2, 2));
    EXPECT_EQ(r.out, console_prefix("song.mid", "song.s") + o.console + completed_tail());
  }
}

TEST(Api, SettingsAsARecord) {
  const std::string midi = two_channel_song();
  Converter converter;
  std::string from_words;
  ASSERT_EQ(convert_words(converter, {"x.mid", "-X", "-Ltune"}, midi, from_words).status, 0);
  Settings s;
  s.options.tbs = 2;
  s.names.lbl = "tune";
  s.names.fn1 = "x.mid";
  StringSink sink;
  EXPECT_EQ(converter.convert(midi.data(), midi.size(), s, sink).status, 0);
  EXPECT_EQ(sink.text, from_words);
}

TEST(Api, FailuresAsOutcomes) {
  Converter converter;
  std::string text;
  Outcome usage = convert_words(converter, {"a.mid", "b.s", "c"}, "", text);
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.message, "");
  EXPECT_EQ(banner_text() + usage.text, usage_text());

  const std::string keyoff = smf(0, 96, {TrackBuilder().note_on(0, 0, 60, 100).end(10)});
  Outcome sjis = convert_words(converter, {"song.mid"}, keyoff, text);
  EXPECT_EQ(sjis.status, 2);
  EXPECT_EQ(sjis.text, error_tail(Msg::kKeyOff));
  EXPECT_EQ(sjis.message, message_format(Msg::kKeyOff));
  Outcome utf8 = convert_words(converter, {"song.mid"}, "RIFF", text, Charset::kUtf8);
  EXPECT_EQ(utf8.status, 2);
  EXPECT_EQ(utf8.message, "'song.mid' が不正です。");
  EXPECT_EQ(utf8.text, "\nERROR : 'song.mid' が不正です。\n\n");
  // A failure leaves nothing behind in the converter: the next song is as if
  // converted by a fresh one.
  std::string again;
  std::string fresh;
  Converter other;
  ASSERT_EQ(convert_words(converter, {"song.mid"}, two_channel_song(), again).status, 0);
  ASSERT_EQ(convert_words(other, {"song.mid"}, two_channel_song(), fresh).status, 0);
  EXPECT_EQ(again, fresh);
}

// A source that delivers its bytes but reports a failed read, one whose bytes
// stop early, and a sink that refuses bytes.
class FlakySource final : public ByteSource {
 public:
  FlakySource(std::string b, size_t available) : bytes_(std::move(b)), available_(available) {}
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  size_t read_at(int64_t pos, uint8_t* buf, size_t n) override {
    MemorySource m(bytes_.data(), available_);
    return m.read_at(pos, buf, n);
  }
  bool failed() const override { return true; }
  bool close() override { return closed = true; }
  bool closed = false;

 private:
  std::string bytes_;
  size_t available_;
};

class RefusingSink final : public TextSink {
 public:
  bool write(const char*, size_t) override { return false; }
  bool close() override { return closed = true; }
  bool closed = false;
};

TEST(Api, ReadAndWriteFailures) {
  Settings s;
  ASSERT_EQ(settings_from_words({"in.mid", "out.s"}, s).status, 0);
  Converter converter;
  const std::string midi = smf(0, 96, {TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).end()});

  // Writes are checked once, at the end, before the output is closed.
  RefusingSink refusing;
  MemorySource whole(midi.data(), midi.size());
  const Outcome w = converter.convert(whole, s, refusing);
  EXPECT_EQ(w.text, error_tail(Msg::kWrite, "out.s"));
  EXPECT_FALSE(refusing.closed);

  // A read that failed is reported after the output is complete and closed,
  // before the input is closed.
  FlakySource flaky(midi, midi.size());
  StringSink kept;
  const Outcome r = converter.convert(flaky, s, kept);
  EXPECT_EQ(r.text, error_tail(Msg::kRead, "in.mid"));
  EXPECT_NE(kept.text.find("\t.end\r\n"), std::string::npos);
  EXPECT_FALSE(flaky.closed);

  // Bytes that stop inside the track end it as the end of the file would.
  FlakySource cut(midi, 20);
  StringSink partial;
  EXPECT_EQ(converter.convert(cut, s, partial).text, error_tail(Msg::kInvalid, "in.mid"));
}

// The command opens the output before it reads the MIDI header, so an output
// that cannot be opened wins over a damaged file.
TEST(Api, CommandReportsTheOutputBeforeTheHeader) {
  ScratchDir dir;
  write_file(dir / "bad.mid", "not a MIDI file");
  const ProcessResult r = run_peltrix({"bad.mid", "nodir/out.s"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, console_prefix("bad.mid", "nodir/out.s") + error_tail(Msg::kOpen, "nodir/out.s"));
}

}  // namespace
}  // namespace peltrix::test
