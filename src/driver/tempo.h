// The driver's tempo: TEMPO's operand is written as beats per minute times
// tbs / 2 ("bpm*<label>_tbs/2") and stored in one byte, and the driver plays
// that byte times 2 / tbs beats per minute. A tempo whose operand is more
// than 255 loses its high bits; an odd tempo at tbs 1 loses its last beat to
// the division, which the driver cannot express otherwise.
#pragma once

#include <cstdint>

namespace peltrix {

inline constexpr int32_t kMicrosecondsPerMinute = 60000000;

// Beats per minute of a MIDI tempo of `usec` (1 or more) microseconds per quarter note.
constexpr int64_t bpm_of(int64_t usec) { return kMicrosecondsPerMinute / usec; }
// The value of TEMPO's operand for `bpm` beats per minute.
constexpr int64_t tempo_operand(int64_t bpm, int32_t tbs) { return bpm * tbs / 2; }
// The byte a `.byte` line stores for the value `v`: its low 8 bits.
constexpr uint8_t stored_byte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }
// What the driver plays for the stored byte.
constexpr int32_t played_bpm(uint8_t stored, int32_t tbs) { return stored * 2 / tbs; }
// Whether the operand for `bpm` reaches the driver as written: it fits the
// byte, and is not 0, at which the driver's clock stands still.
constexpr bool tempo_fits(int64_t bpm, int32_t tbs) {
  const int64_t v = tempo_operand(bpm, tbs);
  return v >= 1 && v <= 255;
}

}  // namespace peltrix
