// Small MIDI files built with the project's file builder, each behind the two
// bytes that pick the converter's options as the fuzz target reads them:
// well-formed songs that reach every pass, and damaged ones next to each of
// the reader's refusals. The fuzzer starts from them; the round-trip tests
// play every song that converts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace peltrix::test {

// Option bits of the first byte.
inline constexpr int kSeedX = 0x01, kSeedE = 0x02, kSeedN = 0x04, kSeedB = 0x08;

// (name, option bytes + MIDI file).
std::vector<std::pair<std::string, std::string>> seed_songs();

}  // namespace peltrix::test
