// Plays one track of a converted song the way the driver steps through it and
// totals its waits, so a test can check that the written byte stream lasts as
// long as the MIDI track, pattern calls included.
#pragma once

#include <cstdint>
#include <string>

namespace peltrix::test {

// Clocks that the track labelled `track_label` (for example "song_1") waits
// from its label to its "FINE": every "W%02u" line adds its clocks, and a
// "PATT" with its ".word" operand adds the waits of the called body, from the
// body's label to its "PEND". Lines may end in CR LF or LF. Returns -1 when
// the track label, its FINE, a called label or its PEND is missing.
int64_t track_clocks(const std::string& text, const std::string& track_label);

}  // namespace peltrix::test
