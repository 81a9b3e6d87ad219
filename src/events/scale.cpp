// Ticks to clocks (24 per quarter note, or 48 with -X), with note lengths and
// velocities snapped to the values the driver can express.
#include "base/messages.h"
#include "events/passes.h"
#include "driver/lengths.h"

namespace peltrix {

namespace {

// time * tbs * 24 / division in 32 bits; a negative time (the running time
// wrapped) or a product beyond the 32-bit range has no clock position.
int32_t scale(int32_t t, int32_t tbs, int division, const char* fn1) {
  if (t < 0 || static_cast<int64_t>(t) * tbs * kClocksPerQuarter > INT32_MAX)
    fatal(Msg::kInvalid, fn1, "a time or note length is out of range (the running time wrapped)");
  return static_cast<int32_t>(ticks_to_clocks(t, tbs, division));
}

}  // namespace

int32_t written_length(int32_t clocks, int32_t exg) {
  // A length the running time wrapped (negative) is no length the table
  // knows; scaling refuses it later.
  if (clocks < 0) return clocks;
  if (clocks == 0) clocks = 1;
  if (exg == 0 && clocks < kLongestLength) clocks = lentbl[clocks];
  return clocks;
}

void scale_events(Event* list, int division, const Options& opt, const char* fn1, bool keep_ends) {
  int32_t last = 0;
  int32_t tie_end = 0;  // the latest end of a note that will be tied
  for (Event* e = list;; ++e) {
    // The running time is kept modulo 2^32: a delta time that wraps it can
    // put an event before the one read ahead of it, and every later pass
    // relies on the list being in time order.
    if (e->time < last) fatal(Msg::kInvalid, fn1, "an event comes before the one ahead of it (the running time wrapped)");
    last = e->time;
    const int32_t tick = e->time;
    e->time = scale(e->time, opt.tbs, division, fn1);
    if (is_note(*e)) {
      // Kept where it falls, the end is rounded to its own clock, not the length.
      const int32_t clocks =
          keep_ends && e->value >= 0 && int64_t{tick} + e->value <= INT32_MAX
              ? scale(tick + e->value, opt.tbs, division, fn1) - e->time
              : scale(e->value, opt.tbs, division, fn1);
      // The end of a long note is formed as time + length later on.
      if (static_cast<int64_t>(e->time) + (clocks == 0 ? 1 : clocks) > INT32_MAX)
        fatal(Msg::kInvalid, fn1, "a note ends beyond the range of times");
      const int32_t len = written_length(clocks, opt.exg);
      if (len > kLongestLength && e->time + len > tie_end) tie_end = e->time + len;
      e->value = len;
      e->param = veltbl[e->param & 0x7F];
    }
    // A note ends at its note-off, which comes before the end of its track;
    // only a running time that wrapped past 2^32 in between puts the end of
    // the track first, and the end of the tie would then follow it.
    if (is_end(*e)) {
      if (e->time < tie_end) fatal(Msg::kInvalid, fn1, "a long note ends after the end of its track (the running time wrapped)");
      return;
    }
  }
}

}  // namespace peltrix
