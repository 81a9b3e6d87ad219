// The pedal, the bend range and expression of one channel. A note-off that
// comes at the very tick the pedal goes down is taken as coming first: a
// player lifts the old note and then catches the new one with the pedal.
#include "events/performance.h"

#include <algorithm>
#include <cstdint>

#include "driver/controllers.h"
#include "driver/lengths.h"
#include "events/passes.h"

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
// What 101 and 100 (or 99 and 98) select when they select no parameter.
constexpr int kNoParameter = 127;

void count(Dropped& d, const Event& e) {
  if (d.count++ == 0) d.first = e;
  d.last = e;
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

// Whether a note of `from` ticks held to `to` ticks is written any longer.
bool longer_written(int32_t from, int32_t to, const Clocks& clocks) {
  auto written = [&](int32_t ticks) {
    const int64_t c = ticks_to_clocks(ticks, clocks.tbs, clocks.division);
    // Beyond the range of clocks a length is refused later; compared as it stands.
    if (c < 0 || c > INT32_MAX) return c;
    return int64_t{written_length(static_cast<int32_t>(c), clocks.exg)};
  };
  return written(to) != written(from);
}

void sustain(Event* list, int32_t length, int32_t end_time, Event* scratch, bool apply, const Clocks& clocks,
             Dropped& found) {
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
        const auto held_length = static_cast<int32_t>(end - e.time);
        // A note whose hold the driver's clock rounds away is not told of.
        if (longer_written(e.value, held_length, clocks)) {
          ++held.count;
          held.first = e;  // going backwards: the last one met is the first in the song
        }
        if (apply) e.value = held_length;
      }
    }
    next_on[key] = e.time;
  }
  found = held;
}

void expression(Event* list, bool apply, Dropped& found) {
  // Only a value that changes the expression changes what is heard.
  int32_t before = kFull;
  for (const Event* e = list; !is_end(*e); ++e) {
    if (!is_ctrl(*e, kExpression)) continue;
    if (e->value != before) count(found, *e);
    before = e->value;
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

void parameters(Event* list, bool apply, PerformanceFindings& found) {
  // Data entry (6 and its fine byte 38, and the steps 96 and 97) sets the
  // registered parameter 101 and 100 select, or the non-registered one 99
  // and 98 select, whichever was selected last; 127 and 127 select none.
  int rpn_msb = kNoParameter;
  int rpn_lsb = kNoParameter;
  int nrpn_msb = kNoParameter;
  int nrpn_lsb = kNoParameter;
  bool registered = false;
  bool bends = false;
  Dropped range;
  Dropped cents;
  for (Event* e = list; !is_end(*e); ++e) {
    if (e->kind == EV_BEND && e->value != kCentre) bends = true;
    if (e->kind != EV_CTRL) continue;
    const int p = e->param;
    if (p == cc::kRpnCoarse || p == cc::kRpnFine) {
      (p == cc::kRpnCoarse ? rpn_msb : rpn_lsb) = e->value;
      registered = true;
      continue;
    }
    if (p == cc::kNrpnCoarse || p == cc::kNrpnFine) {
      (p == cc::kNrpnCoarse ? nrpn_msb : nrpn_lsb) = e->value;
      registered = false;
      continue;
    }
    if (p != kDataEntry && p != cc::kDataEntryFine && p != cc::kDataIncrement && p != cc::kDataDecrement) continue;
    const bool step = p == cc::kDataIncrement || p == cc::kDataDecrement;
    if (!registered) {
      if (nrpn_msb != kNoParameter || nrpn_lsb != kNoParameter) count(found.nonregistered, *e);
      continue;
    }
    if (rpn_msb != 0) continue;  // no parameter, or one the driver has no counterpart for
    if (step) {
      count(found.data_steps, *e);
    } else if (rpn_lsb == kRpnBendRange) {
      if (p == kDataEntry) {
        count(range, *e);
        if (apply) e->param = kBendRange;
      } else if (e->value != 0) {
        count(cents, *e);  // no cents are no loss
      }
    } else if (rpn_lsb == kRpnFineTuning) {
      count(found.fine_tuning, *e);
    } else if (rpn_lsb == kRpnCoarseTuning) {
      count(found.coarse_tuning, *e);
    }
  }
  // Without a bend away from the centre the range changes nothing heard.
  if (bends) {
    found.bend_range = range;
    found.bend_cents = cents;
  }
}

// Takes out the notes still of no length, keeping the order of the rest
// and of the marks beside them.
void drop_no_length(Event* list, std::vector<uint8_t>* marks, Dropped& found) {
  size_t out = 0;
  for (size_t i = 0;; ++i) {
    const Event e = list[i];
    if (is_note(e) && e.value == 0) {
      count(found, e);
      continue;
    }
    if (marks && !marks->empty()) (*marks)[out] = (*marks)[i];
    list[out++] = e;
    if (is_end(e)) break;
  }
  if (marks && !marks->empty()) marks->resize(out);
}

}  // namespace

void shape_performance(Event* list, Event* scratch, const Extensions& ext, const Clocks& clocks,
                       PerformanceFindings& found, std::vector<uint8_t>* marks) {
  found = PerformanceFindings{};
  int32_t length = 0;
  while (!is_end(list[length])) ++length;
  sustain(list, length, list[length].time, scratch, ext.sustain, clocks, found.sustain);
  if (ext.sustain) drop_no_length(list, marks, found.no_length);
  expression(list, ext.expression, found.expression);
  parameters(list, ext.bend_range, found);
}

}  // namespace peltrix
