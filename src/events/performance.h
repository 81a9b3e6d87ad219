// What the driver leaves out of a channel's performance, and the long options
// that keep it: the sustain pedal (the driver has none: a note ends at its
// note-off), a bend range set through registered parameter 0 (the driver
// takes its range from controller 20 only) and expression (the driver has
// volume only). Each works on one channel's events as read: ticks, file
// order, notes with their lengths, closed by the EV_END at the track's end.
#pragma once

#include <cstdint>
#include <vector>

#include "peltrix/settings.h"
#include "events/event.h"

namespace peltrix {

// How often one thing the driver drops happens in a channel, and where first.
struct Dropped {
  int32_t count = 0;
  Event first{};  // the note held by the pedal, the controller 6 or the controller 11
  Event last{};   // the last met (notes of no length only: the others are met out of order)
};

struct PerformanceFindings {
  Dropped sustain;     // notes the pedal (controller 64 >= 64) holds past their note-off, longer as written
  Dropped bend_range;  // bend ranges set through registered parameter 0, counted only when the channel bends
  Dropped bend_cents;  // the cents of that range (data entry's fine byte, 38), likewise
  Dropped fine_tuning;    // registered parameter 1 set
  Dropped coarse_tuning;  // registered parameter 2 set
  Dropped data_steps;     // data increment and decrement (96, 97) on a registered parameter
  Dropped nonregistered;  // data entry or its steps on a non-registered parameter (99, 98)
  Dropped expression;  // changes of controller 11 (from 127 at the start)
  Dropped no_length;   // with --sustain: notes of no length the pedal was to hold but lets go at once, left out
};

// Looks at the channel's events and reshapes them as `ext` asks:
// --sustain moves a note-off that comes while the pedal is down to the
// pedal's release, the next note-on of the key or the track's end, whichever
// comes first; --expression writes every controller 7 and 11 as a controller
// 7 of volume x expression / 127 (rounded), in a channel whose expression
// ever leaves 127; --bend-range turns the data entry (controller 6) of
// registered parameter 0 into a controller 20 of the same value. The list
// keeps its order; with --sustain, a note of no length that the pedal does
// not hold after all is taken out (the channel pass keeps such notes only
// under the pedal). `found` counts what the driver would drop
// without the options, whether they are on or not. `scratch` is a free list
// with room for as many events as `list` holds.
// How the song's ticks become the driver's clocks and lengths: what decides
// whether a note held longer is written any longer.
struct Clocks {
  int32_t tbs;
  int32_t exg;
  int division;
};

// `marks`, when given and not empty, holds a byte beside each event of the
// list up to its EV_END, kept beside it when events are taken out.
void shape_performance(Event* list, Event* scratch, const Extensions& ext, const Clocks& clocks,
                       PerformanceFindings& found, std::vector<uint8_t>* marks = nullptr);

}  // namespace peltrix
