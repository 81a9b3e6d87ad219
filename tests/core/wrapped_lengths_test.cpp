// A note whose length the running time wraps past 2^31 (a damaged or
// hostile file) reaches the performance options before scaling refuses it:
// each option must leave it as it is, and the run end with the invalid-file
// message. Built with the sanitizers, an index out of range here is a
// failure (the fuzzer found one in the pedal's count of notes held longer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/smf.h"
#include "peltrix/peltrix.h"
#include "support/library_call.h"

namespace peltrix::test {
namespace {

TEST(WrappedLengths, PerformanceOptionsLeaveThemToTheScaling) {
  TrackBuilder t;
  t.ctrl(0, 0, 64, 127).note_on(0, 0, 60, 100);
  for (int i = 0; i < 9; ++i) t.raw(vlq(0x0FFFFFFF) + bytes({0xB0, 1, 0}));  // 9 x 2^28: past 2^31
  t.note_off(0, 0, 60).ctrl(0, 0, 64, 0);
  const std::string midi = smf(0, 96, {t.end()});
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--sustain"}, {"--sustain", "-E"}, {"--expression", "--bend-range"}}) {
    std::vector<std::string> words{"song.mid"};
    words.insert(words.end(), options.begin(), options.end());
    Converter c;
    std::string text;
    const Outcome o = convert_words(c, words, midi, text);
    EXPECT_EQ(o.status, 2) << options.size();
    EXPECT_NE(o.diagnostics.find("running time wrapped"), std::string::npos) << o.diagnostics;
  }
}

// The fuzzer's file: a held pedal and notes whose ends the running time
// wraps, converted with -B -V127 --max-events=20000 (no performance option:
// the pedal's count is made all the same).
TEST(WrappedLengths, TheFuzzersFile) {
  const std::string hex =
      "4d546864000000060000000100604d54726b0000009300ff58040402180800ff510307a12000ff06065b696e74726f00"
      "b007ad6400b00a4000e00040d300c12100f0057e7f0900f70090305a30803062656e642d72616e6765000090325a3080"
      "32000090345a30802d34000090365a308036000091247f18e07f7f48812432000090345a3080ffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff2d34000090365a3080360000"
      "91247f18e07f7f4881240000ff01025d5b00ff5103061a805500ff58ff58040302180800992640811089260000ff0040"
      "d300c12100f0057e7f0900f70090305a30803062656e642d72616e6765000090325a308032000090345a30802d340000"
      "90365a308036000091247f18e07f7f48812432000090345a3080ffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffffffffffffffffffff2d34000090365a308036000091247f18e07f7f4881240000"
      "ff01025d5b00ff51030601015d00ff05043a656e6400b0011e00b01502811089260000ff01015d00ff05043a656e6400"
      "b0011e00b0150200ff2f00";
  std::string midi;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) midi += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  Converter c;
  std::string text;
  const Outcome o = convert_words(c, {"in.mid", "-B", "-V127", "--max-events=20000"}, midi, text);
  EXPECT_TRUE(o.status == 0 || o.status == 2) << o.status;
}

}  // namespace
}  // namespace peltrix::test
