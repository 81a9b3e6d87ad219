/*
 * Turns a conversion Report into the report text. The text opens with a heading giving ticks and
 * clocks per quarter note. Then, for each track, it lists the bytes, moved note starts, note
 * changes kind by kind and left-out controllers. It ends with the song's bytes and what
 * compression saved. From four changes of one kind on, a track gets one summed line from grouped,
 * except left-out notes, which are listed one by one.
 */
#include "cli/report_text.h"

#include <algorithm>
#include <cstdlib>

#include "driver/note_names.h"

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
  // Only a length that divides a whole note evenly gets a name: at 24 clocks a quarter, 96 a
  // whole, 5 clocks gives "5/96 of a whole note".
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
  // The suffix follows the last digit, but 11 to 13 take "th": 32 gives "32nd", 12 gives "12th".
  const char* th = (n % 100 >= 11 && n % 100 <= 13) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
  // 11 and 18 take "an": "an 18th note", but "a 16th note".
  return std::string(n == 8 || n == 11 || n == 18 ? "an " : "a ") + std::to_string(n) + th + " note";
}

std::string place(const NoteChange& c) { return "bar " + std::to_string(c.bar) + " beat " + std::to_string(c.beat); }

std::string one_change(const NoteChange& c, const Report& r) {
  const std::string note = pitch_name(c.key);
  // The sign of clocks is dropped: the kind tells shortened from lengthened, and the note value is
  // of the size alone.
  const int32_t clocks = std::abs(c.clocks);
  switch (c.kind) {
    case ChangeKind::kShortened:
    case ChangeKind::kLengthened:
      return place(c) + ": " + note + (c.kind == ChangeKind::kShortened ? " shortened by " : " lengthened by ") +
             plural(std::abs(c.after - c.before), "tick", "ticks") + " (" + plural(clocks, "clock", "clocks") + ", " +
             note_value(clocks, r.clocks_per_quarter) + ")";
    case ChangeKind::kVelocity:
      return place(c) + ": " + note + " velocity " + std::to_string(c.before) + " written as " + std::to_string(c.after);
    case ChangeKind::kLeftOut:
      // A count above one tells the whole run of zero-length notes at this place, named by its
      // first note.
      return place(c) + ": " + (c.count == 1 ? note + " left out: a note of no length"
                                             : plural(c.count, "note", "notes") +
                                                   " of no length left out, the first " + note);
    case ChangeKind::kMerged:
      return place(c) + ": " + note + " left out: a later note of its key falls on the same clock";
  }
  return "";
}

// A run of changes of one kind: "bars 12-40: 212 notes shortened by up to 3 clocks".
std::string grouped(const std::vector<NoteChange>& run) {
  const NoteChange& a = run.front();
  const NoteChange& b = run.back();
  // The bar span comes from the first and last change in the order the track holds them.
  const std::string bars = a.bar == b.bar ? "bar " + std::to_string(a.bar)
                                          : "bars " + std::to_string(a.bar) + "-" + std::to_string(b.bar);
  // This finds the largest size in the run: velocity by how far the value moved, the others by
  // clocks, so 3, -5 and 2 clocks give up to 5.
  int32_t most = 0;
  for (const NoteChange& c : run) {
    most = std::max(most, c.kind == ChangeKind::kVelocity ? std::abs(c.after - c.before) : std::abs(c.clocks));
  }
  const std::string notes = plural(static_cast<int64_t>(run.size()), "note", "notes");
  switch (a.kind) {
    case ChangeKind::kShortened: return bars + ": " + notes + " shortened by up to " + plural(most, "clock", "clocks");
    case ChangeKind::kLengthened: return bars + ": " + notes + " lengthened by up to " + plural(most, "clock", "clocks");
    case ChangeKind::kVelocity: return bars + ": " + notes + " with their velocity changed by up to " + std::to_string(most);
    case ChangeKind::kMerged: return bars + ": " + notes + " left out for a later note of their key at the same clock";
    case ChangeKind::kLeftOut: break;
  }
  return bars + ": " + notes + " left out";
}

std::string bytes_line(int64_t bytes, int64_t plain) {
  std::string s = plural(bytes, "byte", "bytes");
  if (plain > 0) s += ", " + std::to_string(plain) + " without compression";
  return s;
}

}  // namespace

std::string report_text(const Report& report, const Settings& settings) {
  std::string out = "Report of " + settings.names.fn1 + ": what the conversion changed (ticks are the song's, " +
                    std::to_string(report.division) + " a quarter note; the driver counts " +
                    std::to_string(report.clocks_per_quarter) + " clocks a quarter note)\n";
  for (const TrackReport& t : report.tracks) {
    out += "\nTrack " + std::to_string(t.track) + " (track chunk " + std::to_string(t.chunk) + ", channel " +
           std::to_string(t.channel) + "): " + bytes_line(t.bytes, t.bytes_uncompressed) + "\n";
    if (t.starts_moved > 0) {
      out += "  " + plural(t.starts_moved, "note starts", "notes start") +
             " on the clock before, moved by up to " + plural(t.most_moved, "tick", "ticks") + "\n";
    }
    for (const ChangeKind kind : {ChangeKind::kShortened, ChangeKind::kLengthened, ChangeKind::kVelocity,
                                  ChangeKind::kMerged, ChangeKind::kLeftOut}) {
      // Each kind gathers its changes in track order, so a track's lines come shortened first,
      // then lengthened, velocity, merged and left out, whatever their order in the track.
      std::vector<NoteChange> run;
      for (const NoteChange& c : t.changes) {
        if (c.kind == kind) run.push_back(c);
      }
      // With kGroupFrom at 4, three shortened notes give three lines and four give one; left-out
      // notes get a line each however many there are.
      if (run.size() >= kGroupFrom && kind != ChangeKind::kLeftOut) {
        out += "  " + grouped(run) + "\n";
      } else {
        for (const NoteChange& c : run) out += "  " + one_change(c, report) + "\n";
      }
    }
    for (const ControllerLeftOut& c : t.controllers) {
      const std::string what = c.number < 0 ? "key and channel pressure" : "controller " + std::to_string(c.number);
      out += "  " + what + " left out (the driver has no command for it): " +
             plural(c.count, "time", "times") + ", the first at bar " + std::to_string(c.bar) + " beat " +
             std::to_string(c.beat) + "\n";
    }
    if (t.changes.empty() && t.starts_moved == 0 && t.controllers.empty()) out += "  nothing changed\n";
  }
  out += "\nSong: " + bytes_line(report.bytes, report.bytes_uncompressed);
  if (report.bytes_uncompressed > 0) {
    // The saving is the uncompressed size minus the compressed one, shown only when the
    // uncompressed size is above zero, as in bytes_line.
    out += ": compression saved " + plural(report.bytes_uncompressed - report.bytes, "byte", "bytes");
  }
  return out + "\n";
}

}  // namespace peltrix
