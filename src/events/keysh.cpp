// Every track starts with its key shift; bar lines carry the shift in force so
// that bars are only equal under the same shift.
#include "events/passes.h"

namespace peltrix {

int32_t insert_keysh(const Event* src, Event* target, int capacity) {
  const int32_t key_shift = 0;
  check_room(0, capacity);
  target[0] = Event{src[0].time, EV_KEYSH, static_cast<uint8_t>(key_shift), 0};
  int n = 1;
  for (const Event* e = src;; ++e) {
    check_room(n, capacity);
    Event& t = target[n++];
    t = *e;
    if (t.kind == EV_TIMESIG) t.param = static_cast<uint8_t>(key_shift);
    if (is_end(*e)) return key_shift;
  }
}

}  // namespace peltrix
