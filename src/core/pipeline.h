// The one pipeline of a conversion: the MIDI header, the conductor list of
// the first track, then every channel of every track that holds a note (up to
// 16 output tracks), each run through the list passes in their fixed order
// and written. Every caller that needs a song's events goes through it: the
// converter to write the text, the renderer to draw the notes as read, the
// tests to see the lists the passes leave. It may stop after the reading or
// after the list passes and hand each output track's list over instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text_out.h"
#include "core/run_state.h"
#include "events/event.h"
#include "midi/midi_input.h"
#include "peltrix/io.h"
#include "peltrix/peltrix.h"
#include "peltrix/report.h"

namespace peltrix {

// How far the pipeline goes.
enum class Stop {
  kAfterReading,  // each output track's channel events as read: ticks, notes with their lengths
  kAfterPasses,   // each output track's list in absolute clocks, bars, ties, key shift and waits in it
  kWritten,       // the whole assembler text
};

// One output track's list as the pipeline hands it over when it stops early.
struct TrackList {
  int32_t track_no;     // 1 to 16
  int chunk;            // the track chunk it comes from, from 1
  uint8_t channel;      // 0 to 15
  const Event* events;  // closed by EV_END; valid during the call only
};

struct PipelineRun {
  Stop stop = Stop::kWritten;
  TextOut* text = nullptr;  // where the text goes, for kWritten
  std::function<void(const TrackList&)> on_track;  // for the early stops
  Conversion conv;
  std::string console;      // the progress line of each output track written
  std::string diagnostics;  // the warnings, each a whole "peltrix: " line
  Report* report = nullptr;  // filled with what the conversion changed, when given
};

// Runs the pipeline over the MIDI bytes of `midi` with the settings' options,
// names (fn1 names the input in every message) and extensions. A failure
// leaves as an Error with the place in the song added; what `run` gathered
// until then stays in it.
void run_pipeline(MidiInput& in, ByteSource& midi, Buffers& buf, const Settings& settings, PipelineRun& run);

// After a conversion that stopped at 16 output tracks: names each channel
// with notes that was left out. Reads the rest of the file in a way that
// cannot fail; whatever it meets there changes nothing but the warnings.
// Each such channel goes in `report` too, when given.
void warn_left_out(MidiInput& in, Buffers& buf, const Conversion& conv, std::string& diagnostics,
                   Report* report = nullptr);

}  // namespace peltrix
