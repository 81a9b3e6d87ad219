// The lengths and velocities the driver can express. A length n of 0..96
// clocks is representable when lentbl[n] == n; lentbl[n] is the greatest
// representable length not above n. Velocities go in steps of 4, topped at 127.
#pragma once

#include <array>
#include <cstdint>

namespace peltrix {

constexpr bool representable_length(int n) { return n <= 24 || (n <= 96 && (n % 4 == 0 || n % 6 == 0)); }

inline constexpr std::array<uint8_t, 97> lentbl = [] {
  std::array<uint8_t, 97> t{};
  int last = 0;
  for (int n = 0; n <= 96; ++n) {
    if (representable_length(n)) last = n;
    t[n] = static_cast<uint8_t>(last);
  }
  return t;
}();

inline constexpr std::array<uint8_t, 128> veltbl = [] {
  std::array<uint8_t, 128> t{};
  for (int v = 1; v < 128; ++v) t[v] = static_cast<uint8_t>(v > 124 ? 127 : (v + 3) / 4 * 4);
  return t;
}();

}  // namespace peltrix
