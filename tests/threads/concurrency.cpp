// Converters in several threads at once: each thread owns its converter and
// converts other songs than its neighbours at the same moment, over and over.
// Every result must be the one a single converter gives alone, byte for byte:
// the text, the console lines, the diagnostics and the status. Built on its
// own so that it can also run under ThreadSanitizer without the whole suite.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "builder/songs.h"
#include "peltrix/peltrix.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

struct Case {
  std::string midi;
  std::vector<std::string> words;
};

struct Result {
  int status;
  std::string text, console, diagnostics, message;
  bool operator==(const Result&) const = default;
};

std::string bytes_of(const peltrix::test::MidiFile& f) { return std::string(f.bytes.begin(), f.bytes.end()); }

TrackBuilder conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000); }

// `bars` bars of four quarter notes on channel 0 that repeat every `period`
// bars, so the pattern search has plenty to call; `open` leaves the last
// note sounding at the end of the track.
std::string repeating(int bars, int period, bool open = false) {
  TrackBuilder b;
  for (int i = 0; i < bars; ++i) {
    for (int n = 0; n < 4; ++n) {
      const int key = 48 + (i % period) * 3 % 24 + n * 2;
      b.note_on(0, 0, key, 60 + 10 * n).note_off(96, 0, key);
    }
  }
  if (open) b.note_on(0, 0, 90, 100);
  return smf(1, 96, {conductor().end(), b.end(96)});
}

std::vector<Case> cases() {
  const std::string typical = bytes_of(peltrix::test::typical_song());
  const std::string grown = repeating(3000, 7);  // more events than the classic lists hold
  return {
      {typical, {"song.mid"}},
      {typical, {"song.mid", "-X", "-E"}},
      {typical, {"song.mid", "-N", "-B"}},
      {grown, {"song.mid", "--max-events=40000"}},
      {grown, {"song.mid", "-X", "--max-events=1000000"}},
      {grown, {"song.mid"}},  // fails: too many events, said on the diagnostics
      {repeating(40, 3, true), {"song.mid", "--close-notes"}},
      {bytes_of(peltrix::test::large_song()), {"song.mid", "-X"}},
      {bytes_of(peltrix::test::large_song()), {"song.mid", "--sustain", "--expression", "--bend-range"}},
  };
}

Result convert(Converter& converter, const Case& c) {
  Settings settings;
  Outcome o = settings_from_words(c.words, settings);
  StringSink sink;
  if (o.status == 0) o = converter.convert(c.midi.data(), c.midi.size(), settings, sink);
  return Result{o.status, sink.text, o.console, o.diagnostics, o.message};
}

TEST(Threads, EachConverterGivesTheSingleThreadedResult) {
  const std::vector<Case> all = cases();
  std::vector<Result> alone;
  for (const Case& c : all) {
    Converter converter;
    alone.push_back(convert(converter, c));
  }
  ASSERT_NE(alone[3].text, "");
  ASSERT_EQ(alone[5].status, 2);
  ASSERT_NE(alone[6].diagnostics, "");

  constexpr int kThreads = 4;
  constexpr int kRounds = 6;
  std::vector<std::vector<std::string>> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Converter converter;  // reused: its lists keep what earlier songs grew them to
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < all.size(); ++k) {
          // Each thread starts elsewhere in the table and goes its own way round.
          const size_t i = (k * (t % 2 == 0 ? 1 : all.size() - 1) + static_cast<size_t>(2 * t)) % all.size();
          if (!(convert(converter, all[i]) == alone[i])) {
            faults[static_cast<size_t>(t)].push_back("case " + std::to_string(i) + ", round " + std::to_string(round));
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(faults[static_cast<size_t>(t)].empty())
        << "thread " << t << ": " << faults[static_cast<size_t>(t)].size() << " results differ, the first "
        << faults[static_cast<size_t>(t)].front();
  }
}

}  // namespace
}  // namespace peltrix::test
