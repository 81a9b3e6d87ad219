// Header check, chunk search and the small readers the event passes are built
// from. Running status starts afresh on every pass over a track, under the
// converter's rules (smf.h).
#include "midi/midi_input.h"

#include <string>

#include "base/messages.h"

namespace peltrix {

namespace {

constexpr int64_t kBlockSize = 1 << 14;

}  // namespace

bool open_input(MidiInput& in, ByteSource& source) {
  in.pos = 0;
  in.block_pos = 0;
  in.block_len = 0;
  in.size = source.size();
  if (in.size < 0) return false;
  in.data = source.bytes();
  in.source = in.data ? nullptr : &source;
  if (in.source && !in.block) in.block.reset(new uint8_t[kBlockSize]);
  return true;
}

bool load_block(MidiInput& in) {
  in.block_pos = in.pos;
  // A failed read ends the bytes here, as the end of the file would; the run
  // reports it once it is over.
  in.block_len = static_cast<int64_t>(in.source->read_at(in.pos, in.block.get(), kBlockSize));
  return in.block_len > 0;
}

void past_end(MidiInput& in) {
  fatal(Msg::kInvalid, in.name, "the file ends inside a track event (cut short, or a track without its end-of-track event)",
        in.size);
}

void seek_to(MidiInput& in, int64_t pos) {
  // Positions are signed 32-bit numbers: one past their range wraps to a
  // negative position, where no seek goes.
  if (pos < 0 || pos > INT32_MAX) {
    fatal(Msg::kSeek, in.name, "a length in the file leads outside the positions a MIDI file can have", in.pos);
  }
  in.pos = pos;
}

int match_tag(MidiInput& in, const char* tag) {
  int result = 0;
  for (int i = 0; i < 4; ++i) {
    if (read_byte_lenient(in) != static_cast<uint8_t>(tag[i])) result = -1;
  }
  return result;
}

void read_header(MidiInput& in) {
  seek_to(in, 0);
  if (match_tag(in, "MThd") != 0) {
    seek_to(in, 128);
    if (match_tag(in, "MThd") != 0) {
      fatal(Msg::kInvalid, in.name, "no MThd header at byte 0 or 128: this is not a Standard MIDI File", 0);
    }
  }
  // The header length is not looked at: the header is taken as 6 bytes.
  for (int i = 0; i < 4; ++i) read_byte_lenient(in);
  auto be16 = [&in] { return static_cast<int>(static_cast<int16_t>(read_be16(in))); };
  in.smf_format = be16();
  if (in.smf_format >= 2) {
    fatal(Msg::kFormat2, nullptr,
          "the header gives format " + std::to_string(in.smf_format) +
              "; only formats 0 and 1 can be converted (save the song as format 1)");
  }
  in.num_tracks = be16();
  in.division = be16();
  // A division of 0 would be divided by when times are scaled.
  if (in.division <= 0) {
    fatal(Msg::kInvalid, "timebase",
          in.division == 0 ? "the header's division (ticks per quarter note) is 0"
                           : "the header's division uses time-code timing; only ticks per quarter note can be converted",
          in.pos - 2);
  }
  in.first_chunk_pos = static_cast<int32_t>(in.pos);
}

void next_track(MidiInput& in) {
  seek_to(in, in.next_chunk_pos);
  for (;;) {
    // The search ends at the end of the file: past it every tag reads 0xFF.
    if (in.pos + 8 > in.size) {
      fatal(Msg::kInvalid, in.name, "no further MTrk chunk before the end of the file (the header may announce more tracks than the file holds)",
            in.pos);
    }
    const int found = match_tag(in, "MTrk");
    const int32_t length = read_be32(in);
    // A negative length would lead the search backwards, onto chunks already
    // passed and possibly round them for ever: the search never follows one.
    // A track's own length matters only if a later track is searched for.
    if (found == 0) {
      in.track_start = in.pos;
      in.next_chunk_pos = length < 0 ? -1 : in.track_start + length;
      return;
    }
    if (length < 0) fatal(Msg::kSeek, in.name, "a chunk's length is negative (bit 31 set)", in.pos - 4);
    seek_to(in, in.pos + length);
  }
}

void rewind_track(MidiInput& in) {
  seek_to(in, in.track_start);
  in.running_time = 0;
  in.running_status = kConverterRules.first_status;
}

int read_be16(MidiInput& in) {
  const int hi = read_byte_lenient(in);
  return (hi << 8) | read_byte_lenient(in);
}

int32_t read_be24(MidiInput& in) {
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) v = (v << 8) | read_byte(in);
  return v;
}

int32_t read_be32(MidiInput& in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | read_byte(in);
  return static_cast<int32_t>(v);
}

void skip_block(MidiInput& in) {
  const int32_t n = static_cast<int32_t>(read_vlq(in));
  // A count with bit 31 set would move the reader backwards, possibly onto
  // the same event again.
  if (n < 0) fatal(Msg::kSeek, in.name, "an event's byte count is negative (bit 31 set)", in.pos);
  seek_to(in, in.pos + n);
}

int text_begins(MidiInput& in, const char* str) {
  const int64_t start = in.pos;
  uint32_t len = read_vlq(in);
  int result = 0;
  for (const char* s = str; *s; ++s) {
    if (len == 0 || read_byte(in) != static_cast<uint8_t>(*s)) {
      result = -1;
      break;
    }
    --len;
  }
  seek_to(in, start);
  return result;
}

}  // namespace peltrix
