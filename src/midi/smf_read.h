// A Standard MIDI File read as a whole into its chunks and events, for what
// compares one MIDI file with another (a re-saved export against the export
// it came from). The converter itself reads its input by positions
// (midi_input.h), as it always has; this reader takes the strict rules
// (smf.h) instead: a file it cannot read in full is refused with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "midi/smf.h"

namespace peltrix {

struct SmfChunk {
  std::vector<MidiEvent> events;  // from the start of the chunk, without the end of track
  int64_t end = 0;                // the end of track's tick
};

struct SmfFile {
  int format = 1;
  int division = 96;  // ticks per quarter note
  std::vector<SmfChunk> chunks;  // the "MTrk" chunks, in file order
};

// The file `bytes` holds. Error, with what stopped the reading, when it is
// no Standard MIDI File this reader takes whole: no header, a timecode
// division, a chunk cut short, an event that runs past its chunk, a chunk
// without its end.
SmfFile read_smf(std::string_view bytes);

// Whether `file` written as a MIDI file (write_smf) reads back whole as
// `file` itself: each chunk in tick order, every gap one delta holds, every
// event a channel message whole or a meta event other than the end of
// track. A file built in memory that passes needs no writing and reading to
// be compared as a file.
bool reads_back_as_is(const SmfFile& file);

// A file's own time, as a player of it keeps it: the division and every
// chunk's tempo changes (tick, microseconds a quarter note), in tick order.
struct TempoMap {
  int division = 0;
  std::vector<std::pair<int64_t, uint32_t>> tempos;
};
// Reads the header where the converter finds it (byte 0 or 128) and each
// chunk as far as the strict rules read it: a damaged chunk keeps the tempo
// changes before the damage, and a chunk the file cuts short is read to the
// file's end. False when there is no header with ticks per quarter note.
bool read_tempo_map(std::string_view bytes, TempoMap& map);

}  // namespace peltrix
