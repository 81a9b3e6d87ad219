// Diagnostics and warnings in words a musician understands. The console
// message stays what it always was; these lines only add to it.
#include "core/diagnostics.h"

#include <vector>

#include "driver/note_names.h"
#include "midi/conductor.h"

namespace peltrix {

namespace {

bool symbol_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$';
}

// What the message says, in English, when the raising site added nothing.
std::string plain_words(const RunError& e) {
  switch (e.msg) {
    case Msg::kOpen: return "cannot be opened";
    case Msg::kClose: return "cannot be closed";
    case Msg::kSeek: return "cannot be positioned";
    case Msg::kRead: return "a read failed; the file cannot be read";
    case Msg::kWrite: return "a write failed (is the disk full?); the output cannot be written";
    case Msg::kInvalid: return "the file is damaged or not a Standard MIDI File";
    case Msg::kAlloc: return "out of memory for the buffer '" + e.arg + "'";
    case Msg::kFormat2: return "format 2 MIDI files cannot be converted";
    case Msg::kTooMany: return "too many MIDI events for a list";
    case Msg::kKeyOff: return "a note is never released";
  }
  return "";
}

}  // namespace

std::string note_name(int key) { return pitch_name(key) + " (key " + std::to_string(key) + ")"; }

std::string song_time(MidiInput& in, Conversion& conv, int32_t tick) {
  if (!conv.meters_read) {
    read_meters(in, conv.meters);
    conv.meters_read = true;
  }
  // Bar 1 beat 1 at tick 0, 4/4 until the first time signature; a time
  // signature starts a new bar at its own time, as the bar lines do.
  const double division = in.division > 0 ? in.division : 1;
  double start = 0;
  int64_t bar = 1;
  double beat = division;
  int nn = 4;
  for (const Meter& m : conv.meters) {
    if (m.time > tick) break;
    const double bar_ticks = beat * nn;
    const double elapsed = (m.time - start) / bar_ticks;
    bar += static_cast<int64_t>(elapsed);
    if (elapsed != static_cast<double>(static_cast<int64_t>(elapsed))) ++bar;
    start = m.time;
    nn = m.nn;
    beat = division * 4 / static_cast<double>(int64_t{1} << m.dd);
  }
  const double since = tick - start;
  const int64_t bars = static_cast<int64_t>(since / (beat * nn));
  const int64_t beats = static_cast<int64_t>((since - static_cast<double>(bars) * beat * nn) / beat);
  return "tick " + std::to_string(tick) + " (bar " + std::to_string(bar + bars) + " beat " +
         std::to_string(beats + 1) + ")";
}

std::string song_place(int track, int channel) {
  return "track chunk " + std::to_string(track) + ", channel " + std::to_string(channel + 1);
}

std::string failure_line(const RunError& e, const Names& names) {
  // The output's own failures name the output; everything else is about the input.
  const bool about_output = (e.msg == Msg::kOpen || e.msg == Msg::kClose || e.msg == Msg::kWrite) &&
                            e.arg == names.fn2 && !names.fn2.empty();
  const std::string& subject = about_output ? names.fn2 : names.fn1.empty() ? e.arg : names.fn1;
  return "peltrix: " + subject + ": " + failure_words(e) + "\n";
}

std::string failure_words(const RunError& e) {
  std::string words;
  if (!e.where.empty()) words += e.where + ": ";
  words += e.detail.empty() ? plain_words(e) : e.detail;
  if (e.offset >= 0) words += " (at byte offset " + std::to_string(e.offset) + ")";
  if (e.msg == Msg::kInvalid || e.msg == Msg::kSeek) {
    if (e.arg != "time sign") words += "; the file may be damaged: save it again from its editor";
  }
  return words;
}

std::string warning_line(const std::string& name, const std::string& text) {
  return "peltrix: " + name + ": warning: " + text + "\n";
}

std::string label_warning(const Names& names) {
  const std::string& lbl = names.lbl;
  bool ok = !lbl.empty() && !(lbl[0] >= '0' && lbl[0] <= '9');
  std::string fixed = lbl.empty() || (lbl[0] >= '0' && lbl[0] <= '9') ? "_" : "";
  for (const char c : lbl) {
    const bool good = symbol_char(static_cast<unsigned char>(c));
    ok = ok && good;
    fixed += good ? c : '_';
  }
  if (ok) return "";
  return warning_line(names.fn2, "the label '" + lbl +
                                     "' is not a valid assembler symbol (letters, digits, '_', '.' and '$', not "
                                     "starting with a digit); every symbol of the output begins with it: choose "
                                     "one with -L, for example -L" + fixed);
}

Outcome failure_outcome(const RunError& e, Charset cs, const Names* names) {
  Outcome o;
  if (e.status == 2 && names) o.diagnostics = failure_line(e, *names);
  o.status = e.status;
  o.text = e.status == 2 && cs != Charset::kShiftJis ? error_text(e.msg, e.arg.c_str(), cs) : e.text;
  if (e.status == 2) o.message = error_message(e.msg, e.arg.c_str(), cs);
  return o;
}


}  // namespace peltrix
