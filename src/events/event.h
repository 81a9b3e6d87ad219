// The event record every pass works on, the event kinds, and the list
// convention: a fixed-capacity array of Event closed by its first EV_END.
// Passes copy events between preallocated lists and never allocate.
#pragma once

#include <cstdint>

#include "base/capacity.h"

namespace peltrix {

struct Event {
  int32_t time;   // ticks as read, clocks after scaling, deltas after make_deltas
  uint8_t kind;
  uint8_t param;
  int32_t value;
};

enum : uint8_t {
  EV_EOT = 1,
  EV_MARK_LABEL = 17,
  EV_MARK_END = 18,
  EV_MARK_REPEAT = 19,
  EV_MARK_START = 20,
  EV_METER = 21,
  EV_BAR = 22,
  EV_PATT = 23,
  EV_TIMESIG = 24,
  EV_TEMPO = 25,
  EV_VOICE = 33,
  EV_CTRL = 34,
  EV_BEND = 35,
  EV_KEYSH = 49,
  EV_NOTE = 64,  // a note's kind is EV_NOTE + its MIDI key
  EV_WAIT = 254,
  EV_END = 255,
};

// What a meta text of the first track begins with to be a block marker of
// each kind, in the order the reader tries them ("][" before "]": a repeat
// marker is never an end marker).
struct MarkerText {
  uint8_t kind;
  const char* text;
};
inline constexpr MarkerText kMarkerTexts[] = {
    {EV_MARK_START, "["}, {EV_MARK_REPEAT, "]["}, {EV_MARK_END, "]"}, {EV_MARK_LABEL, ":"}};

inline bool is_end(const Event& e) { return e.kind == EV_END; }
inline bool is_note(const Event& e) { return e.kind >= 64 && e.kind <= 191; }
inline bool is_bar_like(const Event& e) {
  return e.kind == EV_BAR || e.kind == EV_PATT || e.kind == EV_END;
}
inline bool is_boundary(const Event& e) { return is_bar_like(e) || e.kind < EV_BAR; }

// -1: a goes before b; 0: a and b are the same event; +1: a does not go before b.
int compare_events(const Event& a, const Event& b);

// Ends the run with the too-many-events message when slot `index` lies
// outside a list of `capacity` slots.
void check_room(int index, int capacity);

inline void swap_lists(Event*& a, Event*& b) {
  Event* t = a;
  a = b;
  b = t;
}

}  // namespace peltrix
