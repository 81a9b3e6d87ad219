// The channel pass: one channel's notes (each with its measured length),
// program changes, control changes and pitch bends from the current track.
//
// A track is decoded once into its channel messages (`decode_track`); each
// channel's pass then walks that record instead of the file. A note's length
// is what a scan ahead to the note-off that closes it would measure: the
// per-key counters of `kontbl` pair note-ons with note-offs. At most one such
// scan per key is ever unfinished (a note-on of the key closes it), so one
// sweep over the channel's messages finds where every scan ends, and a note
// held across a long, dense stretch costs no more than a short one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "cli/messages.h"
#include "events/event.h"
#include "midi/midi_input.h"

namespace peltrix {

// One channel message of the track. Key and channel pressure are left out:
// no pass looks at them.
struct TrackMessage {
  int32_t time;  // absolute ticks
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t pad;
};

// The decoded track, in buffers sized once for the whole file: every message
// takes at least two bytes of it. The buffers are left uninitialised, so only
// what a track fills is ever touched.
struct DecodedTrack {
  std::unique_ptr<TrackMessage[]> msgs;
  std::unique_ptr<int32_t[]> closed_by;  // per note-on of the channel: the message closing it, or -1
  std::unique_ptr<int32_t[]> by_channel;  // message indices grouped by channel, in track order
  int64_t capacity = 0;
  int64_t count = 0;
  int64_t first[17] = {};  // channel n's indices are by_channel[first[n] .. first[n+1])
  int32_t end_time = 0;           // time of the end-of-track event
  std::optional<RunError> fault;  // how reading stopped when it did not reach the end of track
};

struct ChannelResult {
  uint8_t key_min = 255;
  uint8_t key_max = 0;
};

void allocate_decoded(DecodedTrack& track, int64_t file_size);
// Reads the current track (from `track_start`) up to its end-of-track event.
// An error met on the way is kept and raised where a pass over the file would
// have met it.
void decode_track(MidiInput& in, DecodedTrack& track);
// Fills `list` with the events of `channel`, closed by EV_END.
void read_channel(DecodedTrack& track, uint8_t channel, const char* fn1, Event* list, int capacity,
                  int32_t* kontbl, ChannelResult& keys);

}  // namespace peltrix
