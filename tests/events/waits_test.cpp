// Long notes become a tie and its end; gaps between events are filled with
// waits that one command can write.
#include <gtest/gtest.h>

#include "pass_fixture.h"

namespace peltrix::test {
namespace {

// A note longer than 96 clocks keeps its start with length -1, and an EOT of its key is added at
// start + length. For example, N64 at 0 for 200 and N60 at 100 for 100 both end at 200, and EOT/60
// comes first. The output is also sorted with equal neighbours merged.
TEST(SplitLongNotes, TiesAndTheirEnds) {
  const struct {
    const char* what;
    const char* list;
    const char* expected;
  } cases[] = {
      {"96 clocks stay one note", "0:N60/100/96 96:END", "0:N60/100/96 96:END"},
      {"97 clocks", "0:N60/100/97 97:END", "0:N60/100/-1 97:EOT/60 97:END"},
      {"two ends at one time, lower key first", "0:N64/100/200 100:N60/90/100 300:END",
       "0:N64/100/-1 100:N60/90/-1 200:EOT/60 200:EOT/64 300:END"},
      {"an end on a bar line comes before it",
       "0:TSIG/0/96 0:N60/100/192 96:TSIG/0/96 192:TSIG/0/96 192:N62/100/24 200:END",
       "0:TSIG/0/96 0:N60/100/-1 96:TSIG/0/96 192:EOT/60 192:TSIG/0/96 192:N62/100/24 200:END"},
      {"equal events become one here", "0:N60/100/24 0:N60/80/12 30:END", "0:N60/80/12 30:END"},
      {"only the end", "0:END", "0:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_into(c.list, kWorkCapacity, split_long_notes), c.expected);
  }
  // The split adds one event, so three slots hold note, EOT and END, and two give the too-many
  // error.
  EXPECT_EQ(run_into("0:N60/100/97 97:END", 3, split_long_notes), "0:N60/100/-1 97:EOT/60 97:END");
  EXPECT_EQ(run_into("0:N60/100/97 97:END", 2, split_long_notes), too_many());
  // A note of 96 clocks is not split, so two slots are enough.
  EXPECT_EQ(run_into("0:N60/100/96 97:END", 2, split_long_notes), "0:N60/100/96 97:END");
}

// Gaps over 96 get a WAIT at each further 96. A remainder that is not a listed length gets one
// more WAIT at its lentbl value. For example, 121 gives a WAIT at 96, then the gap of 25 snaps to
// 24, giving a WAIT at 120 and a gap of 1 to END.
TEST(FillWaits, Gaps) {
  const struct {
    const char* list;
    const char* expected;
  } cases[] = {
      {"0:END", "0:END"},
      {"96:END", "96:END"},
      {"97:END", "96:WAIT 97:END"},
      {"192:END", "96:WAIT 192:END"},
      {"193:END", "96:WAIT 192:WAIT 193:END"},
      {"25:END", "24:WAIT 25:END"},
      {"121:END", "96:WAIT 120:WAIT 121:END"},
      {"95:END", "92:WAIT 95:END"},
      {"24:END", "24:END"},
      {"25:N60/100/24 25:CTRL/7/1 50:END", "24:WAIT 25:N60/100/24 25:CTRL/7/1 49:WAIT 50:END"},
      {"10:N60/100/24 131:CTRL/7/1 131:N62/100/24 140:END",
       "10:N60/100/24 106:WAIT 130:WAIT 131:CTRL/7/1 131:N62/100/24 140:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(run_into(c.list, kWorkCapacity, fill_waits), c.expected);
  }
}

// For each gap g, a note sits at g and END at g + 3. The loop walks the written list from time 0
// and checks that every step is between 0 and 96 and is its own lentbl entry.
TEST(FillWaits, EveryGapBecomesRepresentable) {
  for (int32_t g = 0; g <= 400; ++g) {
    SCOPED_TRACE(g);
    std::vector<Event> src = parse_list("0:TSIG/0/96 " + std::to_string(g) + ":N60/100/24 " +
                                        std::to_string(g + 3) + ":END");
    std::vector<Event> target = junk_list(kWorkCapacity);
    fill_waits(src.data(), target.data(), kWorkCapacity);
    int32_t prev = 0;
    int waits = 0;
    for (const Event* e = target.data();; ++e) {
      const int32_t gap = e->time - prev;
      ASSERT_TRUE(gap >= 0 && gap <= 96 && lentbl[gap] == gap) << dump(target.data());
      prev = e->time;
      if (e->kind == EV_WAIT) ++waits;
      if (is_end(*e)) break;
    }
    // Fewest waits: one per full 96 clocks, one more for a remainder that is
    // not itself a length.
    const int32_t rest = g - (g > 96 ? (g - 1) / 96 * 96 : 0);
    EXPECT_EQ(waits, (g > 96 ? (g - 1) / 96 : 0) + (lentbl[rest] != rest ? 1 : 0));
  }
}

TEST(FillWaits, Capacity) {
  // Capacity counts waits and END alike: 193 needs WAIT, WAIT and END.
  EXPECT_EQ(run_into("193:END", 3, fill_waits), "96:WAIT 192:WAIT 193:END");
  EXPECT_EQ(run_into("193:END", 2, fill_waits), too_many());
  EXPECT_EQ(run_into("25:END", 2, fill_waits), "24:WAIT 25:END");
  EXPECT_EQ(run_into("25:END", 1, fill_waits), too_many());
  EXPECT_EQ(run_into("24:END", 1, fill_waits), "24:END");
}

}  // namespace
}  // namespace peltrix::test
