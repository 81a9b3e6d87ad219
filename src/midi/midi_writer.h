// The preview as a Standard MIDI File: format 1, one tick per clock (24 or 48
// ticks per quarter note), a first track with the tempo changes, then one
// track per played track on its channel. Where the sink can be written over
// (a regular file, memory), the bytes go out a block at a time and each
// chunk's length, and a track count not known when the header was written,
// are written over once known, so memory does not grow with the song.
// Where it cannot (a pipe, a device), each track is gathered in memory and
// handed over as a whole chunk, and when the track count is not known, every
// chunk is held until it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "midi/smf.h"
#include "midi/smf_read.h"
#include "peltrix/io.h"

namespace peltrix {

struct TempoChange {
  int64_t time;
  int32_t bpm;
};

// A MIDI file holds a tempo as 1 to 2^24 - 1 microseconds per quarter note:
// from 60,000,000 beats per minute down to about 3.58.
inline constexpr int64_t kFastestBpm = 60000000;
inline constexpr int64_t kSlowestUsec = 0xFFFFFF;
// The microseconds per quarter note of `bpm` beats per minute, the nearest a
// MIDI file can hold (the slowest it holds for a tempo of 0).
inline uint32_t tempo_usec(int64_t bpm) {
  if (bpm < 1) return static_cast<uint32_t>(kSlowestUsec);
  const int64_t usec = kFastestBpm / bpm;
  return static_cast<uint32_t>(usec < 1 ? 1 : usec > kSlowestUsec ? kSlowestUsec : usec);
}

// The numbers of a MIDI file: big-endian in four or two bytes, and a
// variable-length quantity written to `out` (at most 5 bytes), whose length
// is returned.
std::string be32(uint32_t v);
std::string be16(uint32_t v);
int vlq(char* out, uint32_t v);

// A meta event's bytes, without its time: 0xFF, the type, the length and the data.
std::string meta_event(int type, std::string_view data);

// The name of a track's chunk, as the preview and the editable export write
// it: "Track 3". A re-saved export's chunks are told apart by it.
std::string track_chunk_name(int number);
// The track number a chunk name gives; 0 for a name that is no such name.
int track_chunk_number(std::string_view name);

// `file` as a MIDI file of format 1: its division, and each chunk's events
// in their order up to its end.
std::string write_smf(const SmfFile& file);

// Overwrites bytes the sink already took, at `at` from the start of what it
// took; false when that failed.
using Patch = std::function<bool(uint64_t at, std::string_view bytes)>;

class MidiWriter {
 public:
  // `sink` null: the bytes are dropped (a pass that only gathers). `patch`
  // null: the sink cannot be written over.
  explicit MidiWriter(TextSink* sink, const Patch* patch = nullptr)
      : sink_(sink), patch_(patch), block_(new char[kBlock]) {}
  // The header of a file of `tracks` tracks; -1 when the count is given
  // later by `track_count`, which holds every chunk until then.
  void header(int tracks, int division);
  void track_count(int tracks);
  void tempo_track(const std::vector<TempoChange>& tempos);
  // A track that opens with its name, or with no name at all.
  void begin_track(const std::string& name);
  void begin_track();
  // d2 < 0: a message with one data byte. Events are gathered in a block,
  // handed on a block at a time.
  void event(int64_t tick, int status, int d1, int d2) {
    if (held_ > kBlock - 8) drain();
    char* b = block_.get() + held_;
    int n = 0;
    uint32_t delta = static_cast<uint32_t>(tick - now_);
    now_ = tick;
    if (delta < 0x80) {
      b[n++] = static_cast<char>(delta);
    } else {
      n = vlq(b, delta);
    }
    b[n++] = static_cast<char>(status);
    b[n++] = static_cast<char>(d1);
    if (d2 >= 0) b[n++] = static_cast<char>(d2);
    held_ += static_cast<size_t>(n);
  }
  // Any event as its bytes (a meta event, or a message as it stands), at `tick`.
  void event(int64_t tick, std::string_view bytes);
  void end_track(int64_t end);
  // False once the sink refused bytes.
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kBlock = 1 << 15;
  void put(std::string_view bytes);
  // Moves the block's events on: to the sink when streaming, else to the chunk.
  void drain();
  // Moves bytes on as drain() moves the block's.
  void hand_on(std::string_view bytes);
  TextSink* sink_;
  const Patch* patch_;
  std::string header_;
  std::string waiting_;  // chunks waiting for the track count
  bool counted_ = true;
  std::unique_ptr<char[]> block_;  // events not yet handed on
  size_t held_ = 0;
  std::string chunk_;  // the track being played (not streaming)
  uint64_t written_ = 0;     // bytes handed to the sink (streaming)
  uint64_t length_at_ = 0;   // where the chunk's length stands (streaming)
  uint64_t track_start_ = 0; // where the chunk's events begin (streaming)
  int64_t now_ = 0;
  bool ok_ = true;
};

}  // namespace peltrix
