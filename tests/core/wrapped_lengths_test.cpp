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

// The fuzzer's second file: a chunk with notes whose end the running time
// wraps, beside a chunk with settings and no notes on the channel; where
// its notes end is summed without overflow (the sanitizers tell one).
TEST(WrappedLengths, WhereAChannelsNotesEnd) {
  const std::string hex =
      "4d546864000000060001000200604d54726b000000046a756e6b4d54726b0000001300ff58040402180800ff510307a1"
      "20b4b4b4b4b4b411b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4"
      "b4bcb4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4001300ff58040402180800ff510307a1"
      "20b4b4b4b4b4b411b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4"
      "b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4903e6418803e00009040641880400000"
      "9042641880420000903c6418803c0000903e6418803e0000904064188040003c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c"
      "3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c"
      "3c3c3c3c3c3c3c3c3c0090426418804200003c906418803c0000903e6418803e00009040641880402400009042641880"
      "420000903c641880b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2726b0000004d5468640000000600010000"
      "74747474747474747474747474747474747474011e74747474000000000000004d546864400000060000000100604d54"
      "726b0000004d5468c08c4d5468640000000a00010002006058464948000000046a756e6b4d54726b0000001300ff5804"
      "0402180800ff510307a120b4b4b4b4b4b411b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b402000000b4b4b4b4b4"
      "b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4903e"
      "6418803e000090406418804000009042641880420000903c6418803c0000903e6418803e000090406418804000009042"
      "641880420000903c6418803c0000903e6418585858585858585858585858585858585858585858585858585858585858"
      "5858803e000090406418804000009042641880420000903c641880b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2"
      "b2b2726b0000004d546864000000060001000074747474747474747474747474747474747474011e7474747400000000"
      "00000000000000000000000000000000000000000000000000000000007474747474747474747474747474b2b2b2b2b2"
      "b2b2b2b2b2b2b2b2b2b2b2b2b2747474747474b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b20000002700c00500903c"
      "6460803c0000903e6460803e00009040ff2f646028ff002f008000000000000000000000000000000000000000000000"
      "0000000000007474747474747474747474747474b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b274903e6418803e000090"
      "406418804000009042641880420000903c6418803c0000903e6418803e00009040641880400000904264188042000090"
      "3c6418803c0000903e6418803e000090406418804000009042641880420000903c64180000001400ff58040402011e18"
      "0800ff510307a1208300ff2f004d54726b00007f5103ffff40000090ffffe5802700c04205646080429042641800000c"
      "80420000ff2f2f000000903c6460803c0000";
  std::string midi;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) midi += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--close-notes", "--max-events=20000"}, {"--channel-settings"}}) {
    std::vector<std::string> words{"in.mid"};
    words.insert(words.end(), options.begin(), options.end());
    Converter c;
    std::string text;
    const Outcome o = convert_words(c, words, midi, text);
    EXPECT_TRUE(o.status == 0 || o.status == 2) << o.status;
  }
}

}  // namespace
}  // namespace peltrix::test
