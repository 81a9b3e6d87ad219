// Places in the song, named for the user in ticks, bars and beats.
#include "core/places.h"

#include <algorithm>

#include "driver/lengths.h"
#include "driver/note_names.h"
#include "midi/time_map.h"

namespace peltrix {

std::string note_name(int key) { return pitch_name(key) + " (key " + std::to_string(key) + ")"; }

BarBeat bar_beat(const MidiInput& in, const Conversion& conv, int32_t tick) {
  const Place at = TimeMap(conv.meters, in.division).place(tick);
  return BarBeat{at.bar, at.beat};
}

std::string song_time(const MidiInput& in, const Conversion& conv, int32_t tick) {
  const BarBeat at = bar_beat(in, conv, tick);
  return "tick " + std::to_string(tick) + " (bar " + std::to_string(at.bar) + " beat " + std::to_string(at.beat) + ")";
}

std::string song_place(int track, int channel) {
  return "track chunk " + std::to_string(track) + ", channel " + std::to_string(channel + 1);
}

// A controller is found among the channel's events as read, a block marker
// in the conductor list; anything else, or a controller the passes merged,
// is placed at the first tick of its clock. The channel's events are in time
// order by now (scaling refuses a list that is not), so the search starts at
// that first tick.
int32_t tick_of(const MidiInput& in, const Buffers& buf, const Conversion& conv, int32_t tbs, const Event& e) {
  const int64_t per = int64_t{kClocksPerQuarter} * tbs;
  const int32_t first_tick = static_cast<int32_t>((int64_t{e.time} * in.division + per - 1) / per);
  auto matches = [&](const Event& raw) {
    return raw.kind == e.kind && raw.param == e.param && (e.kind != EV_CTRL || raw.value == e.value);
  };
  auto clock = [&](const Event& raw) { return ticks_to_clocks(raw.time, tbs, in.division); };
  const ChannelScan* c = buf.channels->channel[conv.channel];
  if (e.kind == EV_CTRL && c) {
    const Event* end = c->events + c->count;
    const Event* p = std::lower_bound(static_cast<const Event*>(c->events), end, first_tick,
                                      [](const Event& raw, int32_t t) { return raw.time < t; });
    for (; p != end && clock(*p) == e.time; ++p) {
      if (matches(*p)) return p->time;
    }
  } else if (e.kind != EV_CTRL) {
    for (const Event* m = buf.sbuf1; !is_end(*m); ++m) {
      if (matches(*m) && m->time >= 0 && clock(*m) == e.time) return m->time;
    }
  }
  return first_tick;
}

}  // namespace peltrix
