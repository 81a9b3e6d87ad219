/*
 * Reads the channel, meta type, meta data and tempo out of one event's stored bytes.
 */
#include "midi/smf.h"

namespace peltrix {

int event_channel(const MidiEvent& e) {
  const uint8_t s = static_cast<uint8_t>(e.bytes[0]);
  return is_channel_status(s) ? s & 0x0F : -1;
}

int meta_type(const MidiEvent& e) {
  return static_cast<uint8_t>(e.bytes[0]) == kMeta && e.bytes.size() > 1 ? static_cast<uint8_t>(e.bytes[1]) : -1;
}

std::string_view meta_data(const MidiEvent& e) {
  const std::string_view b(e.bytes);
  size_t at = 2;
  bool short_of_bytes = false;
  auto next = [&]() -> uint8_t {
    if (at < b.size()) return static_cast<uint8_t>(b[at++]);
    short_of_bytes = true;
    return 0;
  };
  uint32_t len = 0;
  // The length is read from byte 2 under the strict rules; bytes ending inside it give no data,
  // else all that follows it is returned.
  if (!read_vlq(next, kStrictRules, len) || short_of_bytes) return {};
  return b.substr(at);
}

uint32_t meta_tempo(const MidiEvent& e) {
  const std::string_view d = meta_data(e);
  if (meta_type(e) != kMetaTempo || d.size() < 3) return 0;
  uint32_t usec = 0;
  // Most significant first: 07 A1 20 gives 500000, which is 120 beats per minute.
  for (int i = 0; i < 3; ++i) usec = usec << 8 | static_cast<uint8_t>(d[static_cast<size_t>(i)]);
  return usec;
}

}  // namespace peltrix
