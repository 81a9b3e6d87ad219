// Gathering the report of a conversion (peltrix/report.h) as the pipeline
// goes: each output track's notes as read against the same notes in clocks,
// the controllers written as waits alone, and the bytes the text assembles to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "peltrix/io.h"
#include "peltrix/report.h"

namespace peltrix {

// One channel's notes and controllers as read (ticks), kept until the same
// notes are in clocks.
struct ReportScratch {
  std::vector<Event> notes;
  std::map<int, ControllerLeftOut> controllers;
};

// The channel's list as read and shaped (ticks, file order).
void report_read(const Event* list, ReportScratch& scratch);
// The same notes in clocks, in the same order (the list after scaling), and
// the notes of no length the channel's reading left out: the track's report.
void report_scaled(const Event* list, const ReportScratch& scratch, const ChannelScan* read, const MidiInput& in,
                   const Conversion& conv, int32_t tbs, TrackReport& out);

// The tempo changes of the conductor list (ticks) the driver plays otherwise
// than the song has them, one entry per kind: the first, the count, the last.
void report_tempo(const MidiInput& in, const Conversion& conv, const Event* conductor, int32_t tbs, Report& out);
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
