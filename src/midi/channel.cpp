// Channel extraction over a decoded track. Errors met while decoding are kept
// and raised at the point where a pass over the file would have met them:
// when the channel's pass reaches them, or when a note's scan runs into them.
#include "midi/channel.h"

namespace peltrix {

namespace {

bool is_note_msg(uint8_t status) { return (status & 0xE0) == 0x80; }  // 0x8n or 0x9n

// The note-off and velocity-0 note-on both release a key.
bool is_release(const TrackMessage& m) { return (m.status & 0xF0) == 0x80 || m.data2 == 0; }

[[noreturn]] void raise_end(const DecodedTrack& track) {
  if (track.fault) throw *track.fault;
  fatal(Msg::kKeyOff);
}

}  // namespace

void allocate_decoded(DecodedTrack& track, int64_t file_size) {
  track.capacity = file_size / 2 + 2;
  // Left uninitialised: only the slots a track fills are ever touched.
  track.msgs.reset(new TrackMessage[static_cast<size_t>(track.capacity)]);
  track.next_same_key.reset(new int32_t[static_cast<size_t>(track.capacity)]);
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
  // Link each note message to the next one of the same channel and key.
  int32_t last[16][256];
  for (auto& row : last)
    for (int32_t& v : row) v = -1;
  for (int64_t i = track.count - 1; i >= 0; --i) {
    const TrackMessage& m = track.msgs[i];
    if (!is_note_msg(m.status)) continue;
    int32_t& slot = last[m.status & 0x0F][m.data1];
    track.next_same_key[i] = slot;
    slot = static_cast<int32_t>(i);
  }
}

void read_channel(const DecodedTrack& track, uint8_t channel, const char* fn1, Event* list,
                  int capacity, int32_t* kontbl, ChannelResult& keys) {
  for (int k = 0; k < 128; ++k) kontbl[k] = 0;
  keys = ChannelResult{};
  int index = 0;
  check_room(index, capacity);
  for (int64_t i = 0; i < track.count; ++i) {
    const TrackMessage& m = track.msgs[i];
    if ((m.status & 0x0F) != channel) continue;
    Event& ev = list[index];
    ev.time = m.time;
    switch (m.status & 0xF0) {
      case 0x90: {
        if (m.data2 == 0) continue;  // a note-off in disguise
        // A data byte of 128 or more can only come from a damaged file; as a
        // key it would fall outside the note kinds and the counters.
        if (m.data1 >= 128 || m.data2 >= 128) fatal(Msg::kInvalid, fn1);
        const uint8_t key = m.data1;
        // The scan: the next note-on of the key closes the note; otherwise
        // note-offs are counted down until this note's count is used up.
        int32_t count = ++kontbl[key];
        int32_t j = track.next_same_key[i];
        for (; j >= 0; j = track.next_same_key[j]) {
          const TrackMessage& n = track.msgs[j];
          if (!is_release(n)) break;
          if (--count == 0) break;
        }
        if (j < 0) raise_end(track);
        kontbl[key] = count;
        const int32_t length =
            static_cast<int32_t>(static_cast<uint32_t>(track.msgs[j].time) - static_cast<uint32_t>(m.time));
        if (length == 0) continue;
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
  if (track.fault) throw *track.fault;
  Event& end = list[index];
  end.time = track.end_time;
  end.kind = EV_END;
  end.param = 0;
  end.value = 0;
}

}  // namespace peltrix
