// The track conversion loop: every channel of every track that holds a note
// becomes one output track, up to 16, each run through the list passes in one
// fixed order and written.
#pragma once

#include <cstdint>
#include <string>

#include "asm/song_writer.h"
#include "events/event.h"
#include "midi/channel.h"
#include "midi/midi_input.h"

namespace peltrix {

// The buffers of the run, allocated once and reused for every song.
struct Buffers {
  Event* lbuf1 = nullptr;  // 10,000 events
  Event* lbuf2 = nullptr;  // 10,000 events
  Event* sbuf1 = nullptr;  // 1,000 events: the conductor list
  TrackChannels* channels = nullptr;  // the current track, every channel with its per-key counters
};

// The shared counters of the conversion.
struct Conversion {
  int32_t track_no = 1;
  uint8_t channel = 0;
  int32_t blk_count = 0;
};

// `console` gets the progress line of each output track.
void convert_tracks(MidiInput& in, Buffers& buf, SongWriter& w, Conversion& conv, std::string& console);

}  // namespace peltrix
