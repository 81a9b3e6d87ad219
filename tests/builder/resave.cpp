#include "builder/resave.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "builder/smf.h"

namespace peltrix::test {
namespace {

uint32_t number(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

uint32_t read_vlq(const std::string& b, size_t& at) {
  uint32_t v = 0;
  uint8_t c;
  do {
    c = static_cast<uint8_t>(b[at++]);
    v = (v << 7) | (c & 0x7F);
  } while (c & 0x80);
  return v;
}

uint8_t status_of(const TimedEvent& e) { return static_cast<uint8_t>(e.bytes[0]); }
bool is_channel(const TimedEvent& e) { return status_of(e) < 0xF0; }
bool is_meta(const TimedEvent& e, int type) {
  return status_of(e) == 0xFF && static_cast<uint8_t>(e.bytes[1]) == type;
}

// The bar lines the first chunk's time signatures give, up to `until`.
std::vector<uint32_t> bar_lines(const Chunks& c, uint32_t until) {
  std::map<uint32_t, uint32_t> length_from{{0, 4u * static_cast<uint32_t>(c.division)}};
  for (const TimedEvent& e : c.tracks.front())
    if (is_meta(e, 0x58)) {
      const int nn = static_cast<uint8_t>(e.bytes[3]), dd = static_cast<uint8_t>(e.bytes[4]);
      length_from[e.tick] = static_cast<uint32_t>(4 * c.division * nn) >> dd;
    }
  std::vector<uint32_t> lines;
  uint32_t at = 0;
  while (at <= until) {
    lines.push_back(at);
    auto it = std::prev(length_from.upper_bound(at));
    const auto next = std::next(it);
    uint32_t to = at + std::max(1u, it->second);
    if (next != length_from.end() && next->first < to) to = next->first;
    at = to;
  }
  lines.push_back(at);
  return lines;
}

uint32_t last_tick(const std::vector<TimedEvent>& t) { return t.empty() ? 0 : t.back().tick; }

void sort_by_tick(std::vector<TimedEvent>& t) {
  std::stable_sort(t.begin(), t.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
}

int channel_of(const std::vector<TimedEvent>& t) {
  for (const TimedEvent& e : t)
    if (is_channel(e)) return status_of(e) & 0x0F;
  return 0;
}

}  // namespace

Chunks take_apart(const std::string& b) {
  Chunks c;
  c.format = static_cast<int>(number(b, 8, 2));
  c.division = static_cast<int>(number(b, 12, 2));
  size_t at = 8 + number(b, 4, 4);
  while (at + 8 <= b.size()) {
    const uint32_t len = number(b, at + 4, 4);
    const bool track = b.compare(at, 4, "MTrk") == 0;
    at += 8;
    const size_t stop = at + len;
    if (track) {
      std::vector<TimedEvent> events;
      uint32_t tick = 0;
      uint8_t running = 0;
      size_t p = at;
      while (p < stop) {
        tick += read_vlq(b, p);
        const uint8_t s = static_cast<uint8_t>(b[p]);
        const size_t from = p;
        if (s == 0xFF || s == 0xF0 || s == 0xF7) {
          p += s == 0xFF ? 2 : 1;
          const uint32_t n = read_vlq(b, p);
          p += n;
          if (s == 0xFF && static_cast<uint8_t>(b[from + 1]) == 0x2F) break;
          events.push_back({tick, b.substr(from, p - from)});
          continue;
        }
        if (s & 0x80) running = s, ++p;
        const size_t n = (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0 ? 1 : 2;
        events.push_back({tick, std::string(1, static_cast<char>(running)) + b.substr(p, n)});
        p += n;
      }
      c.tracks.push_back(std::move(events));
      c.ends.push_back(tick);
    }
    at = stop;
  }
  return c;
}

std::string put_together(const Chunks& c) {
  std::vector<std::string> tracks;
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    TrackBuilder t;
    uint32_t now = 0;
    for (const TimedEvent& e : c.tracks[i]) {
      t.raw(vlq(e.tick - now) + e.bytes);
      now = e.tick;
    }
    tracks.push_back(t.end(std::max(c.ends[i], now) - now));
  }
  return smf(c.format, c.division, tracks);
}

const char* save_name(Save s) {
  switch (s) {
    case Save::kEndsAtNextBar: return "ends at the next bar line";
    case Save::kEndsWithSong: return "ends where the song ends";
    case Save::kEndsBarLater: return "ends one bar later";
    case Save::kTempoAsBpm: return "tempo as beats per minute";
    case Save::kFormat0: return "format 0";
    case Save::kOtherOrder: return "chunks in another order";
    case Save::kSetupAdded: return "reset and sends added";
    case Save::kSparesRemoved: return "undefined controllers removed";
    case Save::kRedundantRemoved: return "repeated values removed";
    case Save::kControllersApart: return "controllers in a chunk of their own";
    case Save::kSplitInTime: return "chunks split in time";
    case Save::kDivision480: return "five times the division";
    case Save::kNoteOffsAsNoteOns: return "note-offs as note-ons";
  }
  return "";
}

std::string resave(const std::string& file, Save how) {
  Chunks c = take_apart(file);
  uint32_t song_last = 0;
  for (const auto& t : c.tracks) song_last = std::max(song_last, last_tick(t));
  switch (how) {
    case Save::kEndsAtNextBar: {
      const std::vector<uint32_t> lines = bar_lines(c, song_last + 1);
      for (size_t i = 0; i < c.tracks.size(); ++i)
        c.ends[i] = *std::upper_bound(lines.begin(), lines.end(), last_tick(c.tracks[i]));
      break;
    }
    case Save::kEndsWithSong:
      for (uint32_t& e : c.ends) e = song_last;
      break;
    case Save::kEndsBarLater:
      for (uint32_t& e : c.ends) e += 4u * static_cast<uint32_t>(c.division);
      break;
    case Save::kTempoAsBpm:
      for (TimedEvent& e : c.tracks.front()) {
        if (!is_meta(e, 0x51)) continue;
        const double bpm = std::round(60e6 / number(e.bytes, 3, 3) * 1000) / 1000;
        e.bytes = bytes({0xFF, 0x51, 3}) + be24(static_cast<uint32_t>(std::lround(60e6 / bpm)));
      }
      break;
    case Save::kFormat0: {
      std::vector<TimedEvent> all;
      for (const auto& t : c.tracks) all.insert(all.end(), t.begin(), t.end());
      sort_by_tick(all);
      c.tracks = {all};
      c.ends = {*std::max_element(c.ends.begin(), c.ends.end())};
      c.format = 0;
      break;
    }
    case Save::kOtherOrder:
      std::reverse(c.tracks.begin() + 1, c.tracks.end());
      std::reverse(c.ends.begin() + 1, c.ends.end());
      break;
    case Save::kSetupAdded:
      c.tracks.front().insert(c.tracks.front().begin(), {0, bytes({0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7})});
      for (size_t i = 1; i < c.tracks.size(); ++i) {
        const int ch = channel_of(c.tracks[i]);
        std::vector<TimedEvent> setup;
        for (const auto& [num, val] : {std::pair{0, 0}, {32, 0}, {91, 40}, {93, 0}})
          setup.push_back({0, bytes({0xB0 | ch, num, val})});
        c.tracks[i].insert(c.tracks[i].begin(), setup.begin(), setup.end());
      }
      break;
    case Save::kSparesRemoved:
    case Save::kRedundantRemoved:
      for (auto& t : c.tracks) {
        std::map<std::pair<int, int>, std::string> held;  // the value each controller, program and bend holds
        std::erase_if(t, [&](const TimedEvent& e) {
          if (!is_channel(e)) return false;
          const int kind = status_of(e) & 0xF0;
          const int num = static_cast<uint8_t>(e.bytes[1]);
          if (how == Save::kSparesRemoved)
            return kind == 0xB0 && (num == 3 || num == 9 || (num >= 85 && num <= 90) || (num >= 102 && num <= 119));
          if (kind != 0xB0 && kind != 0xC0 && kind != 0xE0) return false;
          const std::pair<int, int> key{status_of(e), kind == 0xB0 ? num : -1};
          auto [it, fresh] = held.insert({key, e.bytes});
          if (!fresh && it->second == e.bytes) return true;
          it->second = e.bytes;
          return false;
        });
      }
      break;
    case Save::kControllersApart:
      for (size_t i = 1, n = c.tracks.size(); i < n; ++i) {
        std::vector<TimedEvent> apart;
        std::erase_if(c.tracks[i], [&apart](const TimedEvent& e) {
          const int kind = status_of(e) & 0xF0;
          if (kind != 0xB0 && kind != 0xC0 && kind != 0xE0) return false;
          apart.push_back(e);
          return true;
        });
        if (apart.empty()) continue;
        c.tracks.push_back(apart);
        c.ends.push_back(last_tick(apart));
      }
      break;
    case Save::kSplitInTime:
      for (size_t i = 1, n = c.tracks.size(); i < n; ++i) {
        std::vector<TimedEvent>& t = c.tracks[i];
        const uint32_t middle = last_tick(t) / 2;
        // A note sounding at the cut stays whole in the first part.
        std::map<int, int> sounding;
        size_t cut = 0;
        while (cut < t.size() && (t[cut].tick < middle || !sounding.empty() || !is_channel(t[cut]))) {
          const TimedEvent& e = t[cut];
          const int kind = status_of(e) & 0xF0;
          const int key = (status_of(e) & 0x0F) << 8 | static_cast<uint8_t>(e.bytes[1 % e.bytes.size()]);
          if (kind == 0x90 && static_cast<uint8_t>(e.bytes[2]) > 0) ++sounding[key];
          if ((kind == 0x80 || kind == 0x90) && (kind == 0x80 || static_cast<uint8_t>(e.bytes[2]) == 0))
            if (--sounding[key] <= 0) sounding.erase(key);
          ++cut;
        }
        std::vector<TimedEvent> later(t.begin() + static_cast<std::ptrdiff_t>(cut), t.end());
        t.resize(cut);
        const uint32_t end = c.ends[i];
        c.ends[i] = last_tick(t);
        c.tracks.push_back(std::move(later));  // `t` is gone from here on
        c.ends.push_back(end);
      }
      break;
    case Save::kDivision480:
      for (auto& t : c.tracks)
        for (TimedEvent& e : t) e.tick *= 5;
      for (uint32_t& e : c.ends) e *= 5;
      c.division *= 5;
      break;
    case Save::kNoteOffsAsNoteOns:
      for (auto& t : c.tracks)
        for (TimedEvent& e : t)
          if ((status_of(e) & 0xF0) == 0x80) e.bytes = bytes({0x90 | (status_of(e) & 0x0F), e.bytes[1], 0});
      break;
  }
  return put_together(c);
}

}  // namespace peltrix::test
