/*
 * Turns a Standard MIDI File's bytes into an SmfFile under the strict rules. read_chunks steps
 * through the header and the chunks by their lengths and hands each MTrk chunk to read_chunk.
 * read_chunk pulls bytes through ChunkBytes into read_vlq and read_head; running out of bytes
 * throws, and the catch reports the reason for the step under way. read_smf refuses any damage
 * with an Error, while read_tempo_map keeps what reads and gathers the tempo events.
 */
#include "midi/smf_read.h"

#include <algorithm>

namespace peltrix {
namespace {

// Callers make sure the n bytes are there: a header of at least 14 bytes, or a chunk head of 8.
uint32_t big_endian(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// A chunk's bytes, read one at a time; reading past them ends the chunk's
// reading with the reason in force.
struct ChunkBytes {
  struct Short {};
  std::string_view d;
  size_t at = 0;
  uint8_t operator()() {
    if (at >= d.size()) throw Short{};
    return static_cast<uint8_t>(d[at++]);
  }
};

// Null when the chunk reads to its end of track, else what stopped it.
const char* read_chunk(std::string_view d, SmfChunk& chunk) {
  ChunkBytes in{d};
  int64_t tick = 0;
  // The strict rules start with no running status, so a data byte before any status byte is
  // refused.
  uint8_t running = kStrictRules.first_status;
  // The reason given if the bytes run out during the step under way; each step sets its own before
  // it reads.
  const char* reading = "";
  bool in_head = false;
  EventHead head;
  try {
    while (in.at < d.size()) {
      uint32_t delta;
      reading = "a delta time runs past its chunk";
      if (!read_vlq(in, kStrictRules, delta)) return reading;
      tick += delta;
      // Where the event begins after its delta, so that a meta or system-exclusive event is kept
      // whole from its status byte.
      const size_t start = in.at;
      reading = "an event runs past its chunk";
      in_head = true;
      const Head kind = read_head(in, kStrictRules, running, head);
      in_head = false;
      switch (kind) {
        case Head::kChannel:
          chunk.events.push_back({tick, 0, message_bytes(head)});
          break;
        case Head::kSysex:
        case Head::kMeta: {
          uint32_t len;
          // The length is compared against what is left rather than added to `at`, so a length
          // near 2^32 cannot wrap.
          if (!read_vlq(in, kStrictRules, len) || len > d.size() - in.at) return reading;
          in.at += len;
          if (head.status == kMeta && head.data1 == kMetaEndOfTrack) {
            chunk.end = tick;
            return nullptr;  // what follows the end of track is never read
          }
          chunk.events.push_back({tick, 0, std::string(d.substr(start, in.at - start))});
          break;
        }
        case Head::kSystem:
          return "a system message stands in a chunk";
        case Head::kNoStatus:
          return "a data byte stands where a status byte belongs";
      }
    }
  } catch (const ChunkBytes::Short&) {
    // Running out while reading a meta event's type byte gets a reason of its own.
    return in_head && head.status == kMeta ? "a meta event runs past its chunk" : reading;
  }
  return "a chunk has no end of track";
}

[[noreturn]] void refuse(std::string what) {
  Error e;
  e.what = std::move(what);
  e.damaged = true;
  throw e;
}

// The header at `at` and the chunks after it. `whole`: the file must be read
// in full (else Error), else each chunk counts as far as it reads and one
// the file cuts short as far as the file goes. False when the division
// counts no ticks.
bool read_chunks(std::string_view b, size_t at, bool whole, SmfFile& file) {
  file.format = static_cast<int>(big_endian(b, at + 8, 2));
  const uint32_t division = big_endian(b, at + 12, 2);
  // A set top bit is a timecode division; 0 counts no ticks.
  if (division & 0x8000 || division == 0) {
    if (whole) refuse("its division counts no ticks per quarter note");
    return false;
  }
  file.division = static_cast<int>(division);
  // Skips the header by its own length, so a header longer than 6 bytes is stepped over; chunks
  // are counted as found.
  at += 8 + static_cast<size_t>(big_endian(b, at + 4, 4));
  // The first test guards the subtraction when the header length puts `at` past the end.
  while (at <= b.size() && b.size() - at >= 8) {
    const std::string_view tag = b.substr(at, 4);
    size_t len = big_endian(b, at + 4, 4);
    at += 8;
    if (len > b.size() - at) {
      if (whole) refuse("a chunk is cut short by the end of the file");
      len = b.size() - at;
    }
    if (tag == "MTrk") {
      file.chunks.emplace_back();
      const char* damage = read_chunk(b.substr(at, len), file.chunks.back());
      if (damage && whole) refuse("track chunk " + std::to_string(file.chunks.size()) + ": " + damage);
    }
    at += len;
  }
  return true;
}

}  // namespace

bool reads_back_as_is(const SmfFile& file) {
  // 0x0FFFFFFF is 268435455, the largest delta that four bytes of seven bits hold.
  constexpr int64_t kLongestDelta = 0x0FFFFFFF;  // four bytes of seven bits
  for (const SmfChunk& c : file.chunks) {
    int64_t now = 0;
    for (const MidiEvent& e : c.events) {
      if (e.tick < now || e.tick - now > kLongestDelta || e.bytes.empty()) return false;
      now = e.tick;
      const std::string_view b = e.bytes;
      const uint8_t status = static_cast<uint8_t>(b[0]);
      if (status == kMeta) {
        if (b.size() < 3 || static_cast<uint8_t>(b[1]) == kMetaEndOfTrack || static_cast<uint8_t>(b[1]) >= 0x80)
          return false;
        size_t at = 2;
        uint32_t len = 0;
        const auto next = [&]() -> uint8_t { return at < b.size() ? static_cast<uint8_t>(b[at++]) : 0; };
        // The length must take at most four bytes and equal what follows it: FF 03 05 and five
        // letters gives at 3, len 5, and 8 - 3 = 5.
        if (!read_vlq(next, kStrictRules, len) || at > b.size() || len != b.size() - at) return false;
        continue;
      }
      // A system-exclusive event fails here, as does a message with too few or too many data
      // bytes.
      if (status < 0x80 || status >= 0xF0 || b.size() != 1 + static_cast<size_t>(data_bytes(status))) return false;
      for (size_t i = 1; i < b.size(); ++i)
        if (static_cast<uint8_t>(b[i]) >= 0x80) return false;
    }
    if (c.end < now || c.end - now > kLongestDelta) return false;
  }
  return true;
}

SmfFile read_smf(std::string_view b) {
  SmfFile file;
  if (b.size() < 14 || b.substr(0, 4) != "MThd" || big_endian(b, 4, 4) < 6)
    refuse("it does not begin with a MIDI file header");
  // With `whole` set, every failure throws, so the result here is always true.
  read_chunks(b, 0, true, file);
  return file;
}

bool read_tempo_map(std::string_view b, TempoMap& map) {
  // Cleared first, so a false return leaves an empty map.
  map = TempoMap{};
  auto header_at = [&b](size_t at) { return b.size() >= at + 14 && b.substr(at, 4) == "MThd"; };
  const size_t at = header_at(0) ? 0 : header_at(128) ? 128 : b.size();
  SmfFile file;
  if (at == b.size() || !read_chunks(b, at, false, file)) return false;
  map.division = file.division;
  for (const SmfChunk& chunk : file.chunks)
    for (const MidiEvent& e : chunk.events)
      if (meta_type(e) == kMetaTempo && meta_data(e).size() >= 3) map.tempos.emplace_back(e.tick, meta_tempo(e));
  // Stable, so tempo changes on one tick keep file order, earlier chunks first.
  std::stable_sort(map.tempos.begin(), map.tempos.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return true;
}

}  // namespace peltrix
