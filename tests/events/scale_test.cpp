// Ticks to clocks, and the lengths and velocities the driver can write.
#include <gtest/gtest.h>

#include <set>

#include "pass_fixture.h"

namespace peltrix::test {
namespace {

// Clocks per quarter are 24 × tbs, and division is ticks per quarter. For example, 960 ticks at
// 480 with tbs 1 gives 960 × 24 / 480 = 48. Times truncate: 47 × 24 / 48 = 23.5 becomes 23. A
// length of 19 ticks at 480 scales to 0.95, truncates to 0 and is raised to 1. Lengths up to 96
// snap down through lentbl unless exg is set: 100 ticks at 96 is 25 clocks, which snaps to 24.
// Longer lengths such as 100 are left for the split. Velocities go through veltbl. Errors carry
// the file name.
TEST(ScaleEvents, TimesLengthsAndVelocities) {
  const struct {
    const char* what;
    int division, tbs, exg;
    const char* list;
    std::string expected;
  } cases[] = {
      {"quarter note at 480", 480, 1, 0, "960:N60/100/480 1000:END", "48:N60/100/24 50:END"},
      {"short length truncates", 480, 1, 0, "0:N60/100/25 0:END", "0:N60/100/1 0:END"},
      {"length scaled to 0 becomes 1", 480, 1, 0, "0:N60/100/19 0:END", "0:N60/100/1 0:END"},
      {"times truncate", 48, 1, 0, "47:CTRL/7/1 95:END", "23:CTRL/7/1 47:END"},
      {"25 clocks snap to 24", 96, 1, 0, "0:N60/100/100 0:END", "0:N60/100/24 0:END"},
      {"exact gate keeps 25", 96, 1, 1, "0:N60/100/100 0:END", "0:N60/100/25 0:END"},
      {"96 ticks at 96 are 24 either way", 96, 1, 1, "0:N60/100/96 0:END", "0:N60/100/24 0:END"},
      {"48 clocks a quarter note", 480, 2, 0, "480:N60/100/480 960:END", "48:N60/100/48 96:END"},
      {"30 ticks at 480, 48 clocks", 480, 2, 0, "0:N60/100/30 0:END", "0:N60/100/3 0:END"},
      {"30 ticks at 480, 24 clocks", 480, 1, 0, "0:N60/100/30 0:END", "0:N60/100/1 0:END"},
      {"95 becomes 92", 24, 1, 0, "0:N60/100/95 0:END", "0:N60/100/92 0:END"},
      {"95 stays with exact gate", 24, 1, 1, "0:N60/100/95 0:END", "0:N60/100/95 0:END"},
      {"96 stays", 24, 1, 0, "0:N60/100/96 0:END", "0:N60/100/96 0:END"},
      {"100 stays for the long-note split", 24, 1, 0, "0:N60/100/100 100:END", "0:N60/100/100 100:END"},
      // Only a running time that wrapped puts the end of the track before the
      // end of a note, which would be written as the end of a tie.
      {"end of a tie after the end of the track", 24, 1, 0, "0:N60/100/100 99:END",
       error_text(Msg::kInvalid, "song.mid")},
      {"a short note may end after the end of the track", 480, 1, 0, "0:N60/100/1 1:END", "0:N60/100/1 0:END"},
      {"snapping per length", 24, 1, 0, "0:N60/100/29 0:N61/100/31 0:N62/100/33 0:N63/100/35 0:N64/100/36 0:END",
       "0:N60/100/28 0:N61/100/30 0:N62/100/32 0:N63/100/32 0:N64/100/36 0:END"},
      {"velocities", 24, 1, 0, "0:N60/1/5 0:N61/5/5 0:N62/64/5 0:N63/100/5 0:N64/121/5 0:N65/125/5 0:N66/127/5 0:END",
       "0:N60/4/5 0:N61/8/5 0:N62/64/5 0:N63/100/5 0:N64/124/5 0:N65/127/5 0:N66/127/5 0:END"},
      {"other events keep their fields", 48, 1, 0,
       "10:TSIG/0/72 20:TEMPO/0/500000 30:CTRL/7/127 40:BEND/3/64 50:VOICE/9 60:MSTART/4 70:END",
       "5:TSIG/0/72 10:TEMPO/0/500000 15:CTRL/7/127 20:BEND/3/64 25:VOICE/9 30:MSTART/4 35:END"},
      // Scaled times and lengths must fit in 32 bits; 89478485 * 24 does.
      {"largest time", 480, 1, 0, "89478485:END", "4473924:END"},
      {"time beyond the range", 480, 1, 0, "89478486:END", error_text(Msg::kInvalid, "song.mid")},
      {"length beyond the range", 480, 1, 0, "0:N60/100/89478486 0:END", error_text(Msg::kInvalid, "song.mid")},
      {"negative time", 480, 1, 0, "-5:END", error_text(Msg::kInvalid, "song.mid")},
      {"time beyond the range at 48 clocks", 480, 2, 0, "44739243:END", error_text(Msg::kInvalid, "song.mid")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Options for each case, so only tbs and exg differ from their defaults.
    Options opt;
    opt.tbs = c.tbs;
    opt.exg = c.exg;
    // Range checks follow from 32 bits. 89478485 × 24 = 2147483640 fits, while 89478486 × 24 and
    // 44739243 × 48 are both 2147483664, past 2147483647.
    EXPECT_EQ(run_in_place(c.list, [&](Event* list) { scale_events(list, c.division, opt, "song.mid"); }),
              c.expected);
  }
}

// lentbl[n] is the greatest listed length not above n, for n from 0 to 96. It is never more than 3
// below n, and applying it twice changes nothing.
TEST(Tables, Lengths) {
  const std::set<int> representable = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 28, 30, 32, 36, 40, 42, 44, 48, 52,
                                       54, 56, 60, 64, 66, 68, 72, 76, 78, 80, 84, 88, 90, 92, 96};
  int greatest = 0;
  for (int n = 0; n <= 96; ++n) {
    SCOPED_TRACE(n);
    if (representable.count(n)) greatest = n;
    EXPECT_EQ(lentbl[n], greatest);
    EXPECT_LE(lentbl[n], n);
    EXPECT_LE(n - lentbl[n], 3);
    EXPECT_EQ(lentbl[lentbl[n]], lentbl[n]);
  }
  // For example, 33, 34 and 35 all map to 32 because 36 is the next length in the set.
  const struct {
    int n, entry;
  } spots[] = {{25, 24}, {27, 24}, {29, 28}, {31, 30}, {33, 32}, {35, 32}, {93, 92}, {95, 92}, {96, 96}};
  for (const auto& s : spots) EXPECT_EQ(lentbl[s.n], s.entry) << s.n;
}

// veltbl rounds a velocity up to one the driver can write, never below the input. For example, 121
// becomes 124 and 125 becomes 127, and a second lookup leaves every entry as it is.
TEST(Tables, Velocities) {
  const struct {
    int v, entry;
  } spots[] = {{0, 0},     {1, 4},     {4, 4},     {5, 8},     {8, 8},     {63, 64},   {64, 64},
               {100, 100}, {120, 120}, {121, 124}, {124, 124}, {125, 127}, {126, 127}, {127, 127}};
  for (const auto& s : spots) EXPECT_EQ(veltbl[s.v], s.entry) << s.v;
  for (int v = 0; v < 128; ++v) {
    EXPECT_EQ(veltbl[veltbl[v]], veltbl[v]) << v;
    EXPECT_GE(veltbl[v], v) << v;
  }
}

}  // namespace
}  // namespace peltrix::test
