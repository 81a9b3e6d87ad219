// Plays a song's tracks as the driver steps through them: waits move the
// clock, notes sound for their length, ties until the EOT of their key,
// pattern calls play the called body up to PEND and return. Every track turns
// into timed MIDI events, one clock being one tick. Playing is bounded: a
// song that would play for ever, or outgrow the limits below, ends with a
// Error instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_writer.h"
#include "text/song.h"

namespace peltrix::render {

struct PlayOptions {
  int loops = 0;            // how often each GOTO is taken before it is passed over
  bool picture = false;  // gather what the picture shows: notes, pattern calls, bars
};

inline constexpr int kMaxLoops = 1000;
inline constexpr int64_t kMaxSteps = 200'000'000;    // commands played, all tracks together
inline constexpr int64_t kMaxEvents = 8'000'000;     // MIDI events written, all tracks together
inline constexpr int64_t kMaxClocks = 0x0FFFFFFF;    // length of a track

struct Note {
  int64_t start;
  int64_t length;
  uint8_t key;  // as sounded, after the key shift
  uint8_t vel;
};

// What a synthesiser of the preview needs besides the notes, gathered with
// the picture: the changes of the channel's sound, in the order played.
enum class Change : uint8_t { kProgram, kVolume, kPan, kBend, kBendRange };

struct Control {
  int64_t time;
  int64_t before;  // how many of the track's notes were played before it
  Change what;
  int32_t value;   // as the MIDI message carries it (bend: the MSB, 64 = centre)
};

struct PatternCall {
  int64_t start;
  int64_t end;
  std::string_view label;
};

struct PlayedTrack {
  int32_t number;   // 1-based, in header order
  int32_t channel;  // 0..15
  int64_t note_count = 0;
  std::vector<Note> notes;    // these two with PlayOptions::picture
  std::vector<PatternCall> calls;
  std::vector<Control> controls;  // with PlayOptions::picture
  int64_t end = 0;  // the clock of its FINE, or of its last note-off if later
};

struct Marker {
  int64_t time;
  int32_t value;  // the bar number of a bar comment
};

struct Performance {
  int32_t tbs = 1;
  std::vector<PlayedTrack> tracks;
  std::vector<TempoChange> tempos;  // in time order
  std::vector<Marker> bars;    // in time order, one per clock
  int64_t end = 0;
  std::vector<Warning> warnings;  // the song's, once it was played
};

// The bar lines as a sequencer shows them, `value` its bar number from 1:
// bar lines on one time (two time signatures on one tick) are one.
std::vector<Marker> shown_bars(const Performance& perf);

// Plays every track; with `midi`, writes the MIDI file there as it plays
// (`patch`, when given, writes over what `midi` took: see MidiWriter).
void play_song(const Song& song, const PlayOptions& opt, Performance& perf, TextSink* midi,
               const Patch* patch = nullptr);

// Plays a song while it is read: each track as soon as its FINE is read,
// after which its commands are let go, so that memory holds one track at a
// time. `read` feeds the reader the whole text, and returns false when the
// text cannot be had. The MIDI file is the one play_song writes, for songs
// laid out as the converter writes them: the header lists the tracks in the
// order of the text, each track starts at its label and jumps and calls
// only within itself, only the first track changes the tempo, and no symbol
// is defined after the first track ends. For any other song, and for any
// error, it returns false: the song must then be read whole and played with
// play_song, which also finds the error, and what was written thrown away.
// With `patch`, the header's track count is written over at the end;
// without it, nothing reaches `midi` before the whole song was played.
bool play_as_read(const std::function<bool(SongReader&, Song&)>& read, const PlayOptions& opt, Performance& perf,
                  TextSink& midi, const Patch* patch = nullptr);

}  // namespace peltrix::render
