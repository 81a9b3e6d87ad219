// The lists' room: the classic capacities a run starts with, and the retry
// that gives a list which would overflow twice the room, up to what
// --max-events allows, before the channel is converted again from its
// records. The passes themselves keep their fixed capacities and never
// allocate.
#include "core/capacity_retry.h"

#include <algorithm>
#include <string>

#include "base/option_table.h"

namespace peltrix {

bool too_many(const Error& e) { return e.status == 2 && e.msg == Msg::kTooMany; }

void reserve_buffers(Buffers& buf) {
  if (buf.channel_store) return;
  buf.work_store[0] = allocate<Event>(kWorkCapacity, "lbuf1");
  buf.work_store[1] = allocate<Event>(kWorkCapacity, "lbuf2");
  buf.conductor_store = allocate<Event>(kConductorCapacity, "sbuf1");
  buf.work_allocated = kWorkCapacity;
  buf.conductor_allocated = kConductorCapacity;
  buf.channel_store = allocate<TrackChannels>(1, "kontbl");
  buf.channels = buf.channel_store.get();
}

// Sets the capacities for a song whose lists may hold up to `max_events`
// (taken within 10,000 to 1,000,000), the conductor list a tenth of that.
void set_capacities(Buffers& buf, int32_t max_events) {
  // A record filled by hand may hold any number: it is taken within the
  // range the long option accepts.
  if (max_events < kWorkCapacity) max_events = kWorkCapacity;
  if (max_events > kMaxEventsLimit) max_events = kMaxEventsLimit;
  buf.work_limit = max_events;
  buf.conductor_limit = max_events / 10;
  buf.work_capacity = std::min(buf.work_allocated, max_events);
  buf.conductor_capacity = std::min(buf.conductor_allocated, buf.conductor_limit);
  buf.lbuf1 = buf.work_store[0].get();
  buf.lbuf2 = buf.work_store[1].get();
  buf.sbuf1 = buf.conductor_store.get();
  buf.channels->capacity = max_events;
}

// Doubles a list's capacity, up to its limit; false when it is there already.
bool grow_work_lists(Buffers& buf) {
  const int32_t limit = buf.work_limit;
  if (buf.work_capacity >= limit) return false;
  const int n = grown_capacity(buf.work_capacity, limit);
  if (n > buf.work_allocated) {
    // Both lists are rebuilt from the channel's records; nothing in them is kept.
    buf.work_store[0].reset();
    buf.work_store[1].reset();
    buf.work_store[0] = allocate<Event>(static_cast<size_t>(n), "lbuf1");
    buf.work_store[1] = allocate<Event>(static_cast<size_t>(n), "lbuf2");
    buf.work_allocated = n;
  }
  buf.work_capacity = n;
  buf.lbuf1 = buf.work_store[0].get();
  buf.lbuf2 = buf.work_store[1].get();
  return true;
}

bool grow_conductor_list(Buffers& buf) {
  const int32_t limit = buf.conductor_limit;
  if (buf.conductor_capacity >= limit) return false;
  const int n = grown_capacity(buf.conductor_capacity, limit);
  if (n > buf.conductor_allocated) {
    buf.conductor_store.reset();
    buf.conductor_store = allocate<Event>(static_cast<size_t>(n), "sbuf1");
    buf.conductor_allocated = n;
  }
  buf.conductor_capacity = n;
  buf.sbuf1 = buf.conductor_store.get();
  return true;
}

std::string too_many_words(bool work_list, int capacity) {
  const std::string list = work_list ? "the track's work list" : "the channel's list";
  return "more than " + std::to_string(capacity) + " events in " + list +
         (work_list ? " (its events with bar lines, ties and waits added)" : "") +
         (capacity < kMaxEventsLimit ? "; " + option_flag(OptionId::kMaxEvents) + "=N lets each list hold up to N "
                                           "events (at most " + std::to_string(kMaxEventsLimit) + ")"
                                     : std::string("; no list can hold more"));
}

std::string too_many_conductor_words(int capacity) {
  return "more than " + std::to_string(capacity) +
         " tempo changes, time signatures and block markers in the first track" +
         (capacity < kMaxEventsLimit / 10 ? "; " + option_flag(OptionId::kMaxEvents) +
                                                "=N lets this list hold up to N/10 of them (N at most " +
                                                std::to_string(kMaxEventsLimit) + ")"
                                          : std::string());
}

}  // namespace peltrix
