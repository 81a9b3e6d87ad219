// Merging a channel's events with the conductor list, the stable sort with
// duplicate removal, and taking tempo out of the conductor list.
#include "events/passes.h"

namespace peltrix {

void merge_lists(const Event* chan, const Event* cond, Event* target, int capacity) {
  int n = 0;
  while (!is_end(*chan) && !is_end(*cond)) {
    check_room(n, capacity);
    target[n++] = compare_events(*chan, *cond) == 1 ? *cond++ : *chan++;
  }
  for (; !is_end(*chan); ++chan) {
    check_room(n, capacity);
    target[n++] = *chan;
  }
  for (; !is_end(*cond); ++cond) {
    check_room(n, capacity);
    target[n++] = *cond;
  }
  // The merged list ends at the later end; at equal times the conductor's.
  check_room(n, capacity);
  target[n] = compare_events(*chan, *cond) == 1 ? *chan : *cond;
}

void sort_events(Event* list) {
  // Stable insertion sort: an event moves only ahead of events that compare
  // greater, so controllers of different numbers at one time keep file order.
  int end = 0;
  while (!is_end(list[end])) ++end;
  for (int i = 1; i < end; ++i) {
    // Nearly every event is already in place: the long notes' ends are the
    // only ones out of order.
    if (compare_events(list[i], list[i - 1]) != -1) continue;
    const Event held = list[i];
    int j = i;
    while (j > 0 && compare_events(held, list[j - 1]) == -1) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = held;
  }
  // Of a run of equal neighbours the last one survives.
  int w = 0;
  int r = 0;
  for (;;) {
    int last = r;
    while (!is_end(list[last]) && compare_events(list[last + 1], list[r]) == 0) ++last;
    if (w != last) list[w] = list[last];
    if (is_end(list[w])) return;
    ++w;
    r = last + 1;
  }
}

void drop_tempo(Event* list) {
  int w = 0;
  for (int r = 0;; ++r) {
    if (list[r].kind == EV_TEMPO) continue;
    list[w++] = list[r];
    if (is_end(list[r])) return;
  }
}

}  // namespace peltrix
