// The preview as a Standard MIDI File: format 1, one tick per clock (24 or 48
// ticks per quarter note), a first track with the tempo changes, then one
// track per played track on its channel.
#pragma once

#include <string>

#include "render/play.h"

namespace peltrix::render {

std::string midi_file(const Performance& perf);

}  // namespace peltrix::render
