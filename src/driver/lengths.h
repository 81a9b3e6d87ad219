// The driver's clock and the lengths and velocities it can express. The
// clock runs at 24 per quarter note, or 48 with -X (tbs 2); one note, tie
// or wait command holds at most 96 clocks whatever the rate. A length n of
// 0..96 clocks is representable when lentbl[n] == n; lentbl[n] is the
// greatest representable length not above n. Velocities go in steps of 4,
// topped at 127.
#pragma once

#include <array>
#include <cstdint>

namespace peltrix {

// Clocks per quarter note at tbs 1; tbs multiplies it.
inline constexpr int32_t kClocksPerQuarter = 24;
// A time or length in the file's ticks (`division` to a quarter note) as
// clocks, 24 x tbs per quarter note, rounded down: the one scaling of every
// time the song is read with.
inline int64_t ticks_to_clocks(int64_t ticks, int32_t tbs, int division) {
  return ticks * tbs * kClocksPerQuarter / division;
}
// Clocks of a whole note (a bar of 4/4) at tbs 1.
inline constexpr int32_t kClocksPerWhole = 4 * kClocksPerQuarter;
// The longest length one note, tie or wait command holds, in clocks.
inline constexpr int32_t kLongestLength = 96;
// The most a gate-time remainder ("gtp") adds to a length.
inline constexpr int32_t kLongestGate = 3;

constexpr bool representable_length(int n) {
  return n <= kClocksPerQuarter || (n <= kLongestLength && (n % 4 == 0 || n % 6 == 0));
}

inline constexpr std::array<uint8_t, kLongestLength + 1> lentbl = [] {
  std::array<uint8_t, kLongestLength + 1> t{};
  int last = 0;
  for (int n = 0; n <= kLongestLength; ++n) {
    if (representable_length(n)) last = n;
    t[n] = static_cast<uint8_t>(last);
  }
  return t;
}();

// Whether `n` clocks is a length one command can hold as it stands.
constexpr bool is_command_length(int64_t n) {
  return n >= 0 && n <= kLongestLength && lentbl[static_cast<size_t>(n)] == n;
}

// The waits a gap of `gap` clocks with no event in it is written as, in
// order: the longest wait as often as leaves 1 to kLongestLength clocks,
// then the longest length the driver has that fits the rest, then what
// remains. `wait` takes each length.
template <typename Wait>
constexpr void split_gap(int64_t gap, Wait wait) {
  while (gap > kLongestLength) {
    wait(kLongestLength);
    gap -= kLongestLength;
  }
  if (gap <= 0) return;
  const int fit = lentbl[static_cast<size_t>(gap)];
  wait(fit);
  if (fit != gap) wait(static_cast<int>(gap) - fit);
}

inline constexpr std::array<uint8_t, 128> veltbl = [] {
  std::array<uint8_t, 128> t{};
  for (int v = 1; v < 128; ++v) t[v] = static_cast<uint8_t>(v > 124 ? 127 : (v + 3) / 4 * 4);
  return t;
}();

}  // namespace peltrix
