// The conductor pass: tempo changes, time signatures (as bar lengths in
// clocks) and block markers of the first track chunk, in file order.
#pragma once

#include <cstdint>
#include <vector>

#include "events/event.h"
#include "midi/midi_input.h"

namespace peltrix {

int read_conductor_event(MidiInput& in, Event& ev, int32_t tbs, int32_t& blk_count);
void read_conductor(MidiInput& in, Event* list, int capacity, int32_t tbs, int32_t& blk_count);
void make_marker(MidiInput& in, Event& ev, uint8_t kind, int32_t& blk_count);
// Bar length in clocks of an nn/2^dd time signature; ends the run when it is
// not a whole number of clocks from 1 to 65535.
int32_t bar_length(int nn, int dd, int32_t tbs);

// A time signature of the first track, as diagnostics count bars and beats.
struct Meter {
  int32_t time;  // ticks
  int nn;        // beats per bar
  int dd;        // a beat is a 1/2^dd note
};
// The time signatures of the first track chunk, in file order. Reads with
// errors swallowed and leaves the reader's position and state as they were.
void read_meters(MidiInput& in, std::vector<Meter>& meters);

}  // namespace peltrix
