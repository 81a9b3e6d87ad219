/*
 * Turns a conversion Report into sentences a musician reads: each note change, song change and
 * left-out controller becomes a line placed by bar and beat, with amounts given in ticks, clocks,
 * note values and milliseconds. track_lines orders one track's lines, putting the kinds a listener
 * notices before the small print. Through add_runs and grouped, it folds four or more non-counted
 * changes of one kind into one line. report_sections sorts the song's lines and each track's lines
 * into "What you will hear" and "The small print", under headings that carry byte counts.
 * report_text adds a header above them and indents each line.
 */
#include "core/report_text.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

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

// One takes the singular and every other count takes the plural, zero and negatives included:
// plural(0, "note", "notes") gives "0 notes".
std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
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
  // The single form is used only when both ends are the same bar, so bar_range(3, 3) gives "bar 3"
  // and bar_range(3, 7) gives "bars 3-7".
  return first == last ? "bar " + std::to_string(first) : "bars " + std::to_string(first) + "-" + std::to_string(last);
}

// `num` / `den` as a person writes an amount: whole, or with up to three
// decimals when that is exact, else rounded to two with "about".
std::string amount(int64_t num, int64_t den) {
  // A zero denominator gives "?" rather than dividing by zero.
  if (den == 0) return "?";
  // The denominator's sign is moved to the numerator so the remainder tests and the rounding below
  // work with a positive divisor.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (num % den == 0) return std::to_string(num / den);
  int places = 0;
  // Tries one, two and three decimals in turn and stops at the first that is exact. For amount(7,
  // 4): 70 % 4 is not 0, but 700 % 4 is, so v is 175 and the result is "1.75".
  for (int64_t scale = 10; scale <= 1000; scale *= 10) {
    ++places;
    if (num * scale % den != 0) continue;
    const int64_t v = num * scale / den;
    const int64_t mag = v < 0 ? -v : v;
    std::string fraction = std::to_string(mag % scale);
    // The fraction is left-padded to the number of decimals. For amount(1, 20), v is 5 at scale
    // 100, so "5" becomes "05" and the result is "0.05".
    fraction = std::string(static_cast<size_t>(places) - fraction.size(), '0') + fraction;
    return std::string(v < 0 ? "-" : "") + std::to_string(mag / scale) + "." + fraction;
  }
  // No exact form within three decimals, so the amount is rounded half up to hundredths. For
  // amount(1, 3): (100 + 1) / 3 = 33, giving "about 0.33".
  const int64_t hundredths = (num * 100 + den / 2) / den;
  return "about " + std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") +
         std::to_string(hundredths % 100);
}

// "3 clocks", "1 clock", "3.5 clocks": units after an exact amount.
std::string counted(const std::string& amount_text, const char* one, const char* many) {
  // Only the exact text "1" takes the singular: "about 1.00" and "1.5" both take the plural.
  return amount_text + " " + (amount_text == "1" ? one : many);
}

// Why a note ends earlier, in the words of one note or of many.
std::string rounded_down(const Report& r, bool many) {
  // With ends kept, only the note's end moves. Otherwise its start and its length are each
  // truncated, and the wording says so.
  if (r.ends_kept) return many ? "their ends are rounded down to the clock" : "its end is rounded down to the clock";
  return many ? "their starts and their lengths are each rounded down to the clock"
              : "its start and its length are each rounded down to the clock";
}

// A join the rounding opened, and the option that keeps it; one the length
// table opened, and the option that writes exact lengths.
std::string rounding_gap(const std::string& who, const Report& r) {
  // The hint to keep ends is added only when that option is off, because with it on the join was
  // opened anyway.
  return who + " joined the next note, and a gap now comes between" +
         (r.ends_kept ? std::string() : " (" + option_flag(OptionId::kKeepEnds) + " keeps such notes joined)");
}
std::string table_gap(const std::string& who) {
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
  // Integer quotient of the driver's clocks per quarter note by kClocksPerQuarter, passed on to
  // ticks_to_clocks.
  const int32_t tbs = r.clocks_per_quarter / kClocksPerQuarter;
  // A stored written length wins. Otherwise the written length is rebuilt from the original ticks
  // converted to clocks plus the clock change.
  const int64_t written = c.written > 0 ? c.written : ticks_to_clocks(c.before, tbs, r.division) + c.clocks;
  // Cross-multiplies to compare clocks with ticks without rounding. The unit is 1/(division ×
  // clocks per quarter) of a quarter note. With division 96 and 24 clocks, a 48-tick note written
  // as 11 clocks gives 11·96 − 48·24 = −96, so the result is 96.
  const int64_t diff = written * r.division - int64_t{c.before} * r.clocks_per_quarter;
  return diff < 0 ? -diff : diff;
}

