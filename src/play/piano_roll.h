// The preview as a piano roll in one standalone SVG file: time across, bars
// numbered as the song's bar comments number them, one lane per track with
// its number and MIDI channel, each note one <rect class="note"> coloured per
// track with its velocity as opacity, pattern calls shaded and labelled,
// tempo changes marked. With the original's notes, they are drawn first as
// outlines (class "orig"), so what quantisation moved or shortened shows.
#pragma once

#include <string>
#include <vector>

#include "play/play.h"

namespace peltrix::render {

std::string piano_roll_svg(const Performance& perf, const std::vector<std::vector<Note>>* original);

}  // namespace peltrix::render
