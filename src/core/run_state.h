// The state of a conversion run that the pipeline and its helpers share:
// the buffers of the lists, reused for every song, and the conversion's
// counters. The helpers (the places, the warnings, the report, the
// capacity retry) include this, not the pipeline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/capacity.h"
#include "events/event.h"
#include "events/passes.h"
#include "midi/channel.h"
#include "midi/conductor.h"

namespace peltrix {

// The buffers of the run, allocated once and reused for every song. The
// lists start at the classic capacities; only --max-events lets them grow,
// and only when a song fills them.
struct Buffers {
  Event* lbuf1 = nullptr;  // `work_capacity` events
  Event* lbuf2 = nullptr;  // `work_capacity` events
  Event* sbuf1 = nullptr;  // `conductor_capacity` events: the conductor list
  TrackChannels* channels = nullptr;  // the current track, every channel with its per-key counters
  PatternTables patterns;             // the pattern search's table of the bar lines of lbuf1
  int work_capacity = kWorkCapacity;
  int conductor_capacity = kConductorCapacity;
  // How far they may grow in this song.
  int32_t work_limit = kWorkCapacity;
  int32_t conductor_limit = kConductorCapacity;
  // The blocks behind the lists and how many events they hold.
  std::unique_ptr<Event[]> work_store[2];
  std::unique_ptr<Event[]> conductor_store;
  std::unique_ptr<TrackChannels[]> channel_store;
  int work_allocated = 0;
  int conductor_allocated = 0;
};

// Allocates the lists at their classic capacities, in the order and under the
// names the out-of-memory message has always used (lbuf1, lbuf2, sbuf1,
// kontbl). Does nothing when they are there already.
void reserve_buffers(Buffers& buf);

// The shared counters of the conversion.
struct Conversion {
  int32_t track_no = 1;
  uint8_t channel = 0;
  int32_t blk_count = 0;
  // Where the 16th output track was found, when the loop stopped there.
  int stop_track = 0;
  int stop_channel = 0;
  // The first track's time signatures in ticks, as the conductor pass read
  // them: the diagnostics count bars and beats with them.
  std::vector<Meter> meters;
  // Block markers read from texts that are no text or marker events.
  std::vector<TextMarker> text_markers;
  // The first track's tempo changes (ticks; microseconds a quarter note in
  // `value`): the report gives amounts in milliseconds at the tempo there.
  std::vector<Event> tempos;
};

}  // namespace peltrix