// An amount of `units` (1/division of a clock) as a musician reads it: a
// note value where it is one ("a 32nd note", "a dotted eighth note"), else
// the fraction of a beat ("7/48 of a beat"); and in milliseconds at the
// tempo `usec`.
std::string musical(int64_t units, const Report& r) {
  int64_t num = units;
  int64_t den = int64_t{r.division} * r.clocks_per_quarter;  // a beat (a quarter note)
  // A zero or negative amount, or a missing division, has no musical name and yields an empty
  // string.
  if (num <= 0 || den <= 0) return "";
  // The fraction is reduced to lowest terms so it can match the table exactly. Continuing the
  // example, 96/2304 becomes 1/24, which is not in the table and reads "1/24 of a beat".
  const int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  struct Value {
    int64_t num, den;
    const char* words;
  };
  static constexpr Value kValues[] = {
      {4, 1, "a whole note"},          {3, 1, "a dotted half note"},  {2, 1, "a half note"},
      {3, 2, "a dotted quarter note"}, {1, 1, "a quarter note"},      {3, 4, "a dotted eighth note"},
      {1, 2, "an eighth note"},        {3, 8, "a dotted 16th note"},  {1, 4, "a 16th note"},
      {1, 8, "a 32nd note"},           {1, 16, "a 64th note"},
  };
  // Only exact matches take a note name. Whole multiples beyond a whole note fall through to "N
  // beats".
  for (const Value& v : kValues) {
    if (v.num == num && v.den == den) return v.words;
  }
  if (den == 1) return std::to_string(num) + " beats";
  return std::to_string(num) + "/" + std::to_string(den) + " of a beat";
}

std::string milliseconds(int64_t units, int32_t usec, const Report& r) {
  const int64_t den = int64_t{r.division} * r.clocks_per_quarter * 1000;
  if (den <= 0) return "";
  // Tenths of a millisecond, rounded half up. For 96 units at 500000 µs with division 96 and 24
  // clocks: (480000000 + 1152000) / 2304000 = 208.
  const int64_t tenths = (units * usec * 10 + den / 2) / den;
  // From 10 ms up, or when the tenth is zero, the value is rounded to whole milliseconds: 208
  // tenths becomes (208 + 5) / 10 = "21 ms". Below that it keeps one decimal, so 37 tenths reads
  // "3.7 ms".
  if (tenths >= 100 || tenths % 10 == 0) return std::to_string((tenths + 5) / 10) + " ms";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " ms";
}

std::string length_change(const NoteChange& c, const Report& r) {
  const int64_t mag = length_change_units(c, r);
  // The same magnitude over clocks per quarter gives ticks and over the division gives clocks. The
  // 96-unit example reads "4 ticks (1 clock, 1/24 of a beat, 21 ms)".
  return counted(amount(mag, r.clocks_per_quarter), "tick", "ticks") + " (" +
         counted(amount(mag, r.division), "clock", "clocks") + ", " + musical(mag, r) + ", " +
         milliseconds(mag, c.usec, r) + ")";
}

// Describes one note at its bar and beat. The gap note is added only to length changes and to ends
// moved earlier.
std::string one_change(const NoteChange& c, const Report& r) {
  const std::string note = pitch_name(c.key);
  switch (c.kind) {
    case ChangeKind::kShortened:
    case ChangeKind::kLengthened:
      return place(c) + ": " + note + (c.kind == ChangeKind::kShortened ? " shortened by " : " lengthened by ") +
             length_change(c, r) + (c.gap ? "; " + table_gap("it") : "");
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
      // c.earlier is in the same units as length_change_units, so dividing by the division gives
      // clocks.
      return place(c) + ": " + note + " ends " + counted(amount(c.earlier, r.division), "clock", "clocks") + " (" +
             musical(c.earlier, r) + ", " + milliseconds(c.earlier, c.usec, r) + ") earlier: " + rounded_down(r, false) + (c.gap ? "; " + rounding_gap("it", r) : "");
  }
  return "";
}

