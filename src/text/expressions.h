// Evaluating operands: numbers, the symbols of the .equ block, + - * / and
// brackets (evaluate, in song.h), and each command's operand in the range
// the driver gives it.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/tempo.h"
#include "text/song.h"

namespace peltrix::render {

// The most a MIDI message's data byte holds.
inline constexpr int32_t kMidiDataMax = 127;

// `v` as a 32-bit value when it lies in lo..hi; otherwise fails on `line`,
// naming `what` the value is.
int32_t in_range(int64_t v, int64_t lo, int64_t hi, int32_t line, std::string_view what);

// Evaluates the operands of the commands numbered `from` on, and the song's
// tbs symbol: each command takes what the driver plays of the byte the
// assembler stores. An operand cut to its low byte, a TEMPO that stores 0 and
// a value above what a MIDI message holds add warnings to the song.
void evaluate_operands(Song& song, int32_t from);

}  // namespace peltrix::render
