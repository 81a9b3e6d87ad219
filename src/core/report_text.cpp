#include "core/report_text.h"

#include <algorithm>
#include <cstdlib>

#include "base/option_table.h"
#include "core/diagnostics.h"
#include "core/report_data.h"
#include "driver/controllers.h"
#include "driver/lengths.h"
#include "driver/note_names.h"
#include "driver/tempo.h"

namespace peltrix {
namespace {

// Changes of one kind in a track, from this many on, are told as one line.
constexpr size_t kGroupFrom = 4;

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "a 32nd note" for 3 clocks at 24 a quarter note.
std::string note_value(int32_t clocks, int clocks_per_quarter) {
  const int whole = 4 * clocks_per_quarter;
  if (clocks <= 0 || whole % clocks != 0) return std::to_string(clocks) + "/" + std::to_string(whole) + " of a whole note";
  switch (whole / clocks) {
    case 1: return "a whole note";
    case 2: return "a half note";
    case 4: return "a quarter note";
    case 8: return "an eighth note";
    default: break;
  }
  const int n = whole / clocks;
  const int last = n % 10;
  const char* th = (n % 100 >= 11 && n % 100 <= 13) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
  return std::string(n == 8 || n == 11 || n == 18 ? "an " : "a ") + std::to_string(n) + th + " note";
}

std::string song_place_words(int chunk, int channel) {
  return "track chunk " + std::to_string(chunk) + ", channel " + std::to_string(channel);
}

std::string chunk_words(const SongChange& c) { return "track chunk " + std::to_string(c.chunk); }

std::string sysex_words(SysexKind k) {
  switch (k) {
    case SysexKind::kMasterVolume: return "master volume";
    case SysexKind::kGmReset: return "GM reset";
    case SysexKind::kGsReset: return "GS reset";
    case SysexKind::kXgReset: return "XG reset";
    case SysexKind::kOther: break;
  }
  return "message of no kind told here";
}

std::string place(const NoteChange& c) { return "bar " + std::to_string(c.bar) + " beat " + std::to_string(c.beat); }

// "bar 3" or "bars 3-7": from the first to the last of the changes.
std::string bar_range(int32_t first, int32_t last) {
  return first == last ? "bar " + std::to_string(first) : "bars " + std::to_string(first) + "-" + std::to_string(last);
}

// `num` / `den` as a person writes an amount: whole, or with up to three
// decimals when that is exact, else rounded to two with "about".
std::string amount(int64_t num, int64_t den) {
  if (den == 0) return "?";
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (num % den == 0) return std::to_string(num / den);
  int places = 0;
  for (int64_t scale = 10; scale <= 1000; scale *= 10) {
    ++places;
    if (num * scale % den != 0) continue;
    const int64_t v = num * scale / den;
    const int64_t mag = v < 0 ? -v : v;
    std::string fraction = std::to_string(mag % scale);
    fraction = std::string(static_cast<size_t>(places) - fraction.size(), '0') + fraction;
    return std::string(v < 0 ? "-" : "") + std::to_string(mag / scale) + "." + fraction;
  }
  const int64_t hundredths = (num * 100 + den / 2) / den;
  return "about " + std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") +
         std::to_string(hundredths % 100);
}

// "3 clocks", "1 clock", "3.5 clocks": units after an exact amount.
std::string counted(const std::string& amount_text, const char* one, const char* many) {
  return amount_text + " " + (amount_text == "1" ? one : many);
}

// Why a note ends earlier, in the words of one note or of many.
std::string rounded_down(const Report& r, bool many) {
  if (r.ends_kept) return many ? "their ends are rounded down to the clock" : "its end is rounded down to the clock";
  return many ? "their starts and their lengths are each rounded down to the clock"
              : "its start and its length are each rounded down to the clock";
}

// A join the rounding opened, and the option that keeps it; one the length
// table opened, and the option that writes exact lengths.
std::string rounding_gap(const std::string& who, const Report& r) {
  return who + " joined the next note, and a gap now comes between" +
         (r.ends_kept ? std::string() : " (" + option_flag(OptionId::kKeepEnds) + " keeps such notes joined)");
}
std::string table_gap(const std::string& who, const Report& r) {
  (void)r;
  return who + " joined the next note, and the length table's steps leave a gap (" +
         option_flag(OptionId::kExactGate) + " writes exact lengths)";
}

// A length change in the song's ticks and the driver's clocks, both exact:
// the note was `before` ticks long and is written `clocks` clocks from its
// length rounded to the clock.
// How much a length changed, in clocks times the division: exact in both
// units (ticks are this over the clocks a quarter note, clocks this over the
// division).
int64_t length_change_units(const NoteChange& c, const Report& r) {
  const int32_t tbs = r.clocks_per_quarter / kClocksPerQuarter;
  const int64_t written = c.written > 0 ? c.written : ticks_to_clocks(c.before, tbs, r.division) + c.clocks;
  const int64_t diff = written * r.division - int64_t{c.before} * r.clocks_per_quarter;
  return diff < 0 ? -diff : diff;
}

std::string length_change(const NoteChange& c, const Report& r, int32_t& exact_clocks_whole) {
  const int cpq = r.clocks_per_quarter;
  const int64_t mag = length_change_units(c, r);
  exact_clocks_whole = mag % r.division == 0 ? static_cast<int32_t>(mag / r.division) : -1;
  std::string clocks = counted(amount(mag, r.division), "clock", "clocks");
  if (exact_clocks_whole > 0) clocks += ", " + note_value(exact_clocks_whole, cpq);
  return counted(amount(mag, cpq), "tick", "ticks") + " (" + clocks + ")";
}

std::string one_change(const NoteChange& c, const Report& r) {
  const std::string note = pitch_name(c.key);
  int32_t whole = 0;
  switch (c.kind) {
    case ChangeKind::kShortened:
    case ChangeKind::kLengthened:
      return place(c) + ": " + note + (c.kind == ChangeKind::kShortened ? " shortened by " : " lengthened by ") +
             length_change(c, r, whole) + (c.gap ? "; " + table_gap("it", r) : "");
    case ChangeKind::kVelocity:
      return place(c) + ": " + note + " velocity " + std::to_string(c.before) + " written as " + std::to_string(c.after);
    case ChangeKind::kLeftOut:
      return place(c) + ": " + note + " left out: a note of no length (its note-off at its note-on)";
    case ChangeKind::kMerged:
      return place(c) + ": " + note + " left out: a later note of its key falls on the same clock";
    case ChangeKind::kCut:
      return place(c) + ": " + note + " cut short by the next " + note + ", which starts before its note-off";
    case ChangeKind::kDoubled:
      return place(c) + ": " + note + " played once: a second note-on of " + note + " at the same tick";
    case ChangeKind::kEndEarlier:
      return place(c) + ": " + note + " ends " + counted(amount(c.earlier, r.division), "clock", "clocks") +
             " earlier: " + rounded_down(r, false) + (c.gap ? "; " + rounding_gap("it", r) : "");
  }
  return "";
}

// The kinds the reading counts as it meets them, one line each however many:
// "bars 3-7: 5 notes cut short by the next note-on of their key, ...".
std::string counted_change(const NoteChange& c, const Report& r) {
  if (c.count <= 1) return one_change(c, r);
  const std::string notes = plural(c.count, "note", "notes");
  const std::string first = ", the first " + pitch_name(c.key) + " at " + place(c);
  const std::string bars = bar_range(c.bar, c.last_bar) + ": ";
  switch (c.kind) {
    case ChangeKind::kCut:
      return bars + notes + " cut short by the next note-on of their key, before their note-off" + first;
    case ChangeKind::kDoubled:
      return bars + notes + " played once: a second note-on of their key at the same tick" + first;
    default: break;
  }
  return bars + notes + " of no length (note-off at the note-on) left out" + first;
}

// A run of changes of one kind: "bars 12-40: 212 notes shortened by up to 3 clocks".
std::string grouped(const std::vector<NoteChange>& run, const Report& r) {
  const NoteChange& a = run.front();
  const NoteChange& b = run.back();
  const std::string bars = bar_range(a.bar, b.bar);
  int32_t most = 0;
  int64_t most_length = 0;  // in length_change_units
  int64_t gaps = 0;
  for (const NoteChange& c : run) {
    gaps += c.gap ? 1 : 0;
    if (c.kind == ChangeKind::kEndEarlier) {
      most_length = std::max<int64_t>(most_length, c.earlier);
      continue;
    }
    if (c.kind == ChangeKind::kVelocity) {
      most = std::max(most, std::abs(c.after - c.before));
      continue;
    }
    most_length = std::max(most_length, length_change_units(c, r));
  }
  const std::string up_to = counted(amount(most_length, r.division), "clock", "clocks");
  const std::string notes = plural(static_cast<int64_t>(run.size()), "note", "notes");
  switch (a.kind) {
    case ChangeKind::kShortened:
      return bars + ": " + notes + " shortened by up to " + up_to +
             (gaps == 0 ? std::string() : "; " + table_gap(plural(gaps, "of them", "of them"), r));
    case ChangeKind::kLengthened: return bars + ": " + notes + " lengthened by up to " + up_to;
    case ChangeKind::kVelocity: return bars + ": " + notes + " with their velocity changed by up to " + std::to_string(most);
    case ChangeKind::kMerged: return bars + ": " + notes + " left out for a later note of their key at the same clock";
    case ChangeKind::kEndEarlier:
      return bars + ": " + notes + " end earlier by up to " + up_to + ": " + rounded_down(r, true) +
             (gaps == 0 ? std::string() : "; " + rounding_gap(plural(gaps, "of them", "of them"), r));
    default: break;
  }
  return bars + ": " + notes + " changed";
}

}  // namespace

const char kNoteNaming[] = "Notes are named as the driver names them: C3 is key 60, middle C (which some sequencers "
                           "call C4).";

std::string change_words(const NoteChange& change, const Report& report) {
  const bool counted_kind = change.kind == ChangeKind::kLeftOut || change.kind == ChangeKind::kCut ||
                            change.kind == ChangeKind::kDoubled;
  return counted_kind ? counted_change(change, report) : one_change(change, report);
}

std::string song_change_words(const SongChange& c) {
  const std::string at = "bar " + std::to_string(c.bar) + " beat " + std::to_string(c.beat);
  const std::string bars = bar_range(c.bar, c.last_bar) + ": ";
  const std::string plays = c.played == 0 ? "the driver's clock stands still" : "plays as " + std::to_string(c.played);
  switch (c.kind) {
    case SongChangeKind::kTempoBeyond:
      if (c.count == 1) {
        return at + ": tempo " + std::to_string(c.written) + " bpm does not fit TEMPO's byte: " + plays;
      }
      return bars + std::to_string(c.count) + " tempo changes do not fit TEMPO's byte, the first " +
             std::to_string(c.written) + " bpm at " + at + ": " + plays;
    case SongChangeKind::kTempoRounded: {
      const std::string first = amount(kMicrosecondsPerMinute, c.usec) + " bpm (" + std::to_string(c.usec) + " microseconds a quarter note)";
      const std::string written = "written as " + std::to_string(c.written) +
                                  (c.played != c.written ? " and played as " + std::to_string(c.played) : "");
      if (c.count == 1) return at + ": tempo " + first + " is " + written + ": the driver counts whole beats per minute";
      return bars + std::to_string(c.count) +
             " tempo changes of a fraction of a beat per minute are written as the whole beats below it: the driver "
             "counts whole beats per minute; the first, " + first + " at " + at + ", is " + written;
    }
    case SongChangeKind::kTempoStep:
      if (c.count == 1) {
        return at + ": tempo " + std::to_string(c.written) + " bpm " + plays +
               ": the driver's tempo moves in steps of 2 at 24 clocks a quarter note";
      }
      return bars + std::to_string(c.count) +
             " tempo changes play 1 beat per minute slower: the driver's tempo moves in steps of 2 at 24 clocks a "
             "quarter note; the first " + std::to_string(c.written) + " bpm at " + at + " " + plays;
    case SongChangeKind::kTrackLeftOut:
      return song_place_words(c.chunk, c.channel) +
             ": holds notes but is left out: " + std::to_string(kMaxTracks) +
             " output tracks, the most a song can have, were already written";
    case SongChangeKind::kNoLengthOnly:
      return song_place_words(c.chunk, c.channel) + ": no output track: every note of the channel has no length (" +
             plural(c.count, "note", "notes") + ", " + bar_range(c.bar, c.last_bar) + ")";
    case SongChangeKind::kSettingsLost:
      return song_place_words(c.chunk, c.channel) + ": " + c.what;
    case SongChangeKind::kTempoElsewhere: {
      const std::string first = std::to_string(c.written) + " bpm";
      const std::string why = " (the tempo is read from track chunk 1 only, which has " + std::to_string(c.played) +
                              " bpm there)";
      if (c.count == 1) return chunk_words(c) + ": " + at + ": tempo " + first + " is not played" + why;
      return chunk_words(c) + ": " + bars + std::to_string(c.count) + " tempo changes are not played" + why +
             "; the first " + first + " at " + at;
    }
    case SongChangeKind::kMeterElsewhere: {
      const std::string why = ": bars are counted from the time signatures of track chunk 1, in the text and in "
                              "every message";
      if (c.count == 1) return chunk_words(c) + ": " + at + ": time signature " + c.what + " is not followed" + why;
      return chunk_words(c) + ": " + at + ": time signature " + c.what + " and " + std::to_string(c.count - 1) +
             " more outside track chunk 1 are not followed" + why;
    }
    case SongChangeKind::kSysex: {
      const std::string what = sysex_words(c.sysex);
      if (c.count == 1) return chunk_words(c) + ": " + at + ": a system-exclusive " + what + " left out (the driver has none)";
      return chunk_words(c) + ": " + bars + std::to_string(c.count) + " system-exclusive " + what +
             " messages left out (the driver has none), the first at " + at;
    }
  }
  return "";
}

std::string controller_left_out_words(const ControllerLeftOut& c) {
  const std::string first = ", the first at bar " + std::to_string(c.bar) + " beat " + std::to_string(c.beat);
  if (c.number == kBendFineByte) {
    return "the pitch bend's fine byte left out (the driver bends in 128 steps, by the coarse byte): " +
           plural(c.count, "bend", "bends") + first;
  }
  const std::string what = c.number < 0 ? "key and channel pressure" : controller_words(c.number);
  return what + " left out (the driver has no command for it): " + plural(c.count, "time", "times") + first;
}

std::string held_to_pedal_words(const TrackReport& t) {
  return plural(t.held_to_pedal, "note", "notes") + " lengthened to the pedal's release (" +
         option_flag(OptionId::kSustain) + "), the first at bar " + std::to_string(t.held_bar) + " beat " +
         std::to_string(t.held_beat);
}

std::string notes_words(const Report& r) {
  return "The song has " + plural(r.notes, "note", "notes") + ": " + std::to_string(r.played) + " played, " +
         std::to_string(r.notes - r.played) + " left out.";
}

namespace {

std::string bytes_line(int64_t bytes, int64_t plain) {
  std::string s = plural(bytes, "byte", "bytes");
  if (plain > 0) s += ", " + std::to_string(plain) + " without compression";
  return s;
}

}  // namespace

std::vector<ReportLine> track_lines(const TrackReport& t, const Report& report) {
  std::vector<ReportLine> out;
  if (t.starts_moved > 0) {
    out.push_back({plural(t.starts_moved, "note starts", "notes start") + " on the clock before, moved by up to " +
                       plural(t.most_moved, "tick", "ticks"),
                   -1});
  }
  for (const ChangeKind kind : {ChangeKind::kCut, ChangeKind::kShortened, ChangeKind::kLengthened,
                                ChangeKind::kEndEarlier, ChangeKind::kVelocity, ChangeKind::kMerged,
                                ChangeKind::kDoubled, ChangeKind::kLeftOut}) {
    std::vector<NoteChange> run;
    for (const NoteChange& c : t.changes) {
      if (c.kind == kind) run.push_back(c);
    }
    const bool counted_kind = kind == ChangeKind::kLeftOut || kind == ChangeKind::kCut || kind == ChangeKind::kDoubled;
    if (!counted_kind && run.size() >= kGroupFrom) {
      out.push_back({grouped(run, report), run.front().tick, kind});
      continue;
    }
    for (const NoteChange& c : run) out.push_back({change_words(c, report), c.tick, kind});
  }
  for (const ControllerLeftOut& c : t.controllers) out.push_back({controller_left_out_words(c), c.first_tick});
  if (t.held_to_pedal > 0) out.push_back({held_to_pedal_words(t), t.held_tick});
  if (out.empty()) out.push_back({"nothing changed", -1});
  return out;
}

std::string report_text(const Report& report, const Settings& settings) {
  std::string out = "Report of " + settings.names.fn1 + ": what the conversion changed (ticks are the song's, " +
                    std::to_string(report.division) + " a quarter note; the driver counts " +
                    std::to_string(report.clocks_per_quarter) + " clocks a quarter note)\n" + kNoteNaming + "\n" +
                    notes_words(report) + "\n";
  const std::string label = label_note(settings.names);
  if (!label.empty()) out += "\nThe " + label + "\n";
  if (!report.song.empty()) {
    out += "\nThe song as a whole:\n";
    for (const SongChange& c : report.song) out += "  " + song_change_words(c) + "\n";
  }
  for (const TrackReport& t : report.tracks) {
    out += "\nTrack " + std::to_string(t.track) + " (track chunk " + std::to_string(t.chunk) + ", channel " +
           std::to_string(t.channel) + "): " + bytes_line(t.bytes, t.bytes_uncompressed) + "\n";
    for (const ReportLine& l : track_lines(t, report)) out += "  " + l.words + "\n";
  }
  out += "\nSong: " + bytes_line(report.bytes, report.bytes_uncompressed);
  if (report.bytes_uncompressed > 0) {
    out += ": compression saved " + plural(report.bytes_uncompressed - report.bytes, "byte", "bytes");
  }
  return out + "\n";
}

}  // namespace peltrix