// The kinds the reading counts as it meets them, one line each however many:
// "bars 3-7: 5 notes cut short by the next note-on of their key, ...".
std::string counted_change(const NoteChange& c, const Report& r) {
  // A counted kind met only once is worded like any single change.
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
  // Reached by kLeftOut and by any other kind that arrives with a count above one.
  return bars + notes + " of no length (note-off at the note-on) left out" + first;
}

// A run of changes of one kind, with its first and last places and where
// the largest change is: "bars 12-40: 212 notes shortened by up to 3
// clocks, 31 ms (the most: C3 at bar 20 beat 1), from bar 12 beat 1 to bar 40 beat 4".
std::string grouped(const std::vector<NoteChange>& run, const Report& r) {
  // The run is never empty here, because add_runs calls this only with at least kGroupFrom
  // entries. First and last are by order in the track's list.
  const NoteChange& a = run.front();
  const NoteChange& b = run.back();
  const std::string bars = bar_range(a.bar, b.bar);
  // Starting at -1 lets the first entry, whose size is at least 0, become the largest.
  int64_t most = -1;  // velocity steps, or length changes in length_change_units
  const NoteChange* largest = &a;
  int64_t gaps = 0;
  for (const NoteChange& c : run) {
    gaps += c.gap ? 1 : 0;
    // Velocity is measured in steps. Ends moved earlier and length changes are measured in
    // 1/(division × clocks per quarter) of a quarter note.
    const int64_t size = c.kind == ChangeKind::kEndEarlier ? c.earlier
                         : c.kind == ChangeKind::kVelocity ? std::abs(c.after - c.before)
                                                             : length_change_units(c, r);
    // Strictly larger, so among equal sizes the earliest in the run is named as the most.
    if (size > most) {
      most = size;
      largest = &c;
    }
  }
  // The milliseconds use the tempo at the largest change and are left off when nothing moved.
  const std::string up_to = counted(amount(most, r.division), "clock", "clocks") +
                            (most > 0 ? ", " + milliseconds(most, largest->usec, r) : "");
  const std::string notes = plural(static_cast<int64_t>(run.size()), "note", "notes");
  const std::string where = ", from " + place(a) + " to " + place(b);
  const std::string most_at = " (the most: " + pitch_name(largest->key) + " at " + place(*largest) + ")";
  switch (a.kind) {
    case ChangeKind::kShortened:
      return bars + ": " + notes + " shortened by up to " + up_to + most_at + where +
             (gaps == 0 ? std::string() : "; " + table_gap(std::to_string(gaps) + " of them"));
    case ChangeKind::kLengthened: return bars + ": " + notes + " lengthened by up to " + up_to + most_at + where;
    case ChangeKind::kVelocity:
      // For velocity the largest size is a count of steps, not clocks, so it is printed raw.
      return bars + ": " + notes + " with their velocity changed by up to " + std::to_string(most) + most_at + where;
    case ChangeKind::kMerged:
      return bars + ": " + notes + " left out for a later note of their key at the same clock" + where;
    case ChangeKind::kEndEarlier:
      return bars + ": " + notes + " end earlier by up to " + up_to + most_at + where + ": " + rounded_down(r, true) +
             (gaps == 0 ? std::string() : "; " + rounding_gap(gaps == static_cast<int64_t>(run.size()) ? "each"
                                                              : std::to_string(gaps) + " of them", r));
    default: break;
  }
  return bars + ": " + notes + " changed" + where;
}

}  // namespace

const char kNoteNaming[] = "Notes are named as the driver names them: C3 is key 60, middle C (which some sequencers "
                           "call C4).";

std::string change_words(const NoteChange& change, const Report& report) {
  // These kinds already carry a count of the notes they stand for, so they go through
  // counted_change.
  const bool counted_kind = change.kind == ChangeKind::kLeftOut || change.kind == ChangeKind::kCut ||
                            change.kind == ChangeKind::kDoubled;
  return counted_kind ? counted_change(change, report) : one_change(change, report);
}

