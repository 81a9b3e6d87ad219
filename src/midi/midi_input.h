// The MIDI input: a seekable byte stream over a source, read in blocks (or
// straight from bytes already in memory), and the reader state shared by the event
// passes. Multi-byte numbers are big-endian. Inside a track, a byte past the
// end of the file ends the run as an invalid file: past the end every byte
// would read as 0xFF and a length or delta there would never end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "midi/smf.h"
#include "peltrix/io.h"

namespace peltrix {

struct MidiInput {
  const uint8_t* data = nullptr;   // the bytes, when the input is held in memory
  ByteSource* source = nullptr;    // otherwise where they are read from, in blocks
  int64_t size = 0;
  int64_t pos = 0;
  const char* name = "";     // the input name, argument of every message about it

  // The block of the file last read.
  std::unique_ptr<uint8_t[]> block;
  int64_t block_pos = 0;
  int64_t block_len = 0;

  // Reader state.
  int smf_format = 0;
  int num_tracks = 0;
  int division = 0;
  int32_t first_chunk_pos = 0;
  int64_t next_chunk_pos = 0;
  int64_t track_start = 0;
  int32_t running_time = 0;
  uint8_t running_status = kConverterRules.first_status;
};

// Takes the source's size and prepares reading; false when the source cannot
// be positioned.
bool open_input(MidiInput& in, ByteSource& source);
// Makes the byte at `pos` available; false past the end or after a failed read.
bool load_block(MidiInput& in);

inline bool byte_ready(MidiInput& in) {
  if (in.pos < 0 || in.pos >= in.size) return false;
  if (!in.source) return true;
  if (in.pos >= in.block_pos && in.pos < in.block_pos + in.block_len) return true;
  return load_block(in);
}
inline uint8_t take_byte(MidiInput& in) {
  const int64_t p = in.pos++;
  return in.source ? in.block[p - in.block_pos] : in.data[p];
}

// A byte of the header or of a chunk tag: 0xFF past the end of the file.
inline uint8_t read_byte_lenient(MidiInput& in) {
  if (!byte_ready(in)) {
    ++in.pos;
    return 0xFF;
  }
  return take_byte(in);
}
// A byte of a track's events: past the end of the file the file is invalid.
[[noreturn]] void past_end(MidiInput& in);
inline uint8_t read_byte(MidiInput& in) {
  if (!byte_ready(in)) past_end(in);
  return take_byte(in);
}

void seek_to(MidiInput& in, int64_t pos);

void read_header(MidiInput& in);
int match_tag(MidiInput& in, const char* tag);
void next_track(MidiInput& in);
void rewind_track(MidiInput& in);

// 16 bits of the header, read as its tags are (0xFF past the end of the
// file); callers take them as signed.
int read_be16(MidiInput& in);
int32_t read_be24(MidiInput& in);
int32_t read_be32(MidiInput& in);
inline uint32_t read_vlq(MidiInput& in) {
  uint32_t v;
  read_vlq([&in] { return read_byte(in); }, kConverterRules, v);
  return v;
}
// The next event of the track under the converter's rules: its delta time
// added to the running time, then its head.
inline Head read_event_head(MidiInput& in, EventHead& h) {
  in.running_time = static_cast<int32_t>(static_cast<uint32_t>(in.running_time) + read_vlq(in));
  return read_head([&in] { return read_byte(in); }, kConverterRules, in.running_status, h);
}
void skip_block(MidiInput& in);
int text_begins(MidiInput& in, const char* str);

}  // namespace peltrix
