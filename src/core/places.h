// Where something is in the song, in the words the diagnostics and warnings
// use: a note by its name and key, a time by its tick and its bar and beat,
// counted with the time signatures the conductor pass read, a channel by
// its track chunk.
#pragma once

#include <cstdint>
#include <string>

#include "core/run_state.h"
#include "events/event.h"
#include "midi/midi_input.h"

namespace peltrix {

// "C3 (key 60)": the name the piano roll and the assembler text use, with
// the key number.
std::string note_name(int key);
// The bar and beat of a tick, both from 1, counted with the first track's
// time signatures (4/4 until the first).
struct BarBeat {
  int64_t bar;
  int64_t beat;
};
BarBeat bar_beat(const MidiInput& in, const Conversion& conv, int32_t tick);
// "tick 480 (bar 2 beat 1)".
std::string song_time(const MidiInput& in, const Conversion& conv, int32_t tick);
// "track chunk 2, channel 1": chunks count from 1, channels 1 to 16.
std::string song_place(int track, int channel);

// The tick of an event of an output track's list in clocks, so that a
// warning about it names the tick the user wrote.
int32_t tick_of(const MidiInput& in, const Buffers& buf, const Conversion& conv, int32_t tbs, const Event& e);

}  // namespace peltrix
