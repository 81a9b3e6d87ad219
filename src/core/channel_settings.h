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

#include "events/event.h"
#include "midi/channel.h"
#include "peltrix/settings.h"

namespace peltrix {

// Whether an event of a channel is one of its settings.
bool is_channel_setting(const Event& e);

// The settings of one channel in a chunk that has no notes on it.
struct NoteLessSettings {
  int chunk;
  uint8_t channel;
  std::vector<int> controllers;  // the kinds met, in first-met order: a controller number, or -1 program, -2 bend
  Event first;                   // the first of them (ticks)
};

// What the conversion met, chunk by chunk, to tell of the settings that reach
// no track.
struct ChannelSettingsLog {
  std::vector<NoteLessSettings> note_less;
  std::vector<uint16_t> notes;  // per chunk from 1 (index chunk - 1): a bit per channel with notes
};
// Adds the chunk just decoded to the log.
void log_chunk(const TrackChannels& track, int chunk, ChannelSettingsLog& log);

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
