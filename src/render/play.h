// Plays a song's tracks as the driver steps through them: waits move the
// clock, notes sound for their length, ties until the EOT of their key,
// pattern calls play the called body up to PEND and return. Every track turns
// into timed MIDI events, one clock being one tick. Playing is bounded: a
// song that would play for ever, or outgrow the limits below, ends with a
// RenderError instead.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/song.h"

namespace peltrix::render {

struct PlayOptions {
  int loops = 0;  // how often each GOTO is taken before it is passed over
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

struct MidiEvent {
  uint64_t order;  // tick * 2, plus 1 for all but note-offs: at one tick the note-offs go first
  uint32_t seq;    // then in the order played
  uint8_t size;
  uint8_t data[3];
};

struct PatternCall {
  int64_t start;
  int64_t end;
  std::string_view label;
};

struct PlayedTrack {
  int32_t number;   // 1-based, in header order
  int32_t channel;  // 0..15
  std::vector<MidiEvent> events;
  std::vector<Note> notes;
  std::vector<PatternCall> calls;
  int64_t end = 0;  // the clock of its FINE, or of its last note-off if later
};

struct Marker {
  int64_t time;
  int32_t value;  // beats per minute, or a bar number
};

struct Performance {
  int32_t tbs = 1;
  std::vector<PlayedTrack> tracks;
  std::vector<Marker> tempos;  // in time order
  std::vector<Marker> bars;    // in time order, one per clock
  int64_t end = 0;
};

void play_song(const Song& song, const PlayOptions& opt, Performance& perf);

}  // namespace peltrix::render
