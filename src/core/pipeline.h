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
#include "peltrix/io.h"
#include "base/capacity.h"
#include "events/event.h"
#include "events/passes.h"
#include "midi/channel.h"
#include "midi/conductor.h"
#include "midi/midi_input.h"
#include "peltrix/peltrix.h"
#include "peltrix/report.h"

namespace peltrix {

// The buffers of the run, allocated once and reused for every song. The
// lists start at the classic capacities; only --max-events lets them grow,
// and only when a song fills them.
struct Buffers {
  Event* lbuf1 = nullptr;  // `work_capacity` events
  Event* lbuf2 = nullptr;  // `work_capacity` events
  Event* sbuf1 = nullptr;  // `conductor_capacity` events: the conductor list
  TrackChannels* channels = nullptr;  // the current track, every channel with its per-key counters
  PatternTables patterns;             // the pattern search's table of the bar lines of lbuf1
  int work_capacity = kWorkCapacity;
  int conductor_capacity = kConductorCapacity;
  // How far they may grow in this song.
  int32_t work_limit = kWorkCapacity;
  int32_t conductor_limit = kConductorCapacity;
  // The blocks behind the lists and how many events they hold.
  std::unique_ptr<Event[]> work_store[2];
  std::unique_ptr<Event[]> conductor_store;
  std::unique_ptr<TrackChannels[]> channel_store;
  int work_allocated = 0;
  int conductor_allocated = 0;
};

// Allocates the lists at their classic capacities, in the order and under the
// names the out-of-memory message has always used (lbuf1, lbuf2, sbuf1,
// kontbl). Does nothing when they are there already.
void reserve_buffers(Buffers& buf);

// The shared counters of the conversion.
struct Conversion {
  int32_t track_no = 1;
  uint8_t channel = 0;
  int32_t blk_count = 0;
  // Where the 16th output track was found, when the loop stopped there.
  int stop_track = 0;
  int stop_channel = 0;
  // The first track's time signatures in ticks, as the conductor pass read
  // them: the diagnostics count bars and beats with them.
  std::vector<Meter> meters;
  // Block markers read from texts that are no text or marker events.
  std::vector<TextMarker> text_markers;
};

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
// leaves as a RunError with the place in the song added; what `run` gathered
// until then stays in it.
void run_pipeline(MidiInput& in, ByteSource& midi, Buffers& buf, const Settings& settings, PipelineRun& run);

// After a conversion that stopped at 16 output tracks: names each channel
// with notes that was left out. Reads the rest of the file in a way that
// cannot fail; whatever it meets there changes nothing but the warnings.
// Each such channel goes in `report` too, when given.
void warn_left_out(MidiInput& in, Buffers& buf, const Conversion& conv, std::string& diagnostics,
                   Report* report = nullptr);

}  // namespace peltrix
