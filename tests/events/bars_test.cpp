// Bar lines from the time signatures, the key shift at the head of a track,
// and times turned into waits with numbered bar lines.
#include <gtest/gtest.h>

#include "pass_fixture.h"

namespace peltrix::test {
namespace {

// Bar lines are TSIG events carrying the bar length; tbs 1 makes a 4/4 bar 96 clocks and tbs 2
// makes it 192. A METER is written only on track 1 when a new bar length differs from the one in
// force before it. A time signature off the grid starts a new grid at its own time, so 3/4 at 100
// gives bar lines at 100, 172 and 244.
TEST(InsertBars, BarLinesFollowTheTimeSignatures) {
  const struct {
    const char* what;
    int track_no, tbs;
    const char* list;
    // Both lists are in the dump notation, with absolute times before insert_bars runs.
    const char* expected;
  } cases[] = {
      {"no time signature", 1, 1, "400:END",
       "0:TSIG/0/96 96:TSIG/0/96 192:TSIG/0/96 288:TSIG/0/96 384:TSIG/0/96 400:END"},
      {"end at a bar time gets its bar line", 1, 1, "384:END",
       "0:TSIG/0/96 96:TSIG/0/96 192:TSIG/0/96 288:TSIG/0/96 384:TSIG/0/96 384:END"},
      {"only the end", 1, 1, "0:END", "0:TSIG/0/96 0:END"},
      {"48 clocks a quarter note", 1, 2, "400:END", "0:TSIG/0/192 192:TSIG/0/192 384:TSIG/0/192 400:END"},
      {"3/4 on the first track", 1, 1, "0:TSIG/0/72 150:END",
       "0:METER/0/72 0:TSIG/0/72 72:TSIG/0/72 144:TSIG/0/72 150:END"},
      {"3/4 on a later track", 2, 1, "0:TSIG/0/72 150:END", "0:TSIG/0/72 72:TSIG/0/72 144:TSIG/0/72 150:END"},
      {"4/4 writes no meter", 1, 1, "0:TSIG/0/96 100:END", "0:TSIG/0/96 96:TSIG/0/96 100:END"},
      {"4/4 at 48 clocks writes no meter", 1, 2, "0:TSIG/0/192 100:END", "0:TSIG/0/192 100:END"},
      {"a time signature at a bar time is that bar line", 1, 1, "96:TSIG/0/96 200:END",
       "0:TSIG/0/96 96:TSIG/0/96 192:TSIG/0/96 200:END"},
      {"mid-bar time signature starts a new grid", 1, 1, "100:TSIG/0/72 250:END",
       "0:TSIG/0/96 96:TSIG/0/96 100:METER/0/72 100:TSIG/0/72 172:TSIG/0/72 244:TSIG/0/72 250:END"},
      {"back to the same length: no meter", 1, 1, "0:TSIG/0/72 72:TSIG/0/96 144:TSIG/0/96 200:END",
       "0:METER/0/72 0:TSIG/0/72 72:METER/0/96 72:TSIG/0/96 144:TSIG/0/96 200:END"},
      {"marker at a bar time comes before the bar line, a note after it", 1, 1,
       "96:MSTART 96:N60/100/24 120:END", "0:TSIG/0/96 96:MSTART 96:TSIG/0/96 96:N60/100/24 120:END"},
      {"every kind above the time signature follows the bar line", 1, 1,
       "96:TEMPO/0/500000 96:VOICE/1 96:CTRL/7/1 96:BEND/0/64 100:END",
       "0:TSIG/0/96 96:TSIG/0/96 96:TEMPO/0/500000 96:VOICE/1 96:CTRL/7/1 96:BEND/0/64 100:END"},
      {"events between bar lines", 1, 1, "10:N60/100/24 95:N62/100/1 97:N64/100/1 200:END",
       "0:TSIG/0/96 10:N60/100/24 95:N62/100/1 96:TSIG/0/96 97:N64/100/1 192:TSIG/0/96 200:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_into(c.list, kWorkCapacity,
                       [&](const Event* src, Event* target, int cap) {
                         // The source holds only time signatures and events, and the target
                         // receives the merged list.
                         insert_bars(src, target, cap, c.track_no, c.tbs);
                       }),
              c.expected);
  }
}

// The capacity counts every slot the pass writes, END included.
TEST(InsertBars, Capacity) {
  auto first_track = [](const Event* src, Event* target, int cap) { insert_bars(src, target, cap, 1, 1); };
  EXPECT_EQ(run_into("0:END", 2, first_track), "0:TSIG/0/96 0:END");
  EXPECT_EQ(run_into("0:END", 1, first_track), too_many());
  // 400 clocks of 4/4 need five bar lines (0, 96, 192, 288, 384) plus END, so six slots fit and
  // five do not.
  EXPECT_EQ(run_into("400:END", 6, first_track),
            "0:TSIG/0/96 96:TSIG/0/96 192:TSIG/0/96 288:TSIG/0/96 384:TSIG/0/96 400:END");
  EXPECT_EQ(run_into("400:END", 5, first_track), too_many());
  // On track 1, 3/4 needs METER, TSIG and END, which is three slots.
  EXPECT_EQ(run_into("0:TSIG/0/72 10:END", 3, first_track), "0:METER/0/72 0:TSIG/0/72 10:END");
  EXPECT_EQ(run_into("0:TSIG/0/72 10:END", 2, first_track), too_many());
  // A short bar over a long track needs more bar lines than there is room for.
  EXPECT_EQ(run_into("0:TSIG/0/1 20000:END", kWorkCapacity, first_track), too_many());
}

// Each event's time becomes the wait until the next event, while END keeps its absolute time. TSIG
// turns into BAR, whose value is the bar number counted from 0 and whose param keeps the key
// shift. In the first row, N60 at 0 gets 24 (the WAIT at 24) and the BAR at 144 gets 6 (END at
// 150).
TEST(MakeDeltas, WaitsAndBarNumbers) {
  const struct {
    const char* list;
    const char* expected;
    // make_deltas returns the time of the first event, for example 10 when the list starts at 10.
    int32_t first_wait;
  } cases[] = {
      {"0:KEYSH 0:METER/0/72 0:TSIG/0/72 0:N60/100/24 24:WAIT 72:TSIG/0/72 72:N62/100/24 144:TSIG/0/72 150:END",
       "0:KEYSH 0:METER/0/72 0:BAR 24:N60/100/24 48:WAIT 0:BAR/0/1 72:N62/100/24 6:BAR/0/2 150:END", 0},
      {"0:TSIG/5/96 0:END", "0:BAR/5 0:END", 0},  // the key shift stays
      {"0:END", "0:END", 0},
      {"10:N60/1/1 30:END", "20:N60/1/1 30:END", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // The value -1 is not among the expected results, so a callback that never ran still fails the
    // check.
    int32_t first_wait = -1;
    EXPECT_EQ(run_in_place(c.list, [&](Event* list) { first_wait = make_deltas(list); }), c.expected);
    EXPECT_EQ(first_wait, c.first_wait);
  }
}

// A KEYSH goes into the first slot, ahead of markers too. Bar lines after it carry the shift now
// in force, which is 0, so TSIG/7 comes out as TSIG/0.
TEST(InsertKeysh, ShiftZeroAtTheHead) {
  const struct {
    const char* list;
    const char* expected;
  } cases[] = {
      {"0:TSIG/0/96 0:N60/100/24 96:TSIG/0/96 100:END", "0:KEYSH 0:TSIG/0/96 0:N60/100/24 96:TSIG/0/96 100:END"},
      {"0:END", "0:KEYSH 0:END"},
      {"0:MSTART 0:TSIG/0/96 5:END", "0:KEYSH 0:MSTART 0:TSIG/0/96 5:END"},
      {"0:TSIG/7/96 10:END", "0:KEYSH 0:TSIG/0/96 10:END"},  // bar lines carry the shift in force
      {"0:TSIG/0/96 0:N0/100/24 0:N127/100/24 96:END", "0:KEYSH 0:TSIG/0/96 0:N0/100/24 0:N127/100/24 96:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    int32_t shift = -1;
    EXPECT_EQ(run_into(c.list, kWorkCapacity,
                       [&](const Event* src, Event* target, int cap) { shift = insert_keysh(src, target, cap); }),
              c.expected);
    // The shift returned is 0 for every row.
    EXPECT_EQ(shift, 0);
  }
  auto keysh = [](const Event* src, Event* target, int cap) { insert_keysh(src, target, cap); };
  // The added KEYSH takes one more slot than the input, so two events plus END need three slots.
  EXPECT_EQ(run_into("0:TSIG/0/96 5:END", 3, keysh), "0:KEYSH 0:TSIG/0/96 5:END");
  EXPECT_EQ(run_into("0:TSIG/0/96 5:END", 2, keysh), too_many());
  EXPECT_EQ(run_into("0:END", 1, keysh), too_many());
}

}  // namespace
}  // namespace peltrix::test
