// The channel pass: one channel's notes (each with its measured length),
// program changes, control changes and pitch bends from the current track.
//
// A track is read once (`decode_track`) and every channel's events are kept
// as that single pass meets them. A note's length is what a scan ahead to the
// message that closes it would measure: the per-key counters of `kontbl` pair
// note-ons with note-offs. At most one such scan per key and channel is ever
// unfinished (the next note-on of the key closes it), so each note waits in
// its slot until the closing message is read, and a note held across a long,
// dense stretch costs no more than a short one. A channel keeps only the
// events that can still matter to its list, which holds at most the run's
// list capacity: `kWorkCapacity` unless --max-events raised it, in which case
// a channel's slots grow (outside the record) as the track fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "events/event.h"
#include "midi/conductor.h"
#include "midi/midi_input.h"

namespace peltrix {

// A channel keeps up to 128 slots beyond the list's capacity: a waiting note
// that turns out to have no length is dropped from its slot, and at most one
// note per key is waiting when the slots run out.
inline constexpr int kChannelSlots = kWorkCapacity + 128;

// One channel of the track as the single pass has read it. The fields set up
// for every track come first and together, so that a record's first use
// touches as few pages as it can; the rest is touched as far as it is used.
struct ChannelScan {
  int32_t count;         // slots used in `events`, in file order
  int32_t slots;         // slots usable in this track: at most `slot_limit`
  int32_t slot_limit;    // the list's capacity plus 128
  int32_t dropped;       // notes of no length left out, the first and last of them in `first_dropped`, `last_dropped`
  int32_t dropped_held;  // of them, notes the sustain pedal held as they began
  int32_t doubled;       // note-ons of a key at the tick of another of that key: played once (`first_doubled`...)
  int32_t cut;           // notes ended by the next note-on of their key, before a note-off (`first_cut`...): `cuts`
  int32_t pressure;      // key and channel pressure messages, not stored; the first in `first_pressure`
  Event first_pressure;
  bool keep_held;        // notes of no length under the pedal are kept, for --sustain to hold
  bool pedal_down;       // the sustain pedal as the last controller 64 left it
  bool pedal_down_before;  // as it was before `pedal_time`
  int32_t pedal_time;    // the time of the last controller 64, -1 before any
  int32_t closed;        // notes ended at the end of the track (--close-notes), in `closed_notes`
  // Each note cut, as it started, in file order. A note-off of the key on
  // the very tick of the note-on that cut it ends the note there all the
  // same: the cuts of `cut_time` from `cut_from` on are taken back by one.
  std::vector<Event>* cuts;
  int32_t cut_time;
  size_t cut_from;
  bool stopped;          // no later event can reach the list: its pass ends before
  bool bad_note;         // stopped at a note-on whose key or velocity byte is 128 or more
  Event* events;         // `base`, or a larger block once the channel outgrows it
  int32_t* allocated;    // slots in `events`, kept by the track for the record
  std::unique_ptr<Event[]>* grown;  // the larger block, kept by the track for the record
  int32_t open[128];     // per key: the slot of the note whose closing message is still to come, or -1
  int32_t kontbl[128];   // per key: the count of that note's scan, or what the last scan left
  Event first_dropped, last_dropped;
  Event first_doubled, last_doubled;
  Event first_cut, last_cut;
  Event base[kChannelSlots];
  Event closed_notes[128];
};

// Every channel of the current track, read in one pass. Allocated once for
// the run and left uninitialised: a channel takes the next unused record when
// the track first names it, so a track of one channel touches one record
// whichever channel it is, and memory grows with the channels a track uses.
struct TrackChannels {
  ChannelScan* channel[16];       // the record of each channel the track uses, else null
  int used;                       // records taken by the current track
  int32_t end_time;               // time of the end-of-track event
  std::optional<Error> fault;  // how reading stopped when it did not reach the end of track
  int32_t capacity = kWorkCapacity;  // the channel list's capacity in this run
  bool close_notes = false;          // a note still sounding at the end of track ends there
  bool keep_held = false;            // notes of no length under the pedal are kept (--sustain)
  // Per record: the block it grew into and its size (0: none, it uses its
  // `base`). Kept here, beside the other fields set up front, so that a
  // record's own pages are touched only once a track uses it.
  std::unique_ptr<Event[]> grown[16];
  int32_t grown_size[16] = {};
  std::vector<Event> cut_log[16];  // per record: its `cuts`
  // What the track holds that no channel keeps: its tempo changes (the
  // microseconds a quarter note in `value`), its system-exclusive messages
  // (their SysexKind in `param`) and its time signatures.
  std::vector<Event> tempos;
  std::vector<Event> sysex;
  std::vector<Meter> meters;  // its time signatures
  std::string name;           // its first track name (meta event 3), as its bytes stand
  ChannelScan records[16];
};

struct ChannelResult {
  uint8_t key_min = 255;
  uint8_t key_max = 0;
};

// Reads the current track (from `track_start`) up to its end-of-track event.
// An error met on the way is kept and raised where a pass over the file for
// one channel would have met it.
void decode_track(MidiInput& in, TrackChannels& track);
// Fills `list` with the events of `channel`, closed by EV_END, exactly as a
// pass of its own over the track would, errors included.
// Whether the channel's record holds a note, closed or not.
bool has_notes(const ChannelScan* c);

void read_channel(const TrackChannels& track, uint8_t channel, const char* fn1, Event* list, int capacity,
                  ChannelResult& keys);

}  // namespace peltrix
