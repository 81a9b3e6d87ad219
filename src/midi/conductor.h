// The conductor pass: tempo changes, time signatures (as bar lengths in
// clocks) and block markers of the first track chunk, in file order.
#pragma once

#include <cstdint>
#include <vector>

#include "events/event.h"
#include "midi/midi_input.h"

namespace peltrix {

// A time signature of the first track, as diagnostics count bars and beats.
struct Meter {
  int32_t time;  // ticks
  int nn;        // beats per bar
  int dd;        // a beat is a 1/2^dd note
};

// The conductor list of the first track chunk, closed by its EV_END; its
// time signatures also go to `meters` as they were written.
void read_conductor(MidiInput& in, Event* list, int capacity, int32_t tbs, int32_t& blk_count,
                    std::vector<Meter>& meters);
// Bar length in clocks of an nn/2^dd time signature; ends the run when it is
// not a whole number of clocks from 1 to 65535.
int32_t bar_length(int nn, int dd, int32_t tbs);

}  // namespace peltrix
