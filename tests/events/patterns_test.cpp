// Pattern compression: the estimated size of a bar, when two bars are the
// same, and which bars become calls of an earlier bar. Lists here hold
// waits: a bar line's time is the wait before its first event, every other
// event's time the wait after it.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "pass_fixture.h"

namespace peltrix::test {
namespace {

TEST(BarCost, EstimatedCommandBytes) {
  const struct {
    const char* what;
    const char* list;  // the bar line in slot 0
    int cost;
  } cases[] = {
      {"four quarter notes: 4 + 2 + 2 + 2",
       "0:BAR 24:N60/100/24 24:N60/100/24 24:N62/100/24 24:N64/100/24 0:BAR/0/1 0:END", 10},
      {"one whole note", "0:BAR 96:N60/100/96 0:BAR/0/1 0:END", 4},
      {"one whole note of key 64: no key change", "0:BAR 96:N64/100/96 0:BAR/0/1 0:END", 3},
      {"a wait after the bar line", "24:BAR 72:N60/100/72 0:END", 5},
      {"the same note again counts one", "0:BAR 0:N60/100/24 0:N60/100/24 0:END", 4},
      {"a tie", "0:BAR 96:N60/100/-1 0:EOT/60 0:END", 4},
      {"a tie after a tie keeps its length", "0:BAR 0:N60/100/-1 96:N62/100/-1 0:EOT/60 0:END", 5},
      {"gate remainder on every note", "0:BAR 25:N60/100/25 25:N60/100/25 0:END", 7},
      {"controllers, voice", "0:BAR 0:CTRL/7/100 0:CTRL/10/64 0:CTRL/10/30 0:VOICE/5 24:N60/100/24 72:BAR/0/1 0:END",
       11},
      {"same kind again", "0:BAR 0:BEND/0/64 0:BEND/0/70 0:END", 3},
      {"another event forgets the last length", "0:BAR 0:N60/100/24 0:CTRL/7/1 0:N60/100/24 0:END", 6},
      {"another event forgets only the length", "0:BAR 0:N60/100/24 0:CTRL/7/1 0:N60/80/24 0:END", 7},
      {"a wait between notes", "0:BAR 24:N60/100/24 24:WAIT 48:N62/100/48 0:END", 10},
      {"empty body with a wait", "96:BAR 0:BAR/0/1 0:END", 1},
      {"body ends at an end of tie", "0:BAR 24:N60/100/24 0:EOT/62 24:N62/100/24 0:END", 4},
      {"body ends at a marker", "0:BAR 24:N60/100/24 0:MSTART 24:N62/100/24 0:END", 4},
      {"body ends at a meter", "0:BAR 24:N60/100/24 0:METER/0/72 24:N62/100/24 0:END", 4},
      {"body ends at a pattern call", "0:BAR 24:N60/100/24 0:PATT 24:N62/100/24 0:END", 4},
      {"body ends at the end", "0:BAR 24:N60/100/24 0:END 24:N62/100/24", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Event> list = parse_list(c.list);
    EXPECT_EQ(bar_cost(list.data()), c.cost);
  }
}

TEST(SameBar, BodiesUpToTheFirstBoundary) {
  const struct {
    const char* what;
    const char* list;
    int a, b;  // slots of the two bar lines
    int expected;
  } cases[] = {
      {"equal bodies, different bar numbers",
       "0:BAR 24:N60/100/24 72:N62/100/72 0:BAR/0/1 24:N60/100/24 72:N62/100/72 0:BAR/0/2 0:END", 0, 3, 0},
      {"bar-line waits differ", "0:BAR 48:N60/100/48 48:BAR/0/1 48:N60/100/48 0:END", 0, 2, -1},
      {"key shifts differ", "0:BAR 96:N60/100/24 0:BAR/1/1 96:N60/100/24 0:END", 0, 2, -1},
      {"a bar line against a pattern call", "0:BAR 96:N60/100/24 0:PATT/0/1 96:N60/100/24 0:END", 0, 2, -1},
      {"waits after an event differ", "0:BAR 96:N60/100/24 0:BAR/0/1 95:N60/100/24 0:END", 0, 2, -1},
      {"keys differ", "0:BAR 96:N60/100/24 0:BAR/0/1 96:N61/100/24 0:END", 0, 2, -1},
      {"velocities differ", "0:BAR 96:N60/100/24 0:BAR/0/1 96:N60/96/24 0:END", 0, 2, -1},
      {"lengths differ", "0:BAR 96:N60/100/24 0:BAR/0/1 96:N60/100/23 0:END", 0, 2, -1},
      {"controller values differ", "0:BAR 0:CTRL/7/1 0:BAR/0/1 0:CTRL/7/2 0:END", 0, 2, -1},
      {"the later bar ends at an end of tie", "0:BAR 24:N60/100/24 0:BAR/0/1 24:N60/100/24 0:EOT/62 0:END", 0, 2, 0},
      {"the later bar ends at a marker", "0:BAR 24:N60/100/24 0:BAR/0/1 24:N60/100/24 0:MEND/3 0:END", 0, 2, 0},
      {"the later bar ends at the end", "0:BAR 24:N60/100/24 0:BAR/0/1 24:N60/100/24 0:END", 0, 2, 0},
      {"the later bar goes on", "0:BAR 24:N60/100/24 0:BAR/0/1 24:N60/100/24 24:N62/100/24 0:END", 0, 2, -1},
      {"the earlier bar goes on", "0:BAR 24:N60/100/24 24:N62/100/24 0:BAR/0/1 24:N60/100/24 0:END", 0, 3, -1},
      {"what follows the boundaries does not matter",
       "0:BAR 24:N60/100/24 0:EOT/60 5:N70/1/1 0:BAR/0/2 24:N60/100/24 0:BAR/0/3 9:N71/2/2 0:END", 0, 4, 0},
      {"empty bodies", "96:BAR 96:BAR/0/1 0:END", 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Event> list = parse_list(c.list);
    EXPECT_EQ(same_bar(&list[static_cast<size_t>(c.a)], &list[static_cast<size_t>(c.b)]), c.expected);
  }
}

// The search with tables of its own.
void find_patterns(Event* list) {
  PatternTables tables;
  peltrix::find_patterns(list, tables);
}

// Bars numbered from 0 with the given bodies, then the end.
std::string bars(std::initializer_list<std::string> bodies, const std::string& line = "BAR") {
  std::string out;
  int n = 0;
  for (const std::string& body : bodies) out += "0:" + line + "/0/" + std::to_string(n++) + " " + body + " ";
  return out + "0:END";
}

TEST(FindPatterns, RepetitionsCallTheFirstOccurrence) {
  const std::string x = "24:N60/100/24 24:N60/100/24 24:N62/100/24 24:N64/100/24";
  const std::string y = "0:CTRL/7/100 96:N60/100/96";
  auto other = [](int n) { return "48:N" + std::to_string(40 + n) + "/100/48 48:N40/100/48"; };
  const std::string list = bars({y, other(1), x, other(3), other(4), x, other(6), y, other(8), x});
  const std::string expected = "0:BAR*/0/0 " + y + " 0:BAR/0/1 " + other(1) + " 0:BAR*/0/2 " + x + " 0:BAR/0/3 " +
                               other(3) + " 0:BAR/0/4 " + other(4) + " 0:PATT/0/2 " + x + " 0:BAR/0/6 " + other(6) +
                               " 0:PATT/0/0 " + y + " 0:BAR/0/8 " + other(8) + " 0:PATT/0/2 " + x + " 0:END";
  EXPECT_EQ(run_in_place(list, find_patterns), canonical(expected));
}

TEST(FindPatterns, OnlyBarsCostingMoreThanFive) {
  const struct {
    const char* body;
    bool called;
  } cases[] = {
      {"96:N60/100/96", false},               // 4
      {"96:N64/100/96", false},               // 3
      {"0:CTRL/7/100 96:N64/100/96", false},  // 5
      {"0:CTRL/7/100 96:N60/100/96", true},   // 6
      {"48:N60/100/48 48:N60/100/48", true},  // 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string list = bars({c.body, c.body, c.body});
    const std::string expected = c.called ? "0:BAR*/0/0 " + std::string(c.body) + " 0:PATT/0/0 " + c.body +
                                                " 0:PATT/0/0 " + c.body + " 0:END"
                                          : list;
    EXPECT_EQ(run_in_place(list, find_patterns), canonical(expected));
  }
}

TEST(FindPatterns, KeepsWaitsAndShiftsOfTheBarLines) {
  // The call keeps the wait and the key shift of the bar line it replaces;
  // the bodies end at an end of tie and at the end of the list.
  const std::string body = "24:N60/100/24 24:N62/100/24 24:N64/100/-1";
  const std::string list = "12:BAR/0/0 " + body + " 12:EOT/64 0:BAR/0/1 96:N50/100/96 12:BAR/0/2 " + body + " 0:END";
  const std::string expected =
      "12:BAR*/0/0 " + body + " 12:EOT/64 0:BAR/0/1 96:N50/100/96 12:PATT/0/0 " + body + " 0:END";
  EXPECT_EQ(run_in_place(list, find_patterns), canonical(expected));
  EXPECT_EQ(run_in_place("0:END", find_patterns), "0:END");
}

// The search as plainly as it can be put: every bar worth a call, in list
// order, against every later bar. The grouped search must give the same list.
void every_later_bar(Event* list) {
  for (Event* a = list; !is_end(*a); ++a) {
    if (a->kind != EV_BAR || bar_cost(a) <= 5) continue;
    for (Event* b = a + 1; !is_end(*b); ++b) {
      if (b->kind != EV_BAR || same_bar(a, b) != 0) continue;
      b->kind = EV_PATT;
      b->value = static_cast<int32_t>(static_cast<uint32_t>(a->value) & 0x7FFFFFFFu);
      a->value = static_cast<int32_t>(static_cast<uint32_t>(a->value) | 0x80000000u);
    }
  }
}

TEST(FindPatterns, SameAsComparingEveryLaterBar) {
  // Few bodies, bar-line waits and key shifts, so that bars recur often and
  // differ in every way that matters: cheap and dear bodies, bodies cut
  // short by an end of tie or a marker, equal bodies after other bar lines.
  const char* const bodies[] = {
      "24:N60/100/24 24:N60/100/24 24:N62/100/24 24:N64/100/24",
      "24:N60/100/24 24:N60/100/24 24:N62/100/24 24:N65/100/24",
      "96:N60/100/96",
      "0:CTRL/7/100 48:N60/100/48 48:N62/100/48",
      "48:N60/100/-1 0:EOT/60 48:N62/100/48",
      "48:N60/100/48 0:MSTART/1 48:N62/100/48",
      "0:KEYSH/2 48:N60/100/48 48:N62/100/48",
      "",
  };
  std::mt19937 rng(7);
  for (int song = 0; song < 40; ++song) {
    std::string text;
    const int bars = 1 + static_cast<int>(rng() % 60);
    for (int n = 0; n < bars; ++n) {
      const unsigned pick = rng();
      text += std::to_string(pick % 5 == 0 ? 24 : 0) + ":BAR/" + std::to_string(pick / 5 % 7 == 0 ? 1 : 0) + "/" +
              std::to_string(n) + " " + bodies[pick / 35 % std::size(bodies)] + " ";
    }
    text += "0:END";
    SCOPED_TRACE(text);
    EXPECT_EQ(run_in_place(text, find_patterns), run_in_place(text, every_later_bar));
  }
}

}  // namespace
}  // namespace peltrix::test
