// A Standard MIDI File read as a whole into its chunks and events, for what
// compares one MIDI file with another (a re-saved export against the export
// it came from). The converter itself reads its input by positions
// (midi_input.h), as it always has; this reader is strict instead: a file it
// cannot read in full is refused with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace peltrix {

// One event at its tick from the start of its chunk: a channel message with
// its status byte (running status resolved), a meta event (0xFF, type,
// length, data) or a system-exclusive event (0xF0 or 0xF7, length, data).
struct SmfEvent {
  int64_t tick;
  std::string bytes;
};

struct SmfChunk {
  std::vector<SmfEvent> events;  // without the end of track
  int64_t end = 0;               // the end of track's tick
};

struct SmfFile {
  int format = 1;
  int division = 96;  // ticks per quarter note
  std::vector<SmfChunk> chunks;  // the "MTrk" chunks, in file order
};

// False, with the reason in `why`, when `bytes` is no Standard MIDI File
// this reader takes whole: no header, a timecode division, a chunk cut
// short, an event that runs past its chunk, a chunk without its end.
bool read_smf(std::string_view bytes, SmfFile& file, std::string& why);

// The channel (0 to 15) of a channel message; -1 for any other event.
int event_channel(const SmfEvent& e);
// The meta event's type; -1 for any other event.
int meta_type(const SmfEvent& e);
// A meta event's data.
std::string_view meta_data(const SmfEvent& e);

}  // namespace peltrix
