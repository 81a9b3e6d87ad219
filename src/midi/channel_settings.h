// Channel settings across track chunks. A MIDI channel's settings (its
// program, volume, pan, pedal, expression, parameters, bend, and the
// controllers the driver takes as its own settings) reach every note on the
// channel, whatever chunk holds them; the converter writes one output track
// per chunk and channel with notes, so the settings of a chunk that has no
// notes on the channel would reach no track. They are told of, and with
// --channel-settings (and, for what each reads, --sustain, --expression and
// --bend-range) merged into every output track of the channel, at their
// times; at one time, in the file order of the chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "events/event.h"
#include "midi/channel.h"
#include "peltrix/settings.h"

namespace peltrix {

// Whether an event of a channel is one of its settings.
bool is_channel_setting(const Event& e);

// The settings of one channel in one chunk (ticks, in file order): of a
// chunk without notes on the channel, or of one with notes, with where its
// last note ends.
struct ChunkSettings {
  int chunk;
  uint8_t channel;
  std::vector<Event> events;
  int64_t notes_end = 0;  // with notes: the end of the latest note, in ticks
};

// What the conversion met, chunk by chunk, to tell of the settings that reach
// no track.
struct ChannelSettingsLog {
  std::vector<ChunkSettings> note_less;
  std::vector<ChunkSettings> noted;
  // How ticks become the driver's clocks: settings on one clock are one to it.
  int32_t tbs = 1;
  int division = 0;
};
// Adds the chunk just decoded to the log.
void log_chunk(const TrackChannels& track, int chunk, ChannelSettingsLog& log);

// Settings of a chunk without notes on a channel that the notes of other
// chunks on it play without: the kind (a controller number, -1 the program,
// -2 the bend), the first of them and the chunks whose notes miss them. A
// setting is missed by a chunk whose notes sound after it and whose own
// value of it, as its track has it on that clock, is another (the same
// value set by the chunk on the same clock, or still in force there, is
// nothing missed); a controller the driver ignores is missed by nobody.
struct LostSetting {
  int kind;
  Event first;
  std::vector<int> chunks;
};
std::vector<LostSetting> lost_settings(const ChannelSettingsLog& log, const ChunkSettings& note_less);
// Whether an option keeps a setting of the kind, and which (in `id`).
bool option_keeping(int kind, OptionId& id);

// The settings of note-less chunks, by channel, that the options merge in.
struct ForeignSettings {
  struct Setting {
    Event e;  // ticks
    int chunk;
  };
  std::vector<Setting> by_channel[16];
  bool any = false;
};
// Whether the extensions merge settings of other chunks, and which.
bool merges_settings(const Extensions& ext);
bool merged_setting(const Event& e, const Extensions& ext);
// Whether --sustain, --expression or --bend-range, as `ext` has them on,
// reads the controller from every chunk on the channel.
bool option_reads(int controller, const Extensions& ext);
// Adds the settings the options merge from the chunk just decoded.
void gather_chunk(const TrackChannels& track, int chunk, const Extensions& ext, ForeignSettings& out);

// Merges the settings of `channel` from chunks other than `chunk` into the
// channel's list `list` (ticks, closed by its EV_END), through `scratch` (both
// `capacity` events; they are swapped); `foreign` marks each merged event.
void merge_settings(Event*& list, Event*& scratch, int capacity, const ForeignSettings& settings, int chunk,
                    uint8_t channel, std::vector<uint8_t>& foreign);

// After the performance is shaped: takes out the merged events no option
// writes (without --channel-settings, all but the volume --expression
// wrote, when it did, and the bend range --bend-range wrote).
void drop_unwritten(Event* list, std::vector<uint8_t>& foreign, const Extensions& ext, bool expression_written);

}  // namespace peltrix
