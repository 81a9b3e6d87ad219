// A MidiInput over bytes held by the test, and the two reading passes run the
// way the conversion loop runs them, with their result as text: the list as
// dumped, or the console text of the error that ended the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/dump.h"
#include "midi/channel.h"
#include "midi/conductor.h"
#include "midi/midi_input.h"
#include "builder/smf.h"

namespace peltrix::test {

inline constexpr char kInputName[] = "song.mid";

// Owns the bytes the input reads; not copyable, since the input points into them.
struct MemFile {
  std::string bytes;
  MidiInput in;

  explicit MemFile(std::string b) : bytes(std::move(b)) {
    in.data = reinterpret_cast<const uint8_t*>(bytes.data());
    in.size = static_cast<int64_t>(bytes.size());
    in.name = kInputName;
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
};

inline std::string invalid_input() { return error_text(Msg::kInvalid, kInputName); }

// Header, then the first track chunk's conductor events.
inline std::string conductor_of(const std::string& file, int32_t tbs = 1, int32_t* blk_count = nullptr,
                                int capacity = kConductorCapacity) {
  MemFile f(file);
  std::vector<Event> list = junk_list(static_cast<size_t>(capacity));
  int32_t blk = 0;
  std::vector<Meter> meters;
  const std::string err = error_of([&] {
    read_header(f.in);
    f.in.next_chunk_pos = f.in.first_chunk_pos;
    next_track(f.in);
    read_conductor(f.in, list.data(), capacity, tbs, blk, meters);
  });
  if (blk_count) *blk_count = blk;
  return err.empty() ? dump(list.data()) : err;
}

// The conductor events of a format 0 file holding `track_data`.
inline std::string conductor_track(const std::string& track_data, int32_t tbs = 1) {
  return conductor_of(smf(0, 96, {track_data}), tbs);
}

// Header, then track chunk `track_no` (from 1) decoded and `channel` extracted.
inline std::string channel_of(const std::string& file, int channel, ChannelResult* keys = nullptr,
                              int capacity = kWorkCapacity, int track_no = 1) {
  MemFile f(file);
  std::vector<Event> list = junk_list(static_cast<size_t>(capacity));
  ChannelResult result;
  result.key_min = 17;
  result.key_max = 17;
  const std::string err = error_of([&] {
    read_header(f.in);
    f.in.next_chunk_pos = f.in.first_chunk_pos;
    for (int t = 1; t <= track_no; ++t) next_track(f.in);
    auto track = std::make_unique<TrackChannels>();
    decode_track(f.in, *track);
    read_channel(*track, static_cast<uint8_t>(channel), kInputName, list.data(), capacity, result);
  });
  if (keys) *keys = result;
  return err.empty() ? dump(list.data()) : err;
}

// `channel` of a format 0 file holding `track_data`.
inline std::string channel_track(const std::string& track_data, int channel = 0, ChannelResult* keys = nullptr) {
  return channel_of(smf(0, 96, {track_data}), channel, keys);
}

}  // namespace peltrix::test
