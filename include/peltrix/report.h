// What a conversion changed, as data: what the song as a whole plays
// otherwise (its tempo, channels no track holds); per output track
// the notes whose length or velocity the driver's values changed, those left
// out or merged, the starts moved to the driver's clock, the controllers the
// driver has no command for, and the bytes each track assembles to, with
// and without compression. `Converter::convert` fills it when asked; the
// command line's --report writes it in words, the page marks it on its roll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peltrix {

enum class ChangeKind {
  kShortened,   // the length table took clocks off the note
  kLengthened,  // a note shorter than a clock was given one
  kVelocity,    // the velocity went to the driver's step
  kLeftOut,     // a note of no length, not written
  kMerged,      // a note of the same key at the same clock came later: only the later one is written
  kCut,         // ended by the next note-on of its key before its own note-off
  kDoubled,     // a second note-on of its key at the same tick: the two are played as one
  kEndEarlier,  // its start and length each rounded down to the clock: it ends earlier
};

// One note the conversion changed, under the change that matters most to a
// listener: left out (kLeftOut, kMerged, kDoubled), cut, shortened or
// lengthened, ended earlier, its start moved (counted in the track's
// `starts_moved`), its velocity. Amounts are in the song's ticks, and in
// the driver's clocks where the driver counts them.
struct NoteChange {
  ChangeKind kind;
  int32_t tick;     // where the note starts, as read
  int32_t bar;      // its bar and beat, counted from 1 with the first track's time signatures
  int32_t beat;
  int key;
  int32_t before;   // the length in ticks (kShortened, kLengthened), the velocity (kVelocity)
  int32_t after;    // likewise, as written (a length in ticks, rounded down)
  int32_t clocks;   // the length's change in clocks (kShortened, kLengthened)
  int32_t count;    // the notes it stands for (kLeftOut, kCut, kDoubled): the first of them named
  int32_t last_bar = 0;   // where the last of them starts, when `count` is more than 1
  int32_t last_beat = 0;
  int32_t earlier = 0;    // kEndEarlier: by how much, in 1/division of a clock
  bool gap = false;       // kEndEarlier, kShortened: it ended where the next note starts, and now a gap comes between
  int32_t written = 0;    // kShortened, kLengthened: the length as written, in clocks
  int32_t usec = 500000;  // the tempo where it is, in microseconds a quarter note
};

// A controller the driver has no command for, written as its wait alone; or
// (`number` -1) key and channel pressure, which the driver has none for
// either; or (`number` -2) the fine byte of pitch bends, which the driver's
// bend has no room for.
struct ControllerLeftOut {
  int number;
  int32_t count;
  int32_t first_tick;
  int32_t bar;
  int32_t beat;
};

struct TrackReport {
  int track;     // the output track, from 1
  int chunk;     // the track chunk it comes from, from 1
  int channel;   // 1 to 16
  std::string name;  // the chunk's track name, printable ASCII kept; empty when it has none
  std::vector<NoteChange> changes;  // in the order of the notes as read
  int32_t notes = 0;                // the notes of the song the track holds
  int32_t played = 0;               // of them, the notes it plays (changed or not)
  int32_t starts_moved = 0;         // notes whose start moved to the clock before it, and nothing more
  int32_t most_moved = 0;           // by at most this many ticks
  int32_t held_to_pedal = 0;        // --sustain: notes lengthened to the pedal's release
  int32_t held_tick = 0;            // the first of them
  int32_t held_bar = 0;
  int32_t held_beat = 0;
  std::vector<ControllerLeftOut> controllers;
  int64_t bytes = 0;                // the track's bytes as assembled, pattern definitions included
  int64_t bytes_uncompressed = 0;   // the same track converted with -N
};

// What the song as a whole loses or plays otherwise: its tempo (where the
// driver plays it half a beat per minute or more away), and the channels no
// output track holds.
enum class SongChangeKind {
  kTempoBeyond,   // a tempo TEMPO's byte cannot hold: the driver plays another, or stands still (played 0)
  kTempoRounded,  // a tempo of half a beat per minute or more above a whole, written as the whole beats below it
  kTempoStep,     // an odd tempo at 24 clocks a quarter note: the driver's tempo moves in steps of 2
  kTrackLeftOut,  // a channel with notes past the sixteenth output track
  kNoLengthOnly,  // a channel whose every note has no length: no output track
  kSettingsLost,  // settings in a chunk without notes on the channel, which no output track has
  kTempoElsewhere,  // tempo changes in a chunk other than the first: the tempo is read from the first only
  kSysex,           // system-exclusive messages of one kind (`sysex`): the driver has none
  kMeterElsewhere,  // time signatures outside the first chunk (the first in `what`, "3/4"): bars follow the first's
};

// The kinds of system-exclusive message told apart.
enum class SysexKind {
  kOther,
  kMasterVolume,  // universal real-time: master volume
  kGmReset,       // universal non-real-time: General MIDI on (or off)
  kGsReset,
  kXgReset,
};

struct SongChange {
  SongChangeKind kind = SongChangeKind::kTempoStep;
  int chunk = 0;    // the track chunk, from 1 (the tempo's: 1)
  int channel = 0;  // 1 to 16; 0 for the tempo
  int32_t count = 1;  // tempo changes of the kind; notes of no length; settings
  int32_t tick = 0;   // the first of them, where it is
  int32_t bar = 0;
  int32_t beat = 0;
  int32_t last_bar = 0;  // the last of them
  int32_t last_beat = 0;
  int64_t usec = 0;      // the first tempo, in microseconds a quarter note as the file has it
  int32_t written = 0;   // its beats per minute as written
  int32_t played = 0;    // and as the driver plays them (kTempoElsewhere: the first chunk's tempo there)
  std::string what;      // kSettingsLost: the settings, in words; the tracks that play without them
  SysexKind sysex = SysexKind::kOther;  // kSysex: the kind
};

struct Report {
  int division = 0;  // the song's ticks per quarter note
  int clocks_per_quarter = 24;
  std::vector<SongChange> song;  // in the order met: the tempo first
  std::vector<TrackReport> tracks;
  bool ends_kept = false;  // converted with note ends kept where they fall (--keep-ends)
  int64_t notes = 0;   // the song's notes, in every channel
  int64_t played = 0;  // of them, the notes the output plays; the others are left out
  int64_t bytes = 0;               // the song as assembled: the tracks and the song header
  int64_t bytes_uncompressed = 0;  // the same with -N
};

}  // namespace peltrix
