// Diagnostics and warnings in words a musician understands. The console
// message stays what it always was; these lines only add to it.
#include "core/diagnostics.h"

#include "base/symbols.h"


namespace peltrix {


std::string failure_line(const Error& e, const Names& names) {
  // A file that could not be opened, read, written or closed is named itself
  // (the output, the report, the text --edited names); everything else is
  // about the input.
  const bool about_other = (e.msg == Msg::kOpen || e.msg == Msg::kRead || e.msg == Msg::kClose || e.msg == Msg::kWrite) &&
                           !e.arg.empty() && e.arg != names.fn1;
  const std::string& subject = about_other ? e.arg : names.fn1.empty() ? e.arg : names.fn1;
  return "peltrix: " + subject + ": " + failure_words(e) + "\n";
}

std::string failure_words(const Error& e) {
  return (e.line > 0 ? "line " + std::to_string(e.line) + ": " : std::string()) + error_words(e);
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

Outcome failure_outcome(const Error& e, Charset cs, const Names* names) {
  Outcome o;
  if (e.status == 2 && names) o.diagnostics = failure_line(e, *names);
  // A command line not understood: the word at fault, before the usage text.
  if (e.status == 1 && !e.what.empty()) o.diagnostics = "peltrix: " + e.what + "\n";
  // A bare command: the usage text, and where the rest is listed.
  if (e.status == 1 && e.what.empty()) o.diagnostics = "peltrix: --help lists every option, the long ones too\n";
  o.status = e.status;
  o.text = console_text(e, cs);
  if (e.status == 2) o.message = error_message(e.msg, e.arg.c_str(), cs);
  return o;
}


}  // namespace peltrix
