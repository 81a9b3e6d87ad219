// Bar lines following the time signatures, and the conversion of absolute
// times into waits to the next event.
#include "events/passes.h"
#include "driver/lengths.h"

namespace peltrix {

void insert_bars(const Event* src, Event* target, int capacity, int32_t track_no, int32_t tbs) {
  // Every bar line written is a copy of this template at that moment.
  Event bar{0, EV_TIMESIG, 0, tbs * kClocksPerWhole};
  int n = 0;
  for (const Event* e = src;; ++e) {
    check_room(n, capacity);
    // A bar time equal to the event's time gets its bar line first when the
    // event's kind sorts after EV_TIMESIG; a time signature there is the bar line.
    while (compare_events(bar, *e) == -1) {
      target[n++] = bar;
      check_room(n, capacity);
      bar.time += bar.value;
    }
    if (e->kind == EV_TIMESIG) {
      if (track_no == 1 && e->value != bar.value) {
        target[n++] = Event{e->time, EV_METER, e->param, e->value};
        check_room(n, capacity);
      }
      // A time signature between bar times starts a new grid at its own time.
      bar.value = e->value;
      bar.time = e->time + bar.value;
    }
    target[n++] = *e;
    if (is_end(*e)) return;
  }
}

int32_t make_deltas(Event* list) {
  const int32_t first_wait = list[0].time;
  int32_t bar_no = 0;
  for (Event* e = list; !is_end(*e); ++e) {
    e->time = e[1].time - e->time;
    if (e->kind == EV_TIMESIG) {
      e->kind = EV_BAR;
      e->value = bar_no++;
    }
  }
  return first_wait;
}

}  // namespace peltrix
