// Every option of the converter, stated once: its spelling, its argument
// and range, its help line, whether it is an extension, and the setting it
// sets. The parser, the usage text, --help and the page's option controls
// follow from these rows (base/option_engine.h); adding an option is one
// row plus what it does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/option_engine.h"
#include "base/options.h"
#include "peltrix/settings.h"

namespace peltrix {

enum class OptionId : uint8_t {
  kLabel,
  kVolume,
  kGroup,
  kPriority,
  kReverb,
  kClocks48,
  kExactGate,
  kNoCompression,
  kBlocks,
  kMaxEvents,
  kCloseNotes,
  kSustain,
  kExpression,
  kBendRange,
  kChannelSettings,
  kKeepEnds,
  kReport,
  kEdited,
  kHelp,
  kVersion,
};

// The converter's rows, each pointing at the field of `opt`, `ext` or
// `args` it sets.
std::vector<Option> converter_options(Options& opt, Extensions& ext, Args& args);
// The rows over records of their own, for what asks about an option
// rather than reading words: spellings, help, the page.
const std::vector<Option>& converter_table();
// The converter's rules of spelling; `extensions` false: the classic
// program's, where no long option is known.
const OptionRules& converter_rules(bool extensions = true);

// The option a classic letter (either case) names; null when none does.
const Option* option_by_letter(char letter);
// The option as a command line gives it, before any value: "-G",
// "--max-events".
std::string option_flag(OptionId id);
// The row of an option.
const Option& option_row(OptionId id);

// The usage text a bad command line prints, from "Usage:" on.
std::string usage_text(const std::vector<Option>& rows = converter_table());
// What --help prints after the usage text: every option it leaves out.
std::string option_help(const std::vector<Option>& rows = converter_table());

}  // namespace peltrix
