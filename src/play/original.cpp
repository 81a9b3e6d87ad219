#include "play/original.h"

#include "core/pipeline.h"
#include "driver/lengths.h"

namespace peltrix::render {

void read_original(std::string_view bytes, int32_t tbs, bool sustain, std::vector<std::vector<Note>>& tracks) {
  tracks.clear();
  // The original is only drawn: it is read as far as any run of the
  // converter could read it, whatever options it was converted with.
  Settings settings;
  settings.options.tbs = tbs;
  settings.extensions.max_events = kMaxEventsLimit;
  settings.extensions.close_notes = true;
  settings.extensions.sustain = sustain;
  MemorySource source(bytes.data(), bytes.size());
  MidiInput in;
  Buffers buf;
  PipelineRun run;
  run.stop = Stop::kAfterReading;
  run.on_track = [&](const TrackList& t) {
    std::vector<Note>& notes = tracks.emplace_back();
    for (const Event* e = t.events; !is_end(*e); ++e) {
      if (!is_note(*e)) continue;
      notes.push_back(Note{ticks_to_clocks(e->time, tbs, in.division), ticks_to_clocks(e->value, tbs, in.division),
                           static_cast<uint8_t>(e->kind - EV_NOTE), e->param});
    }
  };
  run_pipeline(in, source, buf, settings, run);
}

}  // namespace peltrix::render
