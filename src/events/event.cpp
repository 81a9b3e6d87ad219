// Ordering and room check shared by every list pass.
#include "events/event.h"

#include "base/messages.h"

namespace peltrix {

int compare_events(const Event& a, const Event& b) {
  if (a.time < b.time) return -1;
  if (a.time > b.time) return 1;
  if (a.kind < b.kind) return -1;
  if (a.kind > b.kind) return 1;
  if (a.kind == EV_EOT) {
    if (a.param < b.param) return -1;
    return a.param > b.param ? 1 : 0;
  }
  // Controllers of different numbers at one time are neither ordered nor the
  // same: the sort then keeps them in the order they were read.
  if (a.kind == EV_CTRL) return a.param == b.param ? 0 : 1;
  return 0;
}

void check_room(int index, int capacity) {
  if (index >= capacity) fatal(Msg::kTooMany);
}

}  // namespace peltrix
