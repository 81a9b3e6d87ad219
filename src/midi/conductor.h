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

// A block marker read from a copyright (2), track name (3) or instrument
// name (4) that happens to begin with '[', ']' or ':'.
struct TextMarker {
  int32_t time;   // ticks
  int type;       // the meta event's type
  uint8_t kind;   // the marker's event kind
  int32_t block;  // its block number, from 1
};

// The conductor list of the first track chunk, closed by its EV_END; its
// time signatures also go to `meters` as they were written, and the markers
// read from a copyright, track name or instrument name to `others`, when given.
void read_conductor(MidiInput& in, Event* list, int capacity, int32_t tbs, int32_t& blk_count,
                    std::vector<Meter>& meters, std::vector<TextMarker>* others = nullptr);
// Bar length in clocks of an nn/2^dd time signature; ends the run when it is
// not a whole number of clocks from 1 to 65535.
int32_t bar_length(int nn, int dd, int32_t tbs);
// The other way: a time signature whose bar is `clocks` long, numerator and
// the denominator's power of two, the beat as long as it can be (a quarter
// note before an eighth); false when none is.
bool time_signature(int64_t clocks, int32_t tbs, int& nn, int& dd);
// The beat, in clocks, of the time signature a bar of `clocks` has; a
// quarter note where none fits.
int64_t beat_of_bar(int64_t clocks, int32_t tbs);

}  // namespace peltrix
