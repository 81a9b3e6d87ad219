// Pattern compression: a bar whose body repeats the body of an earlier bar,
// and is worth a call, becomes a call of the first occurrence. A body runs
// from its bar line to the next boundary; times are waits at this stage.
#include <algorithm>
#include <new>
#include <string>

#include "base/messages.h"
#include "driver/controllers.h"

#include "events/passes.h"

namespace peltrix {

int bar_cost(const Event* bar) {
  int cost = bar->time != 0 ? 1 : 0;
  const Event* prev = bar;
  int last_kind = 128;  // the kind of key 64: a first note of key 64 counts no key change
  int last_vel = 128;   // differs from every velocity
  int last_len = -2;    // no command length yet
  for (const Event* e = bar + 1; !is_boundary(*e); ++e) {
    if (is_note(*e)) {
      const int len = e->value;
      const int c = len == -1 ? -1 : lentbl[len];
      const int count = (e->kind != last_kind) + (e->param != last_vel) + (c != last_len) + (len != c);
      cost += count != 0 ? count : 1;
      last_kind = e->kind;
      last_vel = e->param;
      last_len = c;
    } else {
      last_len = -2;
      if (e->kind != prev->kind) {
        cost += 2;
      } else if (e->kind == EV_CTRL && e->param != prev->param) {
        cost += 2;
      } else {
        cost += 1;
      }
    }
    if (e->time != 0) ++cost;
    prev = e;
  }
  return cost;
}

int same_bar(const Event* a, const Event* b) {
  if (a->kind != b->kind || a->param != b->param || a->time != b->time) return -1;
  for (int k = 1;; ++k) {
    const Event& x = a[k];
    const Event& y = b[k];
    // The later bar may end at a boundary of any kind at the same position.
    if (is_boundary(x)) return is_boundary(y) ? 0 : -1;
    if (x.time != y.time || x.kind != y.kind || x.param != y.param || x.value != y.value) return -1;
  }
}

namespace {

// Two bars are the same exactly when their bar lines agree in wait, kind and
// key shift and their bodies are identical event for event, so bars with
// different digests are never the same.
uint32_t bar_digest(const Event* bar) {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t v) { h = (h ^ v) * 16777619u; };
  mix(static_cast<uint32_t>(bar->time));
  mix(bar->kind | (bar->param << 8));
  for (const Event* e = bar + 1; !is_boundary(*e); ++e) {
    mix(static_cast<uint32_t>(e->time));
    mix(e->kind | (e->param << 8));
    mix(static_cast<uint32_t>(e->value));
  }
  return h;
}

// Whether a bar's body holds a controller that writes a label or a jump
// (17, the loop label or jump of 30), or a command the writer spells by
// state that earlier controllers set (memory access 12 and 16, extended
// commands 29 and 31). Such a bar is neither a pattern nor a call: a label
// inside a pattern ends it without its PEND, a jump leaves a call without
// returning, and a call would play the definition's command, not its own.
bool holds_jump_or_stateful(const Event* bar) {
  for (const Event* e = bar + 1; !is_boundary(*e); ++e) {
    if (e->kind == EV_CTRL && !may_be_called(controller_role(e->param))) return true;
  }
  return false;
}

// Room for `bars` entries; the tables only grow, twice as large at least, so
// a song that needs them larger than the last one pays for it once.
void reserve_tables(PatternTables& t, int bars) {
  if (bars <= t.room) return;
  int n = t.room > 0 ? t.room * 2 : 1024;
  if (n < bars) n = bars;
  t.bars.reset();
  t.room = 0;
  uint64_t* p = new (std::nothrow) uint64_t[static_cast<size_t>(n)];
  if (!p) fatal(Msg::kAlloc, t.name, "no memory for the pattern search's table of " + std::to_string(n) + " bars");
  t.bars.reset(p);
  t.room = n;
}

}  // namespace

// Each bar line that may take part goes into the table as its digest and its
// slot, and the table is sorted: bars that can be the same stand together, in
// list order within their digest. Only bars of one digest are compared, so
// the search costs about as much as reading the list, however many bars it
// holds. Within a digest it does what comparing every bar with every later
// bar would do: the first bar worth a call takes every later bar equal to it,
// and a bar already taken is neither compared again nor called. Bars of
// different digests never touch each other's bar lines, so the order the
// digests are visited in does not matter.
void find_patterns(Event* list, PatternTables& tables) {
  int bars = 0;
  for (int i = 0; !is_end(list[i]); ++i) {
    if (list[i].kind == EV_BAR) ++bars;
  }
  if (bars < 2) return;
  reserve_tables(tables, bars);
  uint64_t* table = tables.bars.get();
  int n = 0;
  for (int i = 0; !is_end(list[i]); ++i) {
    if (list[i].kind != EV_BAR || holds_jump_or_stateful(&list[i])) continue;
    table[n++] = static_cast<uint64_t>(bar_digest(&list[i])) << 32 | static_cast<uint32_t>(i);
  }
  std::sort(table, table + n);
  auto slot = [table](int k) { return static_cast<int>(table[k] & 0xFFFFFFFFu); };
  auto digest = [table](int k) { return table[k] >> 32; };
  for (int first = 0; first < n;) {
    int end = first + 1;
    while (end < n && digest(end) == digest(first)) ++end;
    for (int x = first; x + 1 < end; ++x) {
      Event* a = &list[slot(x)];
      if (a->kind != EV_BAR || bar_cost(a) <= 5) continue;
      for (int y = x + 1; y < end; ++y) {
        Event* b = &list[slot(y)];
        if (b->kind != EV_BAR || same_bar(a, b) != 0) continue;
        b->kind = EV_PATT;
        b->value = static_cast<int32_t>(static_cast<uint32_t>(a->value) & 0x7FFFFFFFu);
        a->value = static_cast<int32_t>(static_cast<uint32_t>(a->value) | 0x80000000u);
      }
    }
    first = end;
  }
}

}  // namespace peltrix
