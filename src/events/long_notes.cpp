// Notes longer than one command can hold become a tie and an end-of-tie, and
// every gap between events is filled with waits of representable lengths.
#include "events/passes.h"
#include "driver/lengths.h"

namespace peltrix {

void split_long_notes(const Event* src, Event* target, int capacity) {
  int n = 0;
  for (const Event* e = src;; ++e) {
    check_room(n, capacity);
    if (is_note(*e) && e->value > kLongestLength) {
      target[n++] = Event{e->time, e->kind, e->param, -1};
      check_room(n, capacity);
      target[n++] = Event{e->time + e->value, EV_EOT, static_cast<uint8_t>(e->kind - EV_NOTE), 0};
    } else {
      target[n++] = *e;
    }
    if (is_end(*e)) break;
  }
  // Each end-of-tie was written right after its tie; the sort moves it to its time.
  sort_events(target);
}

void fill_waits(const Event* src, Event* target, int capacity) {
  int32_t prev = 0;
  int n = 0;
  for (const Event* e = src;; ++e) {
    check_room(n, capacity);
    // A wait event ends each piece of the gap but the last, which the event ends.
    int32_t at = prev;
    split_gap(e->time - prev, [&](int length) {
      at += length;
      if (at == e->time) return;
      target[n++] = Event{at, EV_WAIT, 0, 0};
      check_room(n, capacity);
    });
    target[n] = *e;
    target[n++].time = prev = e->time;
    if (is_end(*e)) return;
  }
}

}  // namespace peltrix
