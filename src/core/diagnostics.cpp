// Diagnostics and warnings in words a musician understands. The console
// message stays what it always was; these lines only add to it.
#include "core/diagnostics.h"

#include "base/symbols.h"


namespace peltrix {

namespace {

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

std::string failure_line(const RunError& e, const Names& names) {
  // A file that could not be opened, read, written or closed is named itself
  // (the output, the report, the text --edited names); everything else is
  // about the input.
  const bool about_other = (e.msg == Msg::kOpen || e.msg == Msg::kRead || e.msg == Msg::kClose || e.msg == Msg::kWrite) &&
                           !e.arg.empty() && e.arg != names.fn1;
  const std::string& subject = about_other ? e.arg : names.fn1.empty() ? e.arg : names.fn1;
  return "peltrix: " + subject + ": " + failure_words(e) + "\n";
}

std::string failure_words(const RunError& e) {
  std::string words;
  if (!e.where.empty()) words += e.where + ": ";
  words += e.detail.empty() ? plain_words(e) : e.detail;
  if (e.offset >= 0) words += " (at byte offset " + std::to_string(e.offset) + ")";
  if ((e.msg == Msg::kInvalid || e.msg == Msg::kSeek) && e.damaged) {
    if (e.arg != "time sign") words += "; the file may be damaged: save it again from its editor";
  }
  return words;
}

std::string warning_line(const std::string& name, const std::string& text) {
  return "peltrix: " + name + ": warning: " + text + "\n";
}

std::string label_warning(const Names& names) {
  const std::string note = label_note(names);
  if (!note.empty()) return warning_line(names.fn2, note);
  const std::string fault = symbol_fault(names.lbl);
  if (fault.empty()) return "";
  return warning_line(names.fn2, "the label '" + names.lbl + "' is not a valid assembler symbol: " + fault +
                                     " (a symbol holds letters, digits, '_', '.' and '$', and does not start with a "
                                     "digit); every symbol of the output begins with it: choose one with -L, for "
                                     "example -L" + as_symbol(names.lbl));
}

std::string label_note(const Names& names) {
  if (names.lbl_unfit.empty()) return "";
  return "label \"" + names.lbl_unfit + "\" is written as \"" + names.lbl + "\": " + symbol_fault(names.lbl_unfit);
}

Outcome failure_outcome(const RunError& e, Charset cs, const Names* names) {
  Outcome o;
  if (e.status == 2 && names) o.diagnostics = failure_line(e, *names);
  // A command line not understood: the word at fault, before the usage text.
  if (e.status == 1 && !e.detail.empty()) o.diagnostics = "peltrix: " + e.detail + "\n";
  // A bare command: the usage text, and where the rest is listed.
  if (e.status == 1 && e.detail.empty()) o.diagnostics = "peltrix: --help lists every option, the long ones too\n";
  o.status = e.status;
  o.text = e.status == 2 && cs != Charset::kShiftJis ? error_text(e.msg, e.arg.c_str(), cs) : e.text;
  if (e.status == 2) o.message = error_message(e.msg, e.arg.c_str(), cs);
  return o;
}


}  // namespace peltrix
