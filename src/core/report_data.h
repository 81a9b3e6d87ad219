// Gathering the report of a conversion (peltrix/report.h) as the pipeline
// goes: each output track's notes as read against the same notes in clocks,
// the controllers written as waits alone, and the bytes the text assembles to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "events/performance.h"
#include "midi/channel.h"
#include "peltrix/io.h"
#include "peltrix/report.h"

namespace peltrix {

// One channel's notes and controllers as read (ticks), kept until the same
// notes are in clocks.
struct ReportScratch {
  std::vector<Event> notes;
  std::map<int, ControllerLeftOut> controllers;
};

// A name from the file as a report line can hold it: printable ASCII, the
// rest as '?', spaces at the ends taken off.
std::string printable(const std::string& bytes);

// The number a bend's fine byte is told under among the controllers left out.
inline constexpr int kBendFineByte = -2;

// The channel's list as read and shaped (ticks, file order); with
// --sustain (`sustain`) the pedal is played, not left out.
void report_read(const Event* list, bool sustain, ReportScratch& scratch);

// What the reading and the shaping of the channel counted as they met it.
struct ChannelRead {
  const ChannelScan* scan = nullptr;      // null: nothing
  Dropped no_length;                      // --sustain: notes of no length the pedal let go at once
  const Dropped* held_to_pedal = nullptr;  // --sustain: notes held to the pedal's release
  int32_t end_time = 0;                   // the track's end
  bool keep_ends = false;                 // --keep-ends: a length is its end's clock less its start's
};
// The same notes in clocks, in the same order (the list after scaling), and
// what the reading counted: the track's report, each note of the channel
// under the change that matters most.
void report_scaled(const Event* list, const ReportScratch& scratch, const ChannelRead& read, const MidiInput& in,
                   const Conversion& conv, int32_t tbs, TrackReport& out);
// The notes of a channel as read: those kept, those never closed and those
// left out as they were met.
int32_t notes_read(const ChannelScan& c);

// The tempo the first track chunk sets at `tick` (`conductor`: its tempo
// changes, ticks, in order), in microseconds a quarter note: 500,000 before
// the first, as every MIDI player starts.
int32_t first_chunk_tempo(const std::vector<Event>& conductor, int32_t tick);
// That tempo in beats per minute; 0 where the first chunk sets a tempo of 0
// microseconds, which no beat comes from.
int64_t first_chunk_bpm(const std::vector<Event>& conductor, int32_t tick);
// Of the tempo changes of a chunk other than the first, those that set
// another beat than the first chunk's where they stand: the tempo is read
// from the first chunk only, so the song plays at another speed from there.
std::vector<Event> tempos_not_played(const std::vector<Event>& conductor, const std::vector<Event>& tempos);
void report_tempo_elsewhere(const MidiInput& in, const Conversion& conv, const std::vector<Event>& conductor,
                            const std::vector<Event>& not_played, int chunk, Report& out);
// Time signatures of chunks other than the first that are not the first
// chunk's where they stand: bars are counted from the first chunk's only.
// Gathered over the song, told once.
struct MetersElsewhere {
  int32_t count = 0;
  int chunk = 0;  // where the first is
  Meter first{};
};
void note_meters_elsewhere(const std::vector<Meter>& first_chunk, const std::vector<Meter>& meters, int chunk,
                           MetersElsewhere& found);
// "3/4".
std::string meter_words(const Meter& m);
void report_meters_elsewhere(const MidiInput& in, const Conversion& conv, const MetersElsewhere& found, Report& out);

// The system-exclusive messages of track chunk `chunk`, one entry a kind.
void report_sysex(const MidiInput& in, const Conversion& conv, const std::vector<Event>& sysex, int chunk,
                  Report& out);

// The tempo changes of the conductor list (ticks) the driver plays otherwise
// than the song has them, one entry per kind: the first, the count, the last.
void report_tempo(const MidiInput& in, const Conversion& conv, const Event* conductor, int32_t tbs, Report& out);
// The song's notes and those played, from the tracks' counts and the
// channels that make no track.
void total_notes(Report& report);

// A channel no output track holds (kTrackLeftOut, kNoLengthOnly): `count`
// notes from `first` to `last`, or the channel alone when `count` is 0.
void report_channel(SongChangeKind kind, int chunk, int channel, int32_t count, const Event* first,
                    const Event* last, const MidiInput& in, const Conversion& conv, Report& out);

// A channel of track chunk `chunk` that makes no track, its notes all of no
// length (or doubled onto one of no length): reported when it had any.
void report_no_length_channel(int chunk, int channel, const ChannelScan& c, const MidiInput& in,
                              const Conversion& conv, Report& out);

// Counts the bytes the text assembles to, track by track, as it passes to
// `next` (null: the text goes nowhere). Tracks are found by their labels.
class AssembledBytes final : public TextSink {
 public:
  AssembledBytes(TextSink* next, std::string label) : next_(next), label_(std::move(label)) {}
  bool write(const char* data, size_t n) override;
  bool close() override { return next_ ? next_->close() : true; }
  int error_number() const override { return next_ ? next_->error_number() : 0; }
  // The bytes of output track `t` (from 1), and of the whole song.
  int64_t track(int t) const { return t >= 1 && t <= static_cast<int>(tracks_.size()) ? tracks_[t - 1] : 0; }
  int64_t song() const;

 private:
  void line(const std::string& l);
  TextSink* next_;
  std::string label_;
  std::string pending_;
  std::vector<int64_t> tracks_;
  int64_t header_ = 0;
  bool in_header_ = false;
};

}  // namespace peltrix
