// A MIDI track written by absolute ticks, for songs whose events are easier
// to state by time than by delta. At one tick, meta events come first, then
// note-offs, controllers and note-ons, so that a note ending where the next
// one of its key starts is closed by its own note-off.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/smf.h"

namespace peltrix::test {

class Score {
 public:
  Score& meta(uint32_t tick, int type, const std::string& data) {
    return at(tick, 0, bytes({0xFF, type}) + vlq(static_cast<uint32_t>(data.size())) + data);
  }
  Score& text(uint32_t tick, const std::string& s) { return meta(tick, 1, s); }
  Score& time_sig(uint32_t tick, int nn, int dd) { return meta(tick, 0x58, bytes({nn, dd, 24, 8})); }
  Score& tempo(uint32_t tick, uint32_t usec) { return meta(tick, 0x51, be24(usec)); }
  Score& note(uint32_t tick, int key, uint32_t len, int vel = 100, int ch = 0) {
    at(tick + len, 1, bytes({0x80 | ch, key, 0}));
    return at(tick, 3, bytes({0x90 | ch, key, vel}));
  }
  // A note of no length: its note-off right after its note-on, at one tick.
  Score& blip(uint32_t tick, int key, int vel = 100, int ch = 0) {
    at(tick, 3, bytes({0x90 | ch, key, vel}));
    return at(tick, 4, bytes({0x80 | ch, key, 0}));
  }
  // A note-on alone, and a note-off that comes after the note-ons of its tick.
  Score& on(uint32_t tick, int key, int vel = 100, int ch = 0) { return at(tick, 3, bytes({0x90 | ch, key, vel})); }
  Score& late_off(uint32_t tick, int key, int ch = 0) { return at(tick, 4, bytes({0x80 | ch, key, 0})); }
  // Any channel message as it stands.
  Score& raw(uint32_t tick, std::string data) { return at(tick, 2, std::move(data)); }
  Score& ctrl(uint32_t tick, int num, int val, int ch = 0) { return at(tick, 2, bytes({0xB0 | ch, num, val})); }
  Score& program(uint32_t tick, int prog, int ch = 0) { return at(tick, 2, bytes({0xC0 | ch, prog})); }
  Score& bend(uint32_t tick, int msb, int ch = 0, int lsb = 0) { return at(tick, 2, bytes({0xE0 | ch, lsb, msb})); }
  // A system-exclusive message: `data` after its 0xF0, its 0xF7 included.
  Score& sysex(uint32_t tick, const std::string& data) {
    return at(tick, 0, bytes({0xF0}) + vlq(static_cast<uint32_t>(data.size())) + data);
  }

  std::string track(uint32_t end_tick) const {
    std::vector<Item> items = items_;
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank; });
    TrackBuilder t;
    uint32_t now = 0;
    for (const Item& i : items) {
      t.raw(vlq(i.tick - now) + i.data);
      now = i.tick;
    }
    return t.end(end_tick - now);
  }

 private:
  struct Item {
    uint32_t tick;
    int rank;
    std::string data;
  };
  Score& at(uint32_t tick, int rank, std::string data) {
    items_.push_back({tick, rank, std::move(data)});
    return *this;
  }
  std::vector<Item> items_;
};

}  // namespace peltrix::test
