// Builds Standard MIDI Files as byte strings for tests. Every helper returns
// the exact bytes, so a test can also cut, patch or concatenate them to make
// damaged files. Channel events always carry their status byte; running-status
// data and anything unusual goes in through `raw`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace peltrix::test {

// Numbers as stored in the file: most significant byte first.
std::string be16(uint32_t v);
std::string be24(uint32_t v);
std::string be32(uint32_t v);

// A variable-length quantity: seven bits per byte, bit 7 set on all but the last.
std::string vlq(uint32_t v);

// "MThd", length 6, then format, number of tracks and division (low 16 bits each).
std::string header(int format, int ntracks, int division);

// A chunk: four-byte tag, big-endian length of `data`, then `data`.
std::string chunk(std::string_view tag, std::string_view data);
std::string track(std::string_view data);  // chunk("MTrk", data)

// The bytes of a list of small numbers, each taken modulo 256:
// bytes({0x90, 60, 100}).
std::string bytes(std::initializer_list<int> values);

// Appends track events, each preceded by its delta time in ticks.
// Channels are 0..15; every other argument is written as its low 8 bits, so a
// test can put out-of-range data bytes into a file on purpose.
class TrackBuilder {
 public:
  TrackBuilder& note_on(uint32_t delta, int ch, int key, int vel);
  TrackBuilder& note_off(uint32_t delta, int ch, int key, int vel = 0);
  TrackBuilder& ctrl(uint32_t delta, int ch, int num, int val);
  TrackBuilder& program(uint32_t delta, int ch, int prog);
  TrackBuilder& bend(uint32_t delta, int ch, int lsb, int msb);
  // FF 51 03 and the 24-bit microseconds per quarter note.
  TrackBuilder& tempo(uint32_t delta, uint32_t usec);
  // FF 58 04 nn dd cc bb; dd is the denominator as a power of two.
  TrackBuilder& time_sig(uint32_t delta, int nn, int dd, int cc = 24, int bb = 8);
  // FF type, count, text (type 1..15 are the text events).
  TrackBuilder& text(uint32_t delta, int type, std::string_view text);
  // FF type, count, data: any meta event.
  TrackBuilder& meta(uint32_t delta, int type, std::string_view data);
  // F0, count, bytes.
  TrackBuilder& sysex(uint32_t delta, std::string_view data);
  // Bytes appended as they are, delta time included if any.
  TrackBuilder& raw(std::string_view data);
  // FF 2F 00.
  TrackBuilder& end(uint32_t delta = 0);

  const std::string& str() const { return data_; }
  // Implicit, so a builder reads naturally in smf({...}) and track(...).
  operator std::string() const { return data_; }        // NOLINT
  operator std::string_view() const { return data_; }   // NOLINT

 private:
  TrackBuilder& channel(uint32_t delta, int status, int ch, std::string_view data);
  std::string data_;
};

// A whole file: the header (with ntracks = the number of tracks given), then
// one "MTrk" chunk around each track's data.
std::string smf(int format, int division, const std::vector<std::string>& tracks);

}  // namespace peltrix::test
