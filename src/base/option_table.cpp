#include "base/option_table.h"

#include <algorithm>

namespace peltrix {
namespace {

// The usage text lists the classic options under this head, each spelling
// right-aligned in this width.
constexpr std::string_view kUsageHead =
    "Usage: PELTRIX input_file [output_file] [options]\n"
    "\n"
    "    input_file  Filename(.MID) of Standard MIDI file.\n"
    "   output_file  Filename(.s) for VQX file.(default:input_file)\n"
    "\n";
constexpr size_t kUsageSpelling = 5;
// --help's list holds what the usage text above it does not: the long
// options and the classic ones it leaves out (-B).
bool in_help_list(const OptionRow& o) { return !o.in_usage; }

// --help's list aligns the help lines two spaces after the longest spelling.
size_t help_column() {
  size_t widest = 0;
  for (const OptionRow& o : kOptionTable)
    if (in_help_list(o)) widest = std::max(widest, option_spelling(o).size());
  return widest + 2;
}

}  // namespace

const OptionRow* option_by_letter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const OptionRow& o : kOptionTable)
    if (o.letter != 0 && o.letter == letter) return &o;
  return nullptr;
}

const OptionRow* option_by_name(std::string_view name) {
  for (const OptionRow& o : kOptionTable)
    if (!o.name.empty() && o.name == name) return &o;
  return nullptr;
}

std::vector<std::string_view> long_option_names() {
  std::vector<std::string_view> names;
  for (const OptionRow& o : kOptionTable)
    if (!o.name.empty()) names.push_back(o.name);
  return names;
}

std::string option_spelling(const OptionRow& o) {
  if (o.letter != 0) return std::string{'-', o.letter} + (o.arg == OptionArg::kNone ? "" : "???");
  return "--" + std::string(o.name) + (o.arg == OptionArg::kCount ? "=N" : o.arg == OptionArg::kFile ? "=FILE" : "");
}

const OptionRow& option_row(OptionId id) {
  for (const OptionRow& o : kOptionTable)
    if (o.id == id) return o;
  return kOptionTable[0];
}

std::string option_flag(OptionId id) {
  const OptionRow& o = option_row(id);
  return o.letter != 0 ? std::string{'-', o.letter} : "--" + std::string(o.name);
}

std::string usage_text() {
  std::string s(kUsageHead);
  bool first = true;
  for (const OptionRow& o : kOptionTable) {
    if (!o.in_usage) continue;
    const std::string spelling = option_spelling(o);
    s += first ? "options  " : "         ";
    s += std::string(spelling.size() < kUsageSpelling ? kUsageSpelling - spelling.size() : 0, ' ') + spelling;
    s += "  ";
    s += o.help;
    s += '\n';
    first = false;
  }
  return s;
}

std::string option_help() {
  std::string s = "\nmore options (the long ones are extensions: their diagnostics and warnings go to standard error)\n";
  const size_t column = help_column();
  for (const OptionRow& o : kOptionTable) {
    if (!in_help_list(o)) continue;
    std::string spelling = option_spelling(o);
    spelling.resize(column, ' ');
    s += "  " + spelling;
    s += o.help;
    s += '\n';
  }
  return s;
}

}  // namespace peltrix
