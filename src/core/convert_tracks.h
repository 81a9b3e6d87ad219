// The track conversion loop: every channel of every track that holds a note
// becomes one output track, up to 16, each run through the list passes in one
// fixed order and written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/song_writer.h"
#include "base/options.h"
#include "events/event.h"
#include "midi/channel.h"
#include "midi/conductor.h"
#include "midi/midi_input.h"

namespace peltrix {

// The buffers of the run, allocated once and reused for every song. The
// lists start at the classic capacities; only --max-events lets them grow,
// and only when a song fills them.
struct Buffers {
  Event* lbuf1 = nullptr;  // `work_capacity` events
  Event* lbuf2 = nullptr;  // `work_capacity` events
  Event* sbuf1 = nullptr;  // `conductor_capacity` events: the conductor list
  TrackChannels* channels = nullptr;  // the current track, every channel with its per-key counters
  int work_capacity = kWorkCapacity;
  int conductor_capacity = kConductorCapacity;
  // How far they may grow in this song.
  int32_t work_limit = kWorkCapacity;
  int32_t conductor_limit = kConductorCapacity;
  // The blocks behind the lists and how many events they hold.
  std::unique_ptr<Event[]> work_store[2];
  std::unique_ptr<Event[]> conductor_store;
  int work_allocated = 0;
  int conductor_allocated = 0;
};

// Sets the capacities for a song whose lists may hold up to `max_events`
// (taken within 10,000 to 1,000,000), the conductor list a tenth of that.
void set_capacities(Buffers& buf, int32_t max_events);
// Doubles a list's capacity, up to its limit; false when it is there already.
bool grow_work_lists(Buffers& buf);
bool grow_conductor_list(Buffers& buf);

// The shared counters of the conversion.
struct Conversion {
  int32_t track_no = 1;
  uint8_t channel = 0;
  int32_t blk_count = 0;
  // Where the 16th output track was found, when the loop stopped there.
  int stop_track = 0;
  int stop_channel = 0;
  // The first track's time signatures in ticks, read when a diagnostic
  // needs a bar and beat.
  std::vector<Meter> meters;
  bool meters_read = false;
};

// `console` gets the progress line of each output track; `diagnostics` the
// warnings, each a whole "peltrix: " line. A failure leaves with the place in
// the song added to its RunError.
void convert_tracks(MidiInput& in, Buffers& buf, SongWriter& w, Conversion& conv, const Extensions& ext,
                    std::string& console, std::string& diagnostics);

// After a conversion that stopped at 16 output tracks: names each channel
// with notes that was left out. Reads the rest of the file in a way that
// cannot fail; whatever it meets there changes nothing but the warnings.
void warn_left_out(MidiInput& in, Buffers& buf, const Conversion& conv, std::string& diagnostics);

}  // namespace peltrix
