// The room of the run's lists and the retry with more room: a list that
// would overflow is given twice the room, up to what --max-events allows,
// and the channel (or the conductor list) is read again.
#pragma once

#include <cstdint>
#include <string>

#include "base/messages.h"
#include "core/run_state.h"

namespace peltrix {

// Whether a failure is a list that overflowed.
bool too_many(const Error& e);

// Sets the capacities for a song whose lists may hold up to `max_events`
// (taken within 10,000 to 1,000,000), the conductor list a tenth of that.
void set_capacities(Buffers& buf, int32_t max_events);
// Doubles a list's capacity, up to its limit; false when it is there already.
bool grow_work_lists(Buffers& buf);
bool grow_conductor_list(Buffers& buf);

// What the failure says when a list is full for good: the channel's list
// or (`work_list`) the track's work list, or the conductor list.
std::string too_many_words(bool work_list, int capacity);
std::string too_many_conductor_words(int capacity);

}  // namespace peltrix
