// A song text, as the one reader of the text read it (read_song_as_written),
// turned back into the MIDI events the converter turns into it:
// the editable export's model. Each command becomes the controller or event
// the converter reads for it, with its operand as written; what the text
// never shows (the memory-access and extended-command state, a wait split
// by a controller that only waits) is put back where the text needs it;
// patterns are written out in full. Times are clocks here; the MIDI file
// counts two ticks per clock (edit/midi.cpp), so that a note the converter
// lengthened to one clock past its track's end can end within it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "midi/smf.h"
#include "midi/smf_read.h"
#include "peltrix/settings.h"
#include "text/song.h"

namespace peltrix::render::edit {

// Ticks of the export per clock of the song.
inline constexpr int64_t kTicksPerClock = 2;

// A block label of a track, read back to the marker that wrote it.
struct BlockMark {
  int64_t clock;
  int32_t number;      // as the label writes it, from 1
  int32_t jumps_to;    // the block a GOTO just before it names; -1 without one
  int32_t line;
};

// An event of a track as the export writes it: a channel message, at a
// tick. Kept small, as a long song has hundreds of thousands of them.
struct EditEvent {
  int64_t tick;
  uint8_t rank;  // to be written at one tick: lower first (note-offs 0, the rest 1)
  uint8_t size;  // 2 or 3
  char data[3];
  std::string_view bytes() const { return {data, size}; }
};

struct EditTrack {
  int32_t number = 0;   // 1-based, as the text numbers it
  int32_t channel = 0;  // 0..15
  int32_t line = 0;     // of its label
  std::vector<EditEvent> events;
  int64_t end = 0;         // clock of its FINE
  int64_t end_tick = 0;    // where its chunk ends
  std::vector<int64_t> bars;  // the clock of each bar comment
  std::vector<BlockMark> blocks;
};

struct TempoMark {
  int64_t clock;
  int64_t bpm;
  int32_t line;
};

// The settings the symbol block and the song header record, with the
// command-line words that give them.
struct SongSettings {
  std::string label;
  Options options;
  int32_t blocks = 0;  // NumBlks
  std::vector<std::string> words;  // after the MIDI file and the output name
  std::vector<Warning> unsettable;  // settings no command line gives
};

// Controllers the export adds, by track and bar, to keep bars apart that the
// converter would otherwise take for one another (or to make a bar worth a
// pattern call): how many each bar gets.
using Extras = std::map<std::pair<int32_t, int32_t>, int32_t>;

struct Model {
  int32_t tbs = 1;
  int32_t blocks = 0;  // the song header's block count (with -B)
  std::vector<EditTrack> tracks;
  std::vector<TempoMark> tempos;
  std::vector<Warning> left_out;  // lines with no MIDI form, in text order
};

// The settings of the symbol block and the song header of `song`, read as
// written (read_song_as_written).
SongSettings read_settings(const Song& song);

// Handed each track as soon as its events are read; it may take them.
using TrackDone = std::function<void(EditTrack&)>;

// The events of the tracks of `song`, read as written; each track is
// handed to `done` where one is given.
Model read_model(const Song& song, const SongSettings& settings, const Extras& extras,
                 const TrackDone* done = nullptr);

// The conductor chunk's events: time signatures where the bar grid changes,
// the block markers, the tempos (edit/midi.cpp). What has no MIDI form goes
// to `notes`.
std::vector<MidiEvent> conductor_events(const Model& m, std::vector<Warning>& notes);
// The file's ticks per quarter note.
int32_t export_division(const Model& m);
// The whole MIDI file, written as the tracks are read: each track's chunk
// goes into `tracks` as soon as the track is read (write_track_chunk), and
// the file is put together once the model is complete (write_midi_around).
void write_track_chunk(const EditTrack& t, std::string& tracks);
std::string write_midi_around(const Model& m, std::string_view tracks, std::vector<Warning>& notes);
// The same file in memory, as a reader of whole files reads it back, for
// what compares a re-save with it; the tracks' events are moved into it.
SmfFile export_file(Model&& m, std::vector<Warning>& notes);

}  // namespace peltrix::render::edit
