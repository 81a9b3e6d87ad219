// The pedal, the bend range and expression of one channel. A note-off that
// comes at the very tick the pedal goes down is taken as coming first: a
// player lifts the old note and then catches the new one with the pedal.
#include "core/performance.h"

#include <algorithm>

#include "driver/controllers.h"

namespace peltrix {

namespace {

constexpr uint8_t kPedal = cc::kPedal;
constexpr uint8_t kVolume = cc::kVolume;
constexpr uint8_t kExpression = cc::kExpression;
constexpr uint8_t kDataEntry = cc::kDataEntry;
// What --bend-range writes a bend range set by registered parameter as.
constexpr uint8_t kBendRange = static_cast<uint8_t>(controller_of(DriverCmd::kBendr));
// The most a controller's value says: full volume, full expression.
constexpr int32_t kFull = 127;

void count(Dropped& d, const Event& e) {
  if (d.count++ == 0) d.first = e;
}

bool is_ctrl(const Event& e, uint8_t number) { return e.kind == EV_CTRL && e.param == number; }

// The pedal's presses and releases in `pedal` (time; param 1 = down; value =
// the time of the first release at or after it, or the track's end).
int32_t pedal_moves(const Event* list, int32_t end_time, Event* pedal) {
  int32_t n = 0;
  for (const Event* e = list; !is_end(*e); ++e) {
    if (is_ctrl(*e, kPedal)) pedal[n++] = Event{e->time, 0, static_cast<uint8_t>(e->value >= kPedalDown), 0};
  }
  int32_t release = end_time;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (pedal[i].param == 0) release = pedal[i].time;
    pedal[i].value = release;
  }
  return n;
}

void sustain(Event* list, int32_t length, int32_t end_time, Event* scratch, bool apply, Dropped& found) {
  const int32_t moves = pedal_moves(list, end_time, scratch);
  if (moves == 0) return;
  const Event* first = scratch;
  const Event* last = scratch + moves;
  // From the end backwards, so that each note knows the next note-on of its key.
  int64_t next_on[128];
  std::fill(std::begin(next_on), std::end(next_on), int64_t{end_time});
  Dropped held;
  for (int32_t i = length - 1; i >= 0; --i) {
    Event& e = list[i];
    if (!is_note(e)) continue;
    const int key = e.kind - EV_NOTE;
    const int64_t off = int64_t{e.time} + e.value;
    // The last pedal move before the note-off says whether the pedal is down.
    const Event* at = std::lower_bound(first, last, off, [](const Event& p, int64_t t) { return p.time < t; });
    if (at != first && at[-1].param != 0) {
      const int64_t release = at == last ? end_time : at->value;
      const int64_t end = std::min({release, next_on[key], int64_t{end_time}});
      if (end > off) {
        ++held.count;
        held.first = e;  // going backwards: the last one met is the first in the song
        if (apply) e.value = static_cast<int32_t>(end - e.time);
      }
    }
    next_on[key] = e.time;
  }
  found = held;
}

void expression(Event* list, bool apply, Dropped& found) {
  for (const Event* e = list; !is_end(*e); ++e) {
    if (is_ctrl(*e, kExpression) && e->value != kFull) count(found, *e);
  }
  // A channel whose expression never leaves 127 converts as it always did.
  if (!apply || found.count == 0) return;
  int32_t volume = kFull;  // the driver's volume until the first controller 7
  int32_t expr = kFull;
  for (Event* e = list; !is_end(*e); ++e) {
    if (e->kind != EV_CTRL || (e->param != kVolume && e->param != kExpression)) continue;
    (e->param == kVolume ? volume : expr) = e->value;
    e->param = kVolume;
    e->value = (2 * volume * expr + kFull) / (2 * kFull);  // volume x expression / 127, rounded
  }
}

void bend_range(Event* list, bool apply, Dropped& found) {
  // Data entry sets registered parameter 0 once 101 and 100 both select 0;
  // a non-registered parameter (99, 98) takes data entry over until one of
  // them is selected again.
  int msb = 127;  // no parameter selected
  int lsb = 127;
  bool registered = false;
  bool bends = false;
  Dropped set;
  for (Event* e = list; !is_end(*e); ++e) {
    if (e->kind == EV_BEND && e->value != kCentre) bends = true;
    if (e->kind != EV_CTRL) continue;
    switch (e->param) {
      case cc::kRpnCoarse: msb = e->value; registered = true; break;
      case cc::kRpnFine: lsb = e->value; registered = true; break;
      case cc::kNrpnCoarse:
      case cc::kNrpnFine: registered = false; break;
      case kDataEntry:
        if (registered && msb == 0 && lsb == kRpnBendRange) {
          count(set, *e);
          if (apply) e->param = kBendRange;
        }
        break;
      default: break;
    }
  }
  // Without a bend away from the centre the range changes nothing heard.
  if (bends) found = set;
}

}  // namespace

// Takes out the notes still of no length, keeping the order of the rest.
void drop_no_length(Event* list, Dropped& found) {
  Event* out = list;
  for (Event* e = list;; ++e) {
    if (is_note(*e) && e->value == 0) {
      count(found, *e);
      continue;
    }
    *out++ = *e;
    if (is_end(*e)) return;
  }
}

void shape_performance(Event* list, Event* scratch, const Extensions& ext, PerformanceFindings& found) {
  found = PerformanceFindings{};
  int32_t length = 0;
  while (!is_end(list[length])) ++length;
  sustain(list, length, list[length].time, scratch, ext.sustain, found.sustain);
  if (ext.sustain) drop_no_length(list, found.no_length);
  expression(list, ext.expression, found.expression);
  bend_range(list, ext.bend_range, found.bend_range);
}

}  // namespace peltrix
