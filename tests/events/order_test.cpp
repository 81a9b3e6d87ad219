// Event order and sameness, the merge of a channel's events with the
// conductor list, the stable sort with duplicate removal, and taking tempo
// out of the conductor list.
#include <gtest/gtest.h>

#include "pass_fixture.h"

namespace peltrix::test {
namespace {

// Each expected value is exactly -1, 0 or 1, so compare_events must return a sign rather than a
// difference of fields. Two controllers with different numbers give 1 in both directions, so
// neither sorts ahead of the other; the sort tests below rely on this to keep such controllers in
// list order.
TEST(CompareEvents, OrderAndSameness) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      // By time, signed.
      {"0:N60/100/24", "1:N60/100/24", -1},
      {"1:N60/100/24", "0:N60/100/24", 1},
      {"-1:END", "0:EOT/60", -1},
      // Then by kind code, unsigned.
      {"0:EOT/127", "0:MLABEL", -1},
      {"0:MLABEL", "0:MEND", -1},
      {"0:MEND", "0:MREPEAT", -1},
      {"0:MREPEAT", "0:MSTART", -1},
      {"0:MSTART", "0:METER/0/72", -1},
      {"0:METER/0/72", "0:BAR", -1},
      {"0:BAR", "0:PATT", -1},
      {"0:PATT", "0:TSIG/0/96", -1},
      {"0:TSIG/0/96", "0:TEMPO/0/500000", -1},
      {"0:TEMPO/0/500000", "0:VOICE/1", -1},
      {"0:VOICE/1", "0:CTRL/0/1", -1},
      {"0:CTRL/127/1", "0:BEND/0/64", -1},
      {"0:BEND/0/64", "0:KEYSH", -1},
      {"0:KEYSH", "0:N0/100/24", -1},
      {"0:N0/100/24", "0:N127/100/24", -1},
      {"100:N127/100/24", "100:WAIT", -1},
      {"100:WAIT", "100:END", -1},
      {"100:END", "100:N60/100/24", 1},
      {"100:N60/100/24", "100:CTRL/7/1", 1},
      // Same time and kind: end of ties by key.
      {"0:EOT/60", "0:EOT/62", -1},
      {"0:EOT/62", "0:EOT/60", 1},
      {"0:EOT/60", "0:EOT/60", 0},
      // Controllers are the same only with equal numbers, and never ordered.
      {"0:CTRL/7/1", "0:CTRL/7/2", 0},
      {"0:CTRL/7/1", "0:CTRL/10/1", 1},
      {"0:CTRL/10/1", "0:CTRL/7/1", 1},
      // Everything else of one kind at one time is the same event.
      {"0:N60/100/24", "0:N60/80/-1", 0},
      {"0:BEND/0/64", "0:BEND/5/70", 0},
      {"0:VOICE/1", "0:VOICE/2", 0},
      {"0:TEMPO/0/500000", "0:TEMPO/0/400000", 0},
      {"0:MSTART/1", "0:MSTART/2", 0},
      {"0:BAR/0/1", "0:BAR/0/2", 0},
      {"0:END", "0:END/1/1", 0},
  };
  // The trace names both events, so a failing case shows which pair broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " against " + c.b);
    EXPECT_EQ(compare_events(parse_event(c.a), parse_event(c.b)), c.expected);
    // Parsing a second time gives an equal value at another address, so this checks that every
    // event compares 0 with a copy of itself.
    EXPECT_EQ(compare_events(parse_event(c.a), parse_event(c.a)), 0);
  }
}

