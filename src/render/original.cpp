/*
 * Reads a MIDI file's bytes with the converter's own reader and keeps a list of notes for each
 * channel that has a note on each track, at most 16 lists in all, with ticks turned into driver
 * clocks.
 */
#include "render/original.h"

#include <memory>

#include "events/event.h"
#include "midi/channel.h"
#include "midi/midi_input.h"

namespace peltrix::render {

void read_original(std::string_view bytes, int32_t tbs, std::vector<std::vector<Note>>& tracks) {
  tracks.clear();
  MidiInput in;
  in.data = reinterpret_cast<const uint8_t*>(bytes.data());
  in.size = static_cast<int64_t>(bytes.size());
  in.name = "";
  auto channels = std::make_unique<TrackChannels>();
  std::vector<Event> list(kWorkCapacity);
  try {
    read_header(in);
    in.next_chunk_pos = in.first_chunk_pos;
    // Clocks per quarter note: a tick becomes tick * scale / division, so at division 480 and tbs
    // 1, tick 960 is 48 clocks.
    const int64_t scale = int64_t{24} * tbs;
    for (int t = 1; t <= in.num_tracks && tracks.size() < 16; ++t) {
      next_track(in);
      decode_track(in, *channels);
      for (int ch = 0; ch < 16 && tracks.size() < 16; ++ch) {
        ChannelResult keys;
        read_channel(*channels, static_cast<uint8_t>(ch), in.name, list.data(), kWorkCapacity, keys);
        if (keys.key_min == 255) continue;  // no note: no output track
        std::vector<Note>& notes = tracks.emplace_back();
        for (const Event* e = list.data(); !is_end(*e); ++e) {
          if (!is_note(*e)) continue;
          notes.push_back(Note{e->time * scale / in.division, int64_t{e->value} * scale / in.division,
                               static_cast<uint8_t>(e->kind - EV_NOTE), e->param});
        }
      }
    }
  } catch (const RunError&) {
    // Any read error becomes one error with no line.
    throw RenderError{0, "not a MIDI file the converter reads"};
  }
}

}  // namespace peltrix::render
