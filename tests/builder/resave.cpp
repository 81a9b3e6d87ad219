/*
 * Takes a MIDI file apart with the product's reader into one list of events per chunk at absolute
 * ticks, each with its chunk's end tick. It then changes those lists in one Save way and writes
 * them back with the tests' own byte builder. resave always calls take_apart first and
 * put_together last, so each Save case only edits a Chunks. `tracks` and `ends` must stay the same
 * length, index by index.
 */
#include "builder/resave.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "builder/smf.h"
#include "midi/midi_writer.h"
#include "midi/smf_read.h"

namespace peltrix::test {
namespace {

// Reads the first byte, so the event must have at least one byte.
uint8_t status_of(const MidiEvent& e) { return static_cast<uint8_t>(e.bytes[0]); }
bool is_channel(const MidiEvent& e) { return event_channel(e) >= 0; }
bool is_meta(const MidiEvent& e, int type) {
  return meta_type(e) == type;
}

// The bar lines the first chunk's time signatures give, up to `until`.
std::vector<uint32_t> bar_lines(const Chunks& c, uint32_t until) {
  // Bars are four quarter notes from tick 0 until a time signature in the first chunk replaces
  // that; one at tick 0 overwrites this entry.
  std::map<uint32_t, uint32_t> length_from{{0, 4u * static_cast<uint32_t>(c.division)}};
  for (const MidiEvent& e : c.tracks.front())
    if (is_meta(e, kMetaTimeSignature)) {
      const int nn = static_cast<uint8_t>(e.bytes[3]), dd = static_cast<uint8_t>(e.bytes[4]);
      // A bar is 4·division·nn >> dd ticks: division 96 in 3/4 (nn 3, dd 2) gives 1152 >> 2 = 288.
      length_from[e.tick] = static_cast<uint32_t>(4 * c.division * nn) >> dd;
    }
  std::vector<uint32_t> lines;
  uint32_t at = 0;
  // Lines run up to `until`, and one more is pushed after the loop, so the list always holds an
  // entry greater than `until`.
  while (at <= until) {
    lines.push_back(at);
    // The map always holds tick 0, so stepping back from upper_bound finds the signature in force
    // at `at`.
    auto it = std::prev(length_from.upper_bound(at));
    const auto next = std::next(it);
    // At least one tick, so a signature that gives length 0 cannot stall the loop.
    uint32_t to = at + std::max(1u, it->second);
    // A signature starting inside a bar cuts that bar short, so a bar line falls on the new
    // signature.
    if (next != length_from.end() && next->first < to) to = next->first;
    at = to;
  }
  lines.push_back(at);
  return lines;
}

int64_t last_tick(const std::vector<MidiEvent>& t) { return t.empty() ? 0 : t.back().tick; }

// Stable, so events at one tick keep their order.
void sort_by_tick(std::vector<MidiEvent>& t) {
  std::stable_sort(t.begin(), t.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
}

// Channel of the first channel event; a chunk with none gives 0.
int channel_of(const std::vector<MidiEvent>& t) {
  for (const MidiEvent& e : t)
    if (is_channel(e)) return status_of(e) & 0x0F;
  return 0;
}

}  // namespace

Chunks take_apart(const std::string& b) {
  SmfFile file;
  try {
    file = read_smf(b);
  } catch (const Error& e) {
    // Reader refusals become a runtime_error, so the test that asked fails with the reader's
    // message.
    throw std::runtime_error("take_apart: " + e.what);
  }
  Chunks c;
  c.format = file.format;
  c.division = file.division;
  for (SmfChunk& chunk : file.chunks) {
    c.tracks.push_back(std::move(chunk.events));
    c.ends.push_back(chunk.end);
  }
  return c;
}

std::string put_together(const Chunks& c) {
  std::vector<std::string> tracks;
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    TrackBuilder t;
    int64_t now = 0;
    for (const MidiEvent& e : c.tracks[i]) {
      // Deltas come from absolute ticks, so each chunk's events must be in tick order.
      t.raw(vlq(static_cast<uint32_t>(e.tick - now)) + e.bytes);
      now = e.tick;
    }
    // The end-of-track delta is never negative: an end before the last event gives delta 0.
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
  // song_last is the latest event tick over all chunks.
  for (const auto& t : c.tracks) song_last = std::max(song_last, static_cast<uint32_t>(last_tick(t)));
  switch (how) {
    case Save::kEndsAtNextBar: {
      const std::vector<uint32_t> lines = bar_lines(c, song_last + 1);
      for (size_t i = 0; i < c.tracks.size(); ++i)
        c.ends[i] = *std::upper_bound(lines.begin(), lines.end(), last_tick(c.tracks[i]));
      break;
    }
    case Save::kEndsWithSong:
      for (int64_t& e : c.ends) e = song_last;
      break;
    case Save::kEndsBarLater:
      // Four quarter notes whatever the time signature.
      for (int64_t& e : c.ends) e += 4u * static_cast<uint32_t>(c.division);
      break;
    case Save::kTempoAsBpm:
      for (MidiEvent& e : c.tracks.front()) {
        if (!is_meta(e, kMetaTempo)) continue;
        // Rounds to three decimals of beats per minute and back, for the first chunk only: 600001
        // µs gives 99.99983, rounded to 100.000, written as 600000.
        const double bpm = std::round(60e6 / meta_tempo(e) * 1000) / 1000;
        e.bytes = meta_event(kMetaTempo, be24(static_cast<uint32_t>(std::lround(60e6 / bpm))));
      }
      break;
    case Save::kFormat0: {
      std::vector<MidiEvent> all;
      // Chunks go in in order and the sort is stable, so at one tick earlier chunks' events come
      // first. The single chunk ends at the latest of the old ends.
      for (const auto& t : c.tracks) all.insert(all.end(), t.begin(), t.end());
      sort_by_tick(all);
      c.tracks = {all};
      c.ends = {*std::max_element(c.ends.begin(), c.ends.end())};
      c.format = 0;
      break;
    }
    case Save::kOtherOrder:
      // The first chunk stays first.
      std::reverse(c.tracks.begin() + 1, c.tracks.end());
      std::reverse(c.ends.begin() + 1, c.ends.end());
      break;
    case Save::kSetupAdded:
      c.tracks.front().insert(c.tracks.front().begin(), {0, 0, bytes({0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7})});
      for (size_t i = 1; i < c.tracks.size(); ++i) {
        // Each chunk's setup goes on its first channel's number and sits in front of the chunk's
        // own tick-0 events.
        const int ch = channel_of(c.tracks[i]);
        std::vector<MidiEvent> setup;
        for (const auto& [num, val] : {std::pair{0, 0}, {32, 0}, {91, 40}, {93, 0}})
          setup.push_back({0, 0, bytes({kControl | ch, num, val})});
        c.tracks[i].insert(c.tracks[i].begin(), setup.begin(), setup.end());
      }
      break;
    case Save::kSparesRemoved:
    case Save::kRedundantRemoved:
      for (auto& t : c.tracks) {
        std::map<std::pair<int, int>, std::string> held;  // the value each controller, program and bend holds
        std::erase_if(t, [&](const MidiEvent& e) {
          if (!is_channel(e)) return false;
          const int kind = status_of(e) & 0xF0;
          const int num = static_cast<uint8_t>(e.bytes[1]);
          if (how == Save::kSparesRemoved)
            return kind == kControl && (num == 3 || num == 9 || (num >= 85 && num <= 90) || (num >= 102 && num <= 119));
          if (kind != kControl && kind != kProgram && kind != kPitchBend) return false;
          // The key is the whole status byte (kind and channel) plus the controller number, or -1
          // for program and bend. A first value is always kept, and a later one goes only if its
          // bytes equal the last kept ones: volume 100, 100, 90, 90 keeps 100 and 90.
          const std::pair<int, int> key{status_of(e), kind == kControl ? num : -1};
          auto [it, fresh] = held.insert({key, e.bytes});
          if (!fresh && it->second == e.bytes) return true;
          it->second = e.bytes;
          return false;
        });
      }
      break;
    case Save::kControllersApart:
      // `n` is fixed first, so the chunks appended here are not handled again. The first chunk is
      // left alone.
      for (size_t i = 1, n = c.tracks.size(); i < n; ++i) {
        std::vector<MidiEvent> apart;
        std::erase_if(c.tracks[i], [&apart](const MidiEvent& e) {
          const int kind = status_of(e) & 0xF0;
          if (kind != kControl && kind != kProgram && kind != kPitchBend) return false;
          apart.push_back(e);
          return true;
        });
        if (apart.empty()) continue;
        c.tracks.push_back(apart);
        // The new chunk ends at its last event; the old chunk keeps its end.
        c.ends.push_back(last_tick(apart));
      }
      break;
    case Save::kSplitInTime:
      for (size_t i = 1, n = c.tracks.size(); i < n; ++i) {
        std::vector<MidiEvent>& t = c.tracks[i];
        // The middle is half the chunk's last tick.
        const int64_t middle = last_tick(t) / 2;
        // A note sounding at the cut stays whole in the first part.
        std::map<int, int> sounding;
        size_t cut = 0;
        // The cut passes events before the middle, events while any note sounds, and events that
        // are not channel events. The second part therefore starts with a channel event at or
        // after the middle.
        while (cut < t.size() && (t[cut].tick < middle || !sounding.empty() || !is_channel(t[cut]))) {
          const MidiEvent& e = t[cut];
          const int kind = status_of(e) & 0xF0;
          // Channel in the high bits and first data byte in the low ones; `1 % size` stays inside
          // a one-byte event.
          const int key = (status_of(e) & 0x0F) << 8 | static_cast<uint8_t>(e.bytes[1 % e.bytes.size()]);
          if (kind == kNoteOn && static_cast<uint8_t>(e.bytes[2]) > 0) ++sounding[key];
          if ((kind == kNoteOff || kind == kNoteOn) && (kind == kNoteOff || static_cast<uint8_t>(e.bytes[2]) == 0))
            if (--sounding[key] <= 0) sounding.erase(key);
          ++cut;
        }
        std::vector<MidiEvent> later(t.begin() + static_cast<std::ptrdiff_t>(cut), t.end());
        t.resize(cut);
        const int64_t end = c.ends[i];
        // The first part ends at its last event; the second keeps the old end.
        c.ends[i] = last_tick(t);
        c.tracks.push_back(std::move(later));  // `t` is gone from here on
        c.ends.push_back(end);
      }
      break;
    case Save::kDivision480:
      for (auto& t : c.tracks)
        for (MidiEvent& e : t) e.tick *= 5;
      for (int64_t& e : c.ends) e *= 5;
      c.division *= 5;
      break;
    case Save::kNoteOffsAsNoteOns:
      for (auto& t : c.tracks)
        for (MidiEvent& e : t)
          if ((status_of(e) & 0xF0) == kNoteOff) e.bytes = bytes({kNoteOn | (status_of(e) & 0x0F), e.bytes[1], 0});
      break;
  }
  return put_together(c);
}

}  // namespace peltrix::test
