// The notes of the MIDI file a song was converted from, as the converter's
// own pipeline reads them, scaled to clocks as the converter scales them
// (time x 24 x tbs / division), one list per output track in the order the
// converter makes output tracks: track by track, channel 0 to 15, only
// channels with notes, at most 16.
#pragma once

#include <string_view>
#include <vector>

#include "play/play.h"

namespace peltrix::render {

// Read leniently, as the most permissive conversion reads (a note never
// released ends at its track's end, the lists grow as far as they can).
// Fails with the converter's own Error when even that
// refuses the file. With `sustain`, a note the sustain pedal holds ends
// where the pedal lets it go, as peltrix --sustain converts it.
void read_original(std::string_view bytes, int32_t tbs, bool sustain, std::vector<std::vector<Note>>& tracks);

}  // namespace peltrix::render
