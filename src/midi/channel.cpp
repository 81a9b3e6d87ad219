// Channel extraction over a decoded track. Errors met while decoding are
// raised when the channel's pass reaches them, or when a note's scan would
// have run into them.
#include "midi/channel.h"

namespace peltrix {

namespace {

bool is_note_on(const TrackMessage& m) { return (m.status & 0xF0) == 0x90 && m.data2 != 0; }
// A note-off, or a note-on of velocity 0.
bool is_release(const TrackMessage& m) {
  return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

[[noreturn]] void raise_end(const DecodedTrack& track) {
  if (track.fault) throw *track.fault;
  fatal(Msg::kKeyOff);
}

// Finds, for every note-on of `channel`, the message that ends its scan: the
// next note-on of its key, or the note-off that brings its key's count to 0.
// Counts left by a scan stay for the next note-on of the key.
void measure_notes(DecodedTrack& track, uint8_t channel, int32_t* kontbl) {
  int32_t open[128];   // the note-on whose scan is unfinished, by ordinal
  int32_t count[128];  // that scan's count
  for (int k = 0; k < 128; ++k) {
    kontbl[k] = 0;
    open[k] = -1;
  }
  int32_t ordinal = 0;
  for (int64_t n = track.first[channel]; n < track.first[channel + 1]; ++n) {
    const int32_t i = track.by_channel[n];
    const TrackMessage& m = track.msgs[i];
    const uint8_t key = m.data1;
    if (is_note_on(m)) {
      if (key < 128 && open[key] >= 0) {
        track.closed_by[open[key]] = i;
        kontbl[key] = count[key];
      }
      const int32_t self = ordinal++;
      track.closed_by[self] = -1;
      // A key of 128 or more stops the channel's pass at this note-on.
      if (key >= 128) continue;
      count[key] = ++kontbl[key];
      open[key] = self;
    } else if (is_release(m) && key < 128 && open[key] >= 0) {
      if (--count[key] == 0) {
        track.closed_by[open[key]] = i;
        kontbl[key] = 0;
        open[key] = -1;
      }
    }
  }
}

}  // namespace

void allocate_decoded(DecodedTrack& track, int64_t file_size) {
  track.capacity = file_size / 2 + 2;
  track.msgs.reset(new TrackMessage[static_cast<size_t>(track.capacity)]);
  track.closed_by.reset(new int32_t[static_cast<size_t>(track.capacity)]);
  track.by_channel.reset(new int32_t[static_cast<size_t>(track.capacity)]);
}

void decode_track(MidiInput& in, DecodedTrack& track) {
  track.count = 0;
  track.fault.reset();
  rewind_track(in);
  try {
    for (;;) {
      in.running_time = static_cast<int32_t>(static_cast<uint32_t>(in.running_time) + read_vlq(in));
      uint8_t status = 0;
      uint8_t data1 = 0;
      if (read_status(in, status, data1)) {
        uint8_t data2 = 0;
        if (data_len(status) == 3) data2 = read_byte(in);
        const uint8_t hi = status & 0xF0;
        if (hi == 0xA0 || hi == 0xD0) continue;
        if (track.count >= track.capacity) fatal(Msg::kTooMany);  // cannot happen: two bytes a message
        track.msgs[track.count++] = TrackMessage{in.running_time, status, data1, data2, 0};
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        skip_block(in);
      } else if (status != 0xFF) {
        fatal(Msg::kInvalid, in.name);
      } else if (data1 == 0x2F) {
        read_byte(in);  // the length, not looked at
        track.end_time = in.running_time;
        break;
      } else {
        skip_block(in);
      }
    }
  } catch (const RunError& e) {
    track.fault = e;
  }
  // Group the messages by channel, keeping track order, so that each
  // channel's pass visits its own messages only.
  int64_t start[17] = {};
  for (int64_t i = 0; i < track.count; ++i) ++start[(track.msgs[i].status & 0x0F) + 1];
  for (int c = 0; c < 16; ++c) start[c + 1] += start[c];
  for (int c = 0; c <= 16; ++c) track.first[c] = start[c];
  for (int64_t i = 0; i < track.count; ++i) track.by_channel[start[track.msgs[i].status & 0x0F]++] = static_cast<int32_t>(i);
}

void read_channel(DecodedTrack& track, uint8_t channel, const char* fn1, Event* list, int capacity,
                  int32_t* kontbl, ChannelResult& keys) {
  keys = ChannelResult{};
  int index = 0;
  check_room(index, capacity);
  if (track.first[channel] != track.first[channel + 1]) {
    measure_notes(track, channel, kontbl);
    int32_t ordinal = 0;
    for (int64_t n = track.first[channel]; n < track.first[channel + 1]; ++n) {
      const TrackMessage& m = track.msgs[track.by_channel[n]];
      Event& ev = list[index];
      ev.time = m.time;
      switch (m.status & 0xF0) {
        case 0x90: {
          if (m.data2 == 0) continue;  // a note-off in disguise
          // A data byte of 128 or more can only come from a damaged file; as
          // a key it would fall outside the note kinds and the counters.
          if (m.data1 >= 128 || m.data2 >= 128) fatal(Msg::kInvalid, fn1);
          const int32_t end = track.closed_by[ordinal++];
          if (end < 0) raise_end(track);
          const int32_t length =
              static_cast<int32_t>(static_cast<uint32_t>(track.msgs[end].time) - static_cast<uint32_t>(m.time));
          if (length == 0) continue;
          const uint8_t key = m.data1;
          if (key < keys.key_min) keys.key_min = key;
          if (key > keys.key_max) keys.key_max = key;
          ev.kind = static_cast<uint8_t>(EV_NOTE + key);
          ev.param = m.data2;
          ev.value = length;
          break;
        }
        case 0xB0:
          ev.kind = EV_CTRL;
          ev.param = m.data1;
          ev.value = m.data2;
          break;
        case 0xC0:
          ev.kind = EV_VOICE;
          ev.param = m.data1;
          ev.value = 0;
          break;
        case 0xE0:
          ev.kind = EV_BEND;
          ev.param = m.data1;
          ev.value = m.data2;
          break;
        default:
          continue;
      }
      check_room(++index, capacity);
    }
  }
  if (track.fault) throw *track.fault;
  Event& end = list[index];
  end.time = track.end_time;
  end.kind = EV_END;
  end.param = 0;
  end.value = 0;
}

}  // namespace peltrix
