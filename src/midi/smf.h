// The Standard MIDI File format as every reader and writer here spells it:
// its status bytes and meta types, the variable-length number, the one event
// record, and the head of an event, read under one of two sets of rules: the
// converter's own, which its output depends on byte for byte, and strict
// rules for a file that must be read exactly as it was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace peltrix {

// The status bytes of the channel messages, channel 0: the channel is the
// low four bits.
inline constexpr int kNoteOff = 0x80;
inline constexpr int kNoteOn = 0x90;
inline constexpr int kKeyPressure = 0xA0;
inline constexpr int kControl = 0xB0;
inline constexpr int kProgram = 0xC0;
inline constexpr int kChannelPressure = 0xD0;
inline constexpr int kPitchBend = 0xE0;
// The status bytes a chunk holds besides channel messages.
inline constexpr int kSysex = 0xF0;        // a system-exclusive message
inline constexpr int kSysexEscape = 0xF7;  // its continuation, or bytes sent as they stand
inline constexpr int kMeta = 0xFF;         // a meta event: type, length, data

// The meta types read or written here. Types 0x01 to 0x0F are texts.
inline constexpr int kMetaFirstText = 0x01;
inline constexpr int kMetaCopyright = 0x02;
inline constexpr int kMetaTrackName = 0x03;
inline constexpr int kMetaInstrument = 0x04;
inline constexpr int kMetaMarker = 0x06;
inline constexpr int kMetaLastText = 0x0F;
inline constexpr int kMetaEndOfTrack = 0x2F;
inline constexpr int kMetaTempo = 0x51;
inline constexpr int kMetaTimeSignature = 0x58;

// A status byte of a channel message.
constexpr bool is_channel_status(int status) { return status >= 0x80 && status < 0xF0; }
// The data bytes a channel message of `status` carries: one for a program
// change or channel pressure, two for the rest.
constexpr int data_bytes(int status) {
  return (status & 0xF0) == kProgram || (status & 0xF0) == kChannelPressure ? 1 : 2;
}

// One event at its tick: a channel message with its status byte (running
// status resolved), a meta event (0xFF, type, length, data) or a
// system-exclusive event (0xF0 or 0xF7, length, data), as its bytes.
struct MidiEvent {
  int64_t tick;
  uint8_t rank;  // to be written at one tick: lower first (note-offs 0, the rest 1)
  std::string bytes;
};

// The channel (0 to 15) of a channel message; -1 for any other event.
int event_channel(const MidiEvent& e);
// The meta event's type; -1 for any other event.
int meta_type(const MidiEvent& e);
// A meta event's data.
std::string_view meta_data(const MidiEvent& e);
// A tempo meta event's microseconds a quarter note; 0 for any other event,
// or one too short to hold them.
uint32_t meta_tempo(const MidiEvent& e);

// What a reader does with what a file may get wrong.
struct ReadRules {
  // The running status in force at the start of each pass over a chunk:
  // 0x80, so that data bytes there read as a note-off on channel 1, or 0,
  // so that a data byte with no status before it is an error.
  uint8_t first_status;
  // The most bytes a variable-length number may have; 0 for any number of
  // bytes, the number kept modulo 2^32.
  int vlq_bytes;
};
// The converter's rules. Beyond these, it reads a chunk past its length up
// to its end-of-track event and raises its errors at byte offsets of the
// file (midi_input.h).
inline constexpr ReadRules kConverterRules{0x80, 0};
// Rules for a file read whole and exactly: a re-saved export.
inline constexpr ReadRules kStrictRules{0, 4};

// A variable-length number, from `next()`'s bytes: seven bits a byte, most
// significant first, the last byte with its top bit clear. False when it
// runs longer than `rules` allow.
template <typename Next>
inline bool read_vlq(Next&& next, const ReadRules& rules, uint32_t& v) {
  uint8_t b = next();
  v = b & 0x7Fu;
  for (uint32_t n = 1; b & 0x80; ++n) {
    if (rules.vlq_bytes && n == static_cast<uint32_t>(rules.vlq_bytes)) return false;
    b = next();
    v = (v << 7) | (b & 0x7Fu);
  }
  return true;
}

// What an event's head turned out to be.
enum class Head : uint8_t {
  kChannel,   // a channel message, its data bytes read
  kSysex,     // 0xF0 or 0xF7; its length comes next
  kMeta,      // 0xFF and the type read; the length comes next
  kSystem,    // 0xF1 to 0xFE, which no chunk may hold
  kNoStatus,  // a data byte with no running status to take
};

struct EventHead {
  uint8_t status = 0;  // running status resolved
  uint8_t data1 = 0;   // a channel message's first data byte, a meta event's type
  uint8_t data2 = 0;   // a channel message's second data byte (0 with one)
};

// A channel message's bytes, status first, from its head.
inline std::string message_bytes(const EventHead& h) {
  std::string b{static_cast<char>(h.status), static_cast<char>(h.data1)};
  if (data_bytes(h.status) == 2) b += static_cast<char>(h.data2);
  return b;
}

// The head of an event after its delta time, under `rules`: its status
// byte, or the running status `running` when a data byte stands there, then a channel
// message's data bytes or a meta event's type. `running` takes each channel
// message's status byte; meta and system-exclusive events leave it.
template <typename Next>
inline Head read_head(Next&& next, const ReadRules& rules, uint8_t& running, EventHead& h) {
  h.status = next();
  if (h.status < 0x80) {
    // Under rules that start a chunk with a running status, one is always in force.
    if (!rules.first_status && !running) return Head::kNoStatus;
    h.data1 = h.status;
    h.status = running;
  } else if (h.status < kSysex) {
    running = h.status;
    h.data1 = next();
  } else {
    h.data1 = h.status == kMeta ? next() : 0;
    h.data2 = 0;
    return h.status == kMeta                                ? Head::kMeta
           : h.status == kSysex || h.status == kSysexEscape ? Head::kSysex
                                                            : Head::kSystem;
  }
  h.data2 = data_bytes(h.status) == 2 ? next() : 0;
  return Head::kChannel;
}

}  // namespace peltrix