std::string song_change_words(const SongChange& c) {
  const std::string at = "bar " + std::to_string(c.bar) + " beat " + std::to_string(c.beat);
  const std::string bars = bar_range(c.bar, c.last_bar) + ": ";
  // A played tempo of 0 means the stored byte was 0.
  const std::string plays = c.played == 0 ? "the driver's clock stands still" : "plays as " + std::to_string(c.played);
  switch (c.kind) {
    case SongChangeKind::kTempoBeyond:
      if (c.count == 1) {
        return at + ": tempo " + std::to_string(c.written) + " bpm does not fit TEMPO's byte: " + plays;
      }
      return bars + std::to_string(c.count) + " tempo changes do not fit TEMPO's byte, the first " +
             std::to_string(c.written) + " bpm at " + at + ": " + plays;
    case SongChangeKind::kTempoRounded: {
      // The exact tempo from the microseconds: 640000 µs gives 60000000/640000 = "93.75 bpm".
      const std::string first = amount(kMicrosecondsPerMinute, c.usec) + " bpm (" + std::to_string(c.usec) + " microseconds a quarter note)";
      // "played as" is added only when the played tempo differs from the written one.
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
      // The first signature is named and the rest are counted, hence count − 1.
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
  // The bend's fine byte has its own wording; every other number is a controller or, when
  // negative, pressure.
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
  // Left-out notes are derived as all notes minus those played, not counted separately.
  return "The song has " + plural(r.notes, "note", "notes") + ": " + std::to_string(r.played) + " played, " +
         std::to_string(r.notes - r.played) + " left out.";
}

namespace {

std::string bytes_line(int64_t bytes, int64_t plain) {
  std::string s = plural(bytes, "byte", "bytes");
  // An uncompressed size of zero or less is not shown.
  if (plain > 0) s += ", " + std::to_string(plain) + " without compression";
  return s;
}

}  // namespace

namespace {

// Whether a listener notices a song change: the tempo, whole settings and
// channels, messages that set the whole synthesiser; bars counted otherwise
// are small print.
bool heard(const SongChange& c) { return c.kind != SongChangeKind::kMeterElsewhere; }

// The runs of one kind of change, grouped from kGroupFrom on.
void add_runs(const std::vector<NoteChange>& changes, ChangeKind kind, bool with_gap, bool heard_line,
              const Report& report, std::vector<ReportLine>& out) {
  // Collects this kind in list order. Ends moved earlier are split by whether they opened a gap,
  // and other kinds ignore with_gap.
  std::vector<NoteChange> run;
  for (const NoteChange& c : changes) {
    if (c.kind == kind && (kind != ChangeKind::kEndEarlier || c.gap == with_gap)) run.push_back(c);
  }
  const bool counted_kind = kind == ChangeKind::kLeftOut || kind == ChangeKind::kCut || kind == ChangeKind::kDoubled;
  // Counted kinds are never grouped, since each entry already stands for many notes. Other kinds
  // with four or more entries become one line at the first entry's tick.
  if (!counted_kind && run.size() >= kGroupFrom) {
    out.push_back({grouped(run, report), run.front().tick, kind, heard_line});
    return;
  }
  // Fewer than kGroupFrom entries, or a counted kind, are listed one line each.
  for (const NoteChange& c : run) out.push_back({change_words(c, report), c.tick, kind, heard_line});
}

}  // namespace

// The quoted name appears only when the track has one.
std::string track_heading(const TrackReport& t) {
  return "Track " + std::to_string(t.track) + (t.name.empty() ? "" : " \"" + t.name + "\"") + " (track chunk " +
         std::to_string(t.chunk) + ", channel " + std::to_string(t.channel) + ")";
}

std::vector<ReportLine> track_lines(const TrackReport& t, const Report& report) {
  std::vector<ReportLine> out;
  // What a listener notices first: notes left out or cut, lengths the
  // table changed, joins the rounding opened, whole controllers.
  for (const ChangeKind kind : {ChangeKind::kMerged, ChangeKind::kDoubled, ChangeKind::kLeftOut, ChangeKind::kCut,
                                ChangeKind::kShortened, ChangeKind::kLengthened}) {
    // Run in this order, so the heard lines keep it: left-out and doubled notes first, then cuts,
    // then length changes.
    add_runs(t.changes, kind, false, true, report, out);
  }
  // Ends moved earlier that opened a gap are heard. The same kind without a gap is small print.
  add_runs(t.changes, ChangeKind::kEndEarlier, true, true, report, out);
  for (const ControllerLeftOut& c : t.controllers) {
    // The bend's fine byte is held back for the small print; every other controller left out is
    // heard.
    if (c.number != kBendFineByte) out.push_back({controller_left_out_words(c), c.first_tick, std::nullopt, true});
  }
  // The small print: moves under a clock, velocity steps, the bend's fine byte, what an option applied.
  add_runs(t.changes, ChangeKind::kEndEarlier, false, false, report, out);
  if (t.starts_moved > 0) {
    // This line carries tick -1 because it names no single event.
    out.push_back({plural(t.starts_moved, "note starts", "notes start") + " on the clock before, moved by up to " +
                       plural(t.most_moved, "tick", "ticks"),
                   -1, std::nullopt, false});
  }
  add_runs(t.changes, ChangeKind::kVelocity, false, false, report, out);
  for (const ControllerLeftOut& c : t.controllers) {
    if (c.number == kBendFineByte) out.push_back({controller_left_out_words(c), c.first_tick, std::nullopt, false});
  }
  if (t.held_to_pedal > 0) out.push_back({held_to_pedal_words(t), t.held_tick, std::nullopt, false});
  return out;
}

std::vector<ReportSection> report_sections(const Report& report) {
  ReportSection hear{"What you will hear", {}};
  ReportSection small{"The small print", {}};
  std::vector<ReportLine> song_heard;
  std::vector<ReportLine> song_small;
  for (const SongChange& c : report.song) {
    (heard(c) ? song_heard : song_small).push_back({song_change_words(c), c.tick, std::nullopt, heard(c), 0});
  }
  // Headings have no tick, count as heard and are marked as headings so report_text indents them
  // less.
  auto heading = [](std::string words, int track) { return ReportLine{std::move(words), -1, std::nullopt, true, track, true}; };
  if (!song_heard.empty()) {
    hear.lines.push_back(heading("The song as a whole", 0));
    hear.lines.insert(hear.lines.end(), song_heard.begin(), song_heard.end());
  }
  if (!song_small.empty()) {
    small.lines.push_back(heading("The song as a whole", 0));
    small.lines.insert(small.lines.end(), song_small.begin(), song_small.end());
  }
  for (const TrackReport& t : report.tracks) {
    std::vector<ReportLine> heard_lines;
    std::vector<ReportLine> small_lines;
    for (ReportLine& l : track_lines(t, report)) {
      // The track's number is set on each line here, since track_lines leaves the default.
      l.track = t.track;
      (l.heard ? heard_lines : small_lines).push_back(std::move(l));
    }
    // A track gets a heard heading only when it has heard lines, but it always gets a small-print
    // heading carrying its bytes.
    if (!heard_lines.empty()) {
      hear.lines.push_back(heading(track_heading(t), t.track));
      hear.lines.insert(hear.lines.end(), heard_lines.begin(), heard_lines.end());
    }
    small.lines.push_back(heading(track_heading(t) + ": " + bytes_line(t.bytes, t.bytes_uncompressed), t.track));
    small.lines.insert(small.lines.end(), small_lines.begin(), small_lines.end());
  }
  // The heard section never ends up empty.
  if (hear.lines.empty()) hear.lines.push_back({"nothing a listener would notice", -1, std::nullopt, true});
  std::string song = "Song: " + bytes_line(report.bytes, report.bytes_uncompressed);
  if (report.bytes_uncompressed > 0) {
    song += ": compression saved " + plural(report.bytes_uncompressed - report.bytes, "byte", "bytes");
  }
  // The song's byte line closes the small print and carries track -1.
  small.lines.push_back(heading(song, -1));
  return {hear, small};
}

std::string report_text(const Report& report, const Settings& settings) {
  std::string out = "Report of " + settings.names.fn1 + ": what the conversion changed (ticks are the song's, " +
                    std::to_string(report.division) + " a quarter note; the driver counts " +
                    std::to_string(report.clocks_per_quarter) + " clocks a quarter note)\n" + kNoteNaming + "\n" +
                    notes_words(report) + "\n";
  const std::string label = label_note(settings.names);
  // The label note is written only when label_note returns text.
  if (!label.empty()) out += "\nThe " + label + "\n";
  for (const ReportSection& s : report_sections(report)) {
    out += "\n" + s.title + ":\n";
    // Headings are indented two spaces and changes four.
    for (const ReportLine& l : s.lines) out += (l.heading ? "  " : "    ") + l.words + "\n";
  }
  return out;
}

}  // namespace peltrix
