// Standard MIDI File bytes for tests; see smf.h.
#include "builder/smf.h"

namespace peltrix::test {

namespace {

// Keeps the low 8 bits, so every caller's values are written modulo 256.
char byte(uint32_t v) { return static_cast<char>(v & 0xFF); }

}  // namespace

std::string be16(uint32_t v) { return {byte(v >> 8), byte(v)}; }
std::string be24(uint32_t v) { return {byte(v >> 16), byte(v >> 8), byte(v)}; }
std::string be32(uint32_t v) { return {byte(v >> 24), byte(v >> 16), byte(v >> 8), byte(v)}; }

// Built from the end: the low seven bits come last with bit 7 clear, and each higher group is
// inserted in front with 0x80. 200 gives 0x81 0x48, and 0 gives one zero byte.
std::string vlq(uint32_t v) {
  std::string out(1, byte(v & 0x7F));
  for (v >>= 7; v != 0; v >>= 7) out.insert(out.begin(), byte(0x80 | (v & 0x7F)));
  return out;
}

// The length is always written as 6.
std::string header(int format, int ntracks, int division) {
  return "MThd" + be32(6) + be16(static_cast<uint32_t>(format)) + be16(static_cast<uint32_t>(ntracks)) +
         be16(static_cast<uint32_t>(division));
}

std::string chunk(std::string_view tag, std::string_view data) {
  return std::string(tag) + be32(static_cast<uint32_t>(data.size())) + std::string(data);
}

std::string track(std::string_view data) { return chunk("MTrk", data); }

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += byte(static_cast<uint32_t>(v));
  return out;
}

// Only the channel's low four bits are ORed into the status; `data` is appended as given.
TrackBuilder& TrackBuilder::channel(uint32_t delta, int status, int ch, std::string_view data) {
  data_ += vlq(delta);
  data_ += byte(static_cast<uint32_t>(status | (ch & 0x0F)));
  data_ += data;
  return *this;
}

TrackBuilder& TrackBuilder::note_on(uint32_t delta, int ch, int key, int vel) {
  return channel(delta, 0x90, ch, bytes({key, vel}));
}

TrackBuilder& TrackBuilder::note_off(uint32_t delta, int ch, int key, int vel) {
  return channel(delta, 0x80, ch, bytes({key, vel}));
}

TrackBuilder& TrackBuilder::ctrl(uint32_t delta, int ch, int num, int val) {
  return channel(delta, 0xB0, ch, bytes({num, val}));
}

TrackBuilder& TrackBuilder::program(uint32_t delta, int ch, int prog) {
  return channel(delta, 0xC0, ch, bytes({prog}));
}

TrackBuilder& TrackBuilder::bend(uint32_t delta, int ch, int lsb, int msb) {
  return channel(delta, 0xE0, ch, bytes({lsb, msb}));
}

TrackBuilder& TrackBuilder::tempo(uint32_t delta, uint32_t usec) { return meta(delta, 0x51, be24(usec)); }

TrackBuilder& TrackBuilder::time_sig(uint32_t delta, int nn, int dd, int cc, int bb) {
  return meta(delta, 0x58, bytes({nn, dd, cc, bb}));
}

TrackBuilder& TrackBuilder::text(uint32_t delta, int type, std::string_view text) {
  return meta(delta, type, text);
}

// The count is a variable-length quantity, so data over 127 bytes gets a count of several bytes.
TrackBuilder& TrackBuilder::meta(uint32_t delta, int type, std::string_view data) {
  data_ += vlq(delta);
  data_ += bytes({0xFF, type});
  data_ += vlq(static_cast<uint32_t>(data.size()));
  data_ += data;
  return *this;
}

// The count covers `data` only; a closing F7 is written only if `data` ends with it.
TrackBuilder& TrackBuilder::sysex(uint32_t delta, std::string_view data) {
  data_ += vlq(delta);
  data_ += byte(0xF0);
  data_ += vlq(static_cast<uint32_t>(data.size()));
  data_ += data;
  return *this;
}

// No delta is added; the caller's bytes must hold one.
TrackBuilder& TrackBuilder::raw(std::string_view data) {
  data_ += data;
  return *this;
}

TrackBuilder& TrackBuilder::end(uint32_t delta) { return meta(delta, 0x2F, ""); }

// ntracks in the header is the number of strings given, and each one is wrapped in its own MTrk
// chunk.
std::string smf(int format, int division, const std::vector<std::string>& tracks) {
  std::string out = header(format, static_cast<int>(tracks.size()), division);
  for (const std::string& t : tracks) out += track(t);
  return out;
}

}  // namespace peltrix::test
