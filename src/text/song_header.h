// Finding the tracks through the song header.
#pragma once

#include "text/song.h"

namespace peltrix::render {

// Fills Song::tracks from the header that .global names: its track count
// and one .word per track, each naming a track's label.
void find_tracks(Song& song);

}  // namespace peltrix::render
