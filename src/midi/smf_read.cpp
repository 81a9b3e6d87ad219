#include "midi/smf_read.h"

namespace peltrix {
namespace {

uint32_t big_endian(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// A variable-length quantity at `at` of `b`, which it moves past; false
// when it runs past `b` or beyond four bytes.
bool read_vlq(std::string_view b, size_t& at, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= b.size()) return false;
    const uint8_t c = static_cast<uint8_t>(b[at++]);
    v = (v << 7) | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

// The data bytes a channel message of status `s` carries.
int data_bytes(uint8_t s) { return (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2; }

bool read_chunk(std::string_view d, SmfChunk& chunk, std::string& why) {
  size_t at = 0;
  int64_t tick = 0;
  uint8_t running = 0;
  while (at < d.size()) {
    uint32_t delta;
    if (!read_vlq(d, at, delta)) return why = "a delta time runs past its chunk", false;
    tick += delta;
    if (at >= d.size()) return why = "an event runs past its chunk", false;
    uint8_t s = static_cast<uint8_t>(d[at]);
    const size_t start = at;
    if (s == 0xFF || s == 0xF0 || s == 0xF7) {
      ++at;
      if (s == 0xFF) {
        if (at >= d.size()) return why = "a meta event runs past its chunk", false;
        ++at;
      }
      uint32_t len;
      if (!read_vlq(d, at, len) || len > d.size() - at) return why = "an event runs past its chunk", false;
      at += len;
      if (s == 0xFF && static_cast<uint8_t>(d[start + 1]) == 0x2F) {
        chunk.end = tick;
        return true;  // what follows the end of track is never read
      }
      chunk.events.push_back({tick, std::string(d.substr(start, at - start))});
      continue;
    }
    std::string message;
    if (s & 0x80) {
      if (s >= 0xF0) return why = "a system message stands in a chunk", false;
      running = s;
      ++at;
    } else if (!running) {
      return why = "a data byte stands where a status byte belongs", false;
    }
    message += static_cast<char>(running);
    const int n = data_bytes(running);
    if (d.size() - at < static_cast<size_t>(n)) return why = "an event runs past its chunk", false;
    message.append(d.substr(at, static_cast<size_t>(n)));
    at += static_cast<size_t>(n);
    chunk.events.push_back({tick, std::move(message)});
  }
  return why = "a chunk has no end of track", false;
}

}  // namespace

bool read_smf(std::string_view b, SmfFile& file, std::string& why) {
  file = SmfFile{};
  if (b.size() < 14 || b.substr(0, 4) != "MThd" || big_endian(b, 4, 4) < 6)
    return why = "it does not begin with a MIDI file header", false;
  file.format = static_cast<int>(big_endian(b, 8, 2));
  const uint32_t division = big_endian(b, 12, 2);
  if (division & 0x8000 || division == 0) return why = "its division counts no ticks per quarter note", false;
  file.division = static_cast<int>(division);
  size_t at = 8 + big_endian(b, 4, 4);
  while (at + 8 <= b.size()) {
    const std::string_view tag = b.substr(at, 4);
    const uint32_t len = big_endian(b, at + 4, 4);
    at += 8;
    if (len > b.size() - at) return why = "a chunk is cut short by the end of the file", false;
    if (tag == "MTrk") {
      file.chunks.emplace_back();
      if (!read_chunk(b.substr(at, len), file.chunks.back(), why)) {
        why = "track chunk " + std::to_string(file.chunks.size()) + ": " + why;
        return false;
      }
    }
    at += len;
  }
  return true;
}

int event_channel(const SmfEvent& e) {
  const uint8_t s = static_cast<uint8_t>(e.bytes[0]);
  return s >= 0x80 && s < 0xF0 ? s & 0x0F : -1;
}

int meta_type(const SmfEvent& e) {
  return static_cast<uint8_t>(e.bytes[0]) == 0xFF && e.bytes.size() > 1 ? static_cast<uint8_t>(e.bytes[1]) : -1;
}

std::string_view meta_data(const SmfEvent& e) {
  size_t at = 2;
  uint32_t len = 0;
  if (!read_vlq(e.bytes, at, len)) return {};
  return std::string_view(e.bytes).substr(at);
}

}  // namespace peltrix
