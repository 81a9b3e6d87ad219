// Channel extraction from one pass over the track. Errors met while reading
// are raised when a channel's pass reaches them, or when one of its notes
// would have been measured into them.
#include "midi/channel.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "driver/controllers.h"
#include "peltrix/report.h"

namespace peltrix {

namespace {

// The kind of a slot whose note never closes: no pass produces kind 0.
constexpr uint8_t kUnclosed = 0;

void drop_slot(ChannelScan& c, int32_t slot) {
  --c.count;
  if (slot == c.count) return;
  std::memmove(&c.events[slot], &c.events[slot + 1], static_cast<size_t>(c.count - slot) * sizeof(Event));
  for (int32_t& o : c.open) {
    if (o > slot) --o;
  }
}

// Whether the sustain pedal is down at `time`, as the events before that
// time left it: a pedal pressed at the very tick of a note-off comes after it.
bool pedal_held(const ChannelScan& c, int32_t time) { return c.pedal_time < time ? c.pedal_down : c.pedal_down_before; }

// The note waiting in the key's slot ends here. Its length is the sum of the
// delta times up to this message, modulo 2^32; a note of no length is not
// stored, unless the pedal holds it and `may_keep` (--sustain then holds it
// to the pedal's release).
// Returns false when the note had no length and was left out.
bool close_note(ChannelScan& c, uint8_t key, int32_t time, bool may_keep = true, bool count_held = true) {
  const int32_t slot = c.open[key];
  c.open[key] = -1;
  Event& e = c.events[slot];
  const int32_t length = static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(e.time));
  if (length == 0) {
    const bool held = pedal_held(c, e.time);
    if (held && c.keep_held && may_keep) {
      e.value = 0;
      return true;
    }
    if (held && count_held) ++c.dropped_held;
    drop_slot(c, slot);
    return false;
  }
  e.value = length;
  return true;
}

// A larger block for a channel whose list may hold more than the slots it
// has: twice as many, up to its limit. Only --max-events lets that happen.
void grow_slots(ChannelScan& c) {
  const int32_t n = grown_capacity(c.slots, c.slot_limit);
  if (n > *c.allocated) {
    std::unique_ptr<Event[]> block(new (std::nothrow) Event[static_cast<size_t>(n)]);
    if (!block) fatal(Msg::kAlloc, "lbuf1", "no memory for " + std::to_string(n) + " events of one channel");
    std::memcpy(block.get(), c.events, static_cast<size_t>(c.count) * sizeof(Event));
    *c.grown = std::move(block);
    c.events = c.grown->get();
    *c.allocated = n;
  }
  c.slots = n;
}

// Room for one more event of the channel's pass. Once the slots run out the
// pass is sure to end in an error before any later event: the list's
// capacity is reached among the slots already used.
bool take_slot(ChannelScan& c) {
  if (c.stopped) return false;
  if (c.count == c.slots) {
    if (c.slots >= c.slot_limit) {
      c.stopped = true;
      return false;
    }
    grow_slots(c);
  }
  return true;
}

// Counts a note of a kind the warnings and the report tell, keeping the
// first and the last.
void tally(int32_t& count, Event& first, Event& last, const Event& e) {
  if (count++ == 0) first = e;
  last = e;
}

// A note closed by a message of the track; one of no length is counted, for
// the warning.
void note_closed(ChannelScan& c, uint8_t key, int32_t time) {
  const Event e = c.events[c.open[key]];
  if (!close_note(c, key, time)) tally(c.dropped, c.first_dropped, c.last_dropped, e);
}

// A note-on of a key whose note is still sounding ends that note; the count
// stays. At the note's own tick the two are one note to the driver.
void note_cut(ChannelScan& c, uint8_t key, int32_t time) {
  const Event e = c.events[c.open[key]];
  if (e.time != time) {
    close_note(c, key, time);
    if (time != c.cut_time) {
      c.cut_time = time;
      c.cut_from = c.cuts->size();
    }
    c.cuts->push_back(e);
  } else if (!close_note(c, key, time, true, false)) {
    tally(c.doubled, c.first_doubled, c.last_doubled, e);
  }
}

// A note-off on the tick of the note-on that cut its key's note: the note
// ends where its note-off says, and is no cut after all. Note-ons of one key
// on one tick cut at most one note each, so one cut is taken back.
void note_off_at_cut(ChannelScan& c, uint8_t key) {
  std::vector<Event>& cuts = *c.cuts;
  for (size_t i = c.cut_from; i < cuts.size(); ++i) {
    if (cuts[i].kind == EV_NOTE + key) {
      cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void note_on(ChannelScan& c, int32_t time, uint8_t key, uint8_t velocity) {
  if (key < 128 && c.open[key] >= 0) note_cut(c, key, time);
  if (!take_slot(c)) return;
  // A data byte of 128 or more can only come from a damaged file; as a key it
  // would fall outside the note kinds and the counters. The pass stops here.
  if (key >= 128 || velocity >= 128) {
    c.stopped = true;
    c.bad_note = true;
    return;
  }
  c.events[c.count] = Event{time, static_cast<uint8_t>(EV_NOTE + key), velocity, 0};
  c.open[key] = c.count++;
  ++c.kontbl[key];
}

void store(ChannelScan& c, const Event& e) {
  if (take_slot(c)) c.events[c.count++] = e;
}

void take_message(ChannelScan& c, int32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  switch (status & 0xF0) {
    case kNoteOn:
      if (data2 != 0) {
        note_on(c, time, data1, data2);
        return;
      }
      [[fallthrough]];  // velocity 0: a note-off
    case kNoteOff:
      // A note-off counts only against a note of its key still being measured.
      if (data1 < 128 && c.open[data1] >= 0 && --c.kontbl[data1] == 0) {
        note_closed(c, data1, time);
      } else if (time == c.cut_time) {
        note_off_at_cut(c, data1);
      }
      return;
    case kControl:
      if (data1 == cc::kPedal) {
        if (time != c.pedal_time) c.pedal_down_before = c.pedal_down;
        c.pedal_time = time;
        c.pedal_down = data2 >= kPedalDown;
      }
      store(c, Event{time, EV_CTRL, data1, data2});
      return;
    case kProgram:
      store(c, Event{time, EV_VOICE, data1, 0});
      return;
    case kPitchBend:
      store(c, Event{time, EV_BEND, data1, data2});
      return;
    default:  // key and channel pressure: counted for the report, not stored
      if (c.pressure++ == 0) c.first_pressure = Event{time, 0, data1, data2};
      return;
  }
}

// Skips a block (a meta event's or a system-exclusive message's bytes)
// with every check the reading makes, and gives up to `n` of its first
// bytes when the file holds the whole block: their number, else 0.
int skip_block_peeking(MidiInput& in, uint8_t* out, int n) {
  const int64_t at = in.pos;
  const uint32_t length = read_vlq(in);
  const int64_t data = in.pos;
  in.pos = at;
  skip_block(in);
  const int64_t end = in.pos;
  if (end > in.size) return 0;
  in.pos = data;
  int got = 0;
  for (; got < n && static_cast<uint32_t>(got) < length && byte_ready(in); ++got) out[got] = take_byte(in);
  in.pos = end;
  return got;
}

// What a system-exclusive message is, from the bytes after its 0xF0.
SysexKind sysex_kind(const uint8_t* b, int n) {
  auto is = [&](std::initializer_list<int> want) {
    int i = 0;
    for (const int w : want) {
      if (i >= n || (w >= 0 && b[i] != w)) return false;
      ++i;
    }
    return true;
  };
  if (is({0x7F, -1, 0x04, 0x01})) return SysexKind::kMasterVolume;
  if (is({0x7E, -1, 0x09})) return SysexKind::kGmReset;
  if (is({0x41, -1, 0x42, 0x12, 0x40, 0x00, 0x7F})) return SysexKind::kGsReset;
  if (is({0x43, -1, 0x4C, 0x00, 0x00, 0x7E})) return SysexKind::kXgReset;
  return SysexKind::kOther;
}

ChannelScan& channel_record(TrackChannels& track, uint8_t channel) {
  ChannelScan*& c = track.channel[channel];
  if (!c) {
    const int i = track.used++;
    c = &track.records[i];
    c->count = 0;
    c->grown = &track.grown[i];
    c->allocated = &track.grown_size[i];
    if (*c->allocated == 0) *c->allocated = kChannelSlots;
    c->events = track.grown[i] ? track.grown[i].get() : c->base;
    c->slot_limit = track.capacity + 128;
    c->slots = *c->allocated < c->slot_limit ? *c->allocated : c->slot_limit;
    c->dropped = 0;
    c->dropped_held = 0;
    c->doubled = 0;
    c->cut = 0;
    c->cuts = &track.cut_log[i];
    c->cuts->clear();
    c->cut_time = -1;
    c->cut_from = 0;
    c->pressure = 0;
    c->keep_held = track.keep_held;
    c->pedal_down = false;
    c->pedal_down_before = false;
    c->pedal_time = -1;
    c->closed = 0;
    for (int k = 0; k < 128; ++k) {
      c->open[k] = -1;
      c->kontbl[k] = 0;
    }
    c->stopped = false;
    c->bad_note = false;
  }
  return *c;
}

}  // namespace

void decode_track(MidiInput& in, TrackChannels& track) {
  for (ChannelScan*& c : track.channel) c = nullptr;
  track.used = 0;
  track.tempos.clear();
  track.sysex.clear();
  track.meters.clear();
  track.name.clear();
  track.end_time = 0;
  track.fault.reset();
  rewind_track(in);
  int64_t event_start = in.pos;
  try {
    for (;;) {
      event_start = in.pos;
      EventHead head;
      const Head kind = read_event_head(in, head);
      if (kind == Head::kChannel) {
        take_message(channel_record(track, head.status & 0x0F), in.running_time, head.status, head.data1, head.data2);
        continue;
      }
      if (kind == Head::kSysex && head.status == kSysex) {
        uint8_t bytes[8];
        const int n = skip_block_peeking(in, bytes, 8);
        track.sysex.push_back(Event{in.running_time, 0, static_cast<uint8_t>(sysex_kind(bytes, n)), 0});
      } else if (kind == Head::kSysex) {
        skip_block(in);  // a continuation, or bytes sent as they stand
      } else if (kind != Head::kMeta) {
        fatal(Msg::kInvalid, in.name, "a status byte that no track event may have", event_start);
      } else if (head.data1 == kMetaEndOfTrack) {
        // The length is not looked at, and nothing of the track is read after
        // it: a file that ends right before it still ends its last track.
        read_byte_lenient(in);
        track.end_time = in.running_time;
        break;
      } else if (head.data1 == kMetaTrackName && track.name.empty()) {
        uint8_t name[64];
        const int n = skip_block_peeking(in, name, 64);
        track.name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(n));
      } else if (head.data1 == kMetaTimeSignature) {
        uint8_t meter[2];
        if (skip_block_peeking(in, meter, 2) == 2) track.meters.push_back(Meter{in.running_time, meter[0], meter[1]});
      } else if (head.data1 == kMetaTempo) {
        uint8_t tempo[3];
        if (skip_block_peeking(in, tempo, 3) == 3) {
          track.tempos.push_back(Event{in.running_time, EV_TEMPO, 0, tempo[0] << 16 | tempo[1] << 8 | tempo[2]});
        }
      } else {
        skip_block(in);
      }
    }
  } catch (const Error& e) {
    track.fault = e;
    if (track.fault->offset < 0) track.fault->offset = event_start;
  }
  // A note still waiting never closes: its scan runs into the end of the
  // track, or into whatever stopped the reading. Asked to, a track read to
  // its end closes them there instead.
  const bool close_at_end = track.close_notes && !track.fault;
  for (int i = 0; i < track.used; ++i) {
    ChannelScan& c = track.records[i];
    if (!c.cuts->empty()) {
      c.cut = static_cast<int32_t>(c.cuts->size());
      c.first_cut = c.cuts->front();
      c.last_cut = c.cuts->back();
    }
    for (int key = 0; key < 128; ++key) {
      const int32_t slot = c.open[key];
      if (slot < 0) continue;
      if (close_at_end) {
        c.closed_notes[c.closed++] = c.events[slot];
        close_note(c, static_cast<uint8_t>(key), track.end_time, false);
      } else {
        c.events[slot].kind = kUnclosed;
        c.events[slot].param = static_cast<uint8_t>(key);  // for the diagnostic
      }
    }
  }
}

bool has_notes(const ChannelScan* c) {
  if (!c) return false;
  for (int32_t i = 0; i < c->count; ++i) {
    if (is_note(c->events[i]) || c->events[i].kind == kUnclosed) return true;
  }
  return false;
}

void read_channel(const TrackChannels& track, uint8_t channel, const char* fn1, Event* list, int capacity,
                  ChannelResult& keys) {
  const ChannelScan* c = track.channel[channel];  // null: the track never names the channel
  const int32_t count = c ? c->count : 0;
  keys = ChannelResult{};
  int index = 0;
  check_room(index, capacity);
  for (int32_t i = 0; i < count; ++i) {
    const Event& e = c->events[i];
    if (e.kind == kUnclosed) {
      if (track.fault) throw *track.fault;
      try {
        fatal(Msg::kKeyOff);
      } catch (Error& err) {
        err.note_key = e.param;
        err.note_time = e.time;
        throw;
      }
    }
    if (is_note(e)) {
      const uint8_t key = static_cast<uint8_t>(e.kind - EV_NOTE);
      if (key < keys.key_min) keys.key_min = key;
      if (key > keys.key_max) keys.key_max = key;
    }
    list[index] = e;
    check_room(++index, capacity);
  }
  if (c && c->bad_note) fatal(Msg::kInvalid, fn1, "a note-on has a key or velocity byte of 128 or more");
  if (track.fault) throw *track.fault;
  list[index] = Event{track.end_time, EV_END, 0, 0};
}

}  // namespace peltrix
