// The report of a conversion (peltrix/report.h) in words a musician reads:
// per output track the notes changed, grouped where many of one kind come in
// a row, the starts moved, the controllers left out and the bytes; then the
// song's bytes and what compression saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peltrix/peltrix.h"

namespace peltrix {

std::string report_text(const Report& report, const Settings& settings);

// One line of a track's report, and the tick of the first note or event it
// names (-1: none).
struct ReportLine {
  std::string words;
  int32_t tick;
  std::optional<ChangeKind> kind = std::nullopt;  // the notes' change, when the line names one kind
  bool heard = true;     // a listener notices it; else small print
  int track = 0;         // the output track it is about (0: the song)
  bool heading = false;  // a heading of the lines after it (a track, the song), not a change
};
// A track's lines: the changes of each kind, grouped where many come, the
// controllers left out, what an option applied; those a listener notices
// first.
std::vector<ReportLine> track_lines(const TrackReport& t, const Report& report);
// "Track 1 "Trumpet" (track chunk 2, channel 1)".
std::string track_heading(const TrackReport& t);

// The report for a listener: "What you will hear" (notes left out or cut,
// lengths, legato gaps, tempo, whole settings), then "The small print"
// (moves under a clock, velocity steps, bytes); each under its headings.
struct ReportSection {
  std::string title;
  std::vector<ReportLine> lines;
};
std::vector<ReportSection> report_sections(const Report& report);

// One change's line, as the report writes it: a note's ("bar 1 beat 2: C3
// shortened by 12 ticks (3 clocks, a 32nd note)"), or a count of notes of a
// kind the reading meets ("bars 3-7: 5 notes cut short by ...").
std::string change_words(const NoteChange& change, const Report& report);
// What the song as a whole plays otherwise: "bar 1 beat 1: tempo 75 bpm plays as 74: ...".
std::string song_change_words(const SongChange& c);
// A controller left out: "controller 0 (bank select) left out (...): 2 times, ...".
std::string controller_left_out_words(const ControllerLeftOut& c);
// With --sustain: "3 notes lengthened to the pedal's release (--sustain), ...".
std::string held_to_pedal_words(const TrackReport& t);
// "The song has 120 notes: 118 played, 2 left out.": every note of the song counted once.
std::string notes_words(const Report& r);
// The line every report begins its notes with: how notes are named.
extern const char kNoteNaming[];

}  // namespace peltrix