// At one time the conductor's marker, meter and tempo events land ahead of the channel's voice,
// controller, bend and note events because their kind codes are lower. The result has a single
// END, at the later of the two ends. When the ends are equal, the conductor's END is kept, as
// "50:END/1/1" shows.
TEST(MergeLists, OneTimeOrderedList) {
  const struct {
    const char* what;
    const char* chan;
    const char* cond;
    const char* expected;
  } cases[] = {
      {"empty conductor list", "0:N60/100/96 96:END", "0:END", "0:N60/100/96 96:END"},
      {"channel list ends later", "0:N60/100/96 500:END", "0:TSIG/0/96 100:END", "0:TSIG/0/96 0:N60/100/96 500:END"},
      {"tempo after the last note survives; conductor list ends later", "0:N60/100/96 96:END",
       "0:TSIG/0/96 200:TEMPO/0/500000 300:END", "0:TSIG/0/96 0:N60/100/96 200:TEMPO/0/500000 300:END"},
      {"equal end times: the conductor's end", "10:N60/100/5 50:END", "50:END/1/1", "10:N60/100/5 50:END/1/1"},
      {"order at one time",
       "10:VOICE/5 10:CTRL/7/100 10:CTRL/10/64 10:BEND/0/64 10:N60/100/24 10:N64/100/24 50:END",
       "10:MSTART 10:TSIG/0/72 10:TEMPO/0/500000 50:END",
       "10:MSTART 10:TSIG/0/72 10:TEMPO/0/500000 10:VOICE/5 10:CTRL/7/100 10:CTRL/10/64 10:BEND/0/64 "
       "10:N60/100/24 10:N64/100/24 50:END"},
      {"interleaved times", "0:N60/100/5 20:N62/100/5 40:N64/100/5 60:END",
       "10:TEMPO/0/1 20:MEND 20:TSIG/0/96 50:END",
       "0:N60/100/5 10:TEMPO/0/1 20:MEND 20:TSIG/0/96 20:N62/100/5 40:N64/100/5 60:END"},
      {"empty channel list", "0:END", "0:MSTART 5:MEND/1 9:END", "0:MSTART 5:MEND/1 9:END"},
      {"both empty", "7:END", "3:END", "7:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The conductor list is held here rather than passed through run_into, because run_into only
    // checks that its own source stays unchanged.
    std::vector<Event> cond = parse_list(c.cond);
    const std::string cond_before = dump(cond.data());
    EXPECT_EQ(run_into(c.chan, kWorkCapacity,
                       [&](const Event* chan, Event* target, int cap) { merge_lists(chan, cond.data(), target, cap); }),
              c.expected);
    // The merge reads the conductor list and must leave it exactly as it was.
    EXPECT_EQ(dump(cond.data()), cond_before);
  }
}

// The capacity counts every written event, END included. Channel events plus the conductor's TSIG
// plus one END make 4, so 4 fits and 3 gives the too-many error. "0:END" merged with "0:TSIG/0/96
// 300:END" needs 2 slots.
TEST(MergeLists, Capacity) {
  std::vector<Event> cond = parse_list("0:TSIG/0/96 300:END");
  auto merge = [&](const Event* chan, Event* target, int cap) { merge_lists(chan, cond.data(), target, cap); };
  EXPECT_EQ(run_into("0:N60/100/24 5:CTRL/7/1 100:END", 4, merge), "0:TSIG/0/96 0:N60/100/24 5:CTRL/7/1 300:END");
  EXPECT_EQ(run_into("0:N60/100/24 5:CTRL/7/1 100:END", 3, merge), too_many());
  EXPECT_EQ(run_into("0:END", 2, merge), "0:TSIG/0/96 300:END");
  EXPECT_EQ(run_into("0:END", 1, merge), too_many());
}

// Neighbours that compare 0 collapse to the last of them. For example, three N60 at time 0 with
// velocities 100, 80 and 60 leave only N60/60/6. Equal events that end up apart after sorting both
// stay. The EOT at 192 lands ahead of the TSIG at 192 because its kind code is lower. Events after
// the first END are neither sorted nor kept.
TEST(SortEvents, StableWithTheLastOfEqualNeighboursKept) {
  const struct {
    const char* what;
    const char* list;
    const char* expected;
  } cases[] = {
      {"only the end", "0:END", "0:END"},
      {"end of ties by key", "5:EOT/62 5:EOT/60 10:END", "5:EOT/60 5:EOT/62 10:END"},
      {"end of tie moved back to its time, ahead of a bar line there",
       "0:N60/100/-1 192:EOT/60 50:N62/100/24 96:TSIG/0/96 192:TSIG/0/96 200:END",
       "0:N60/100/-1 50:N62/100/24 96:TSIG/0/96 192:EOT/60 192:TSIG/0/96 200:END"},
      {"two notes of one key at one time: the later stays", "0:N60/100/24 0:N60/80/12 30:END", "0:N60/80/12 30:END"},
      {"three of them", "0:N60/100/24 0:N60/80/12 0:N60/60/6 30:END", "0:N60/60/6 30:END"},
      {"notes of different keys stay", "0:N62/100/24 0:N60/80/12 30:END", "0:N60/80/12 0:N62/100/24 30:END"},
      {"controllers 10 then 7 keep their order", "0:CTRL/10/1 0:CTRL/7/2 5:END", "0:CTRL/10/1 0:CTRL/7/2 5:END"},
      {"controllers 7 then 10 keep their order", "0:CTRL/7/2 0:CTRL/10/1 5:END", "0:CTRL/7/2 0:CTRL/10/1 5:END"},
      {"two controller 7 at one time: the later value", "0:CTRL/7/1 0:CTRL/7/2 5:END", "0:CTRL/7/2 5:END"},
      {"same controller not next to each other: both stay", "0:CTRL/7/1 0:CTRL/10/5 0:CTRL/7/2 5:END",
       "0:CTRL/7/1 0:CTRL/10/5 0:CTRL/7/2 5:END"},
      {"two bends at one time: the later", "3:BEND/0/64 3:BEND/0/70 9:END", "3:BEND/0/70 9:END"},
      {"stable: a later equal event stays behind", "5:N60/1/1 0:VOICE/1 5:N60/2/2 9:END", "0:VOICE/1 5:N60/2/2 9:END"},
      {"events after the end are not touched", "5:N60/1/1 9:END 0:N1/1/1", "5:N60/1/1 9:END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sort works in place on the parsed list, so no capacity is involved.
    EXPECT_EQ(run_in_place(c.list, sort_events), c.expected);
  }
}

// Every TEMPO goes, wherever it stands, and the rest keep their order and times.
TEST(DropTempo, KeepsEverythingElseInOrder) {
  EXPECT_EQ(run_in_place("0:MSTART 0:TSIG/0/96 0:TEMPO/0/500000 96:TEMPO/0/400000 100:MEND/1 200:TEMPO/0/1 200:END",
                         drop_tempo),
            "0:MSTART 0:TSIG/0/96 100:MEND/1 200:END");
  // A list whose only event besides END is a tempo shrinks to the END alone.
  EXPECT_EQ(run_in_place("0:TEMPO/0/500000 5:END", drop_tempo), "5:END");
  EXPECT_EQ(run_in_place("5:END", drop_tempo), "5:END");
}

}  // namespace
}  // namespace peltrix::test
