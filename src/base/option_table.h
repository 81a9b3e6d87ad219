// Every option of the converter, stated once: its spelling, its argument
// and range, its help line, and whether it is an extension. The parser, the
// usage text, --help, and the page's option controls follow from this
// table; adding an option is one row here plus what it does.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/capacity.h"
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

enum class OptionArg : uint8_t {
  kNone,    // a switch
  kText,    // any text, right after the letter or as the next word
  kNumber,  // a number read as "%d" reads it, right after the letter or as the next word
  kCount,   // "=N": decimal digits only, within lo to hi
  kFile,    // "=FILE": a file name, "-" for standard error
};

struct OptionRow {
  OptionId id;
  // A classic option: its letter as the usage text shows it, taken in
  // either case after '-' or '/'. 0 for a long option.
  char letter;
  // A long option: its name after "--". Empty for a classic option.
  std::string_view name;
  OptionArg arg;
  int32_t lo;  // the argument's range
  int32_t hi;
  // What the option does, as --help shows it (for the classic options in
  // the usage text's own words).
  std::string_view help;
  // Shown in the usage text a bad command line prints (the classic options
  // the program always listed there).
  bool in_usage;
  // Beyond the classic switches: diagnostics and warnings go to standard
  // error, and without it a run is exactly the classic program's.
  bool extension;
  // The short caption of the option's control on the page.
  std::string_view caption;
  // The setting the option sets: a classic option's field of Options (a
  // switch sets it to `sets`, a number to its value), or an extension's
  // switch. Null where the option sets something else (the label, the
  // lists' size, the report) or nothing.
  int32_t Options::*setting;
  int32_t sets;
  bool Extensions::*flag;
};

inline constexpr int32_t kAnyNumber = std::numeric_limits<int32_t>::max();

inline constexpr OptionRow kOptionTable[] = {
    {OptionId::kLabel, 'L', "", OptionArg::kText, 0, 0, "Label for assembler.(default:output_file)", true, false,
     "Label",
     nullptr, 0, nullptr},
    {OptionId::kVolume, 'V', "", OptionArg::kNumber, -kAnyNumber, kAnyNumber, "master Volume.(default:127)", true,
     false, "Master volume",
     &Options::mvl, 0, nullptr},
    {OptionId::kGroup, 'G', "", OptionArg::kNumber, -kAnyNumber, kAnyNumber, "voiceGroup number.(default:0)", true,
     false, "Voice group",
     &Options::grp, 0, nullptr},
    {OptionId::kPriority, 'P', "", OptionArg::kNumber, -kAnyNumber, kAnyNumber, "Priority.(default:0)", true, false,
     "Priority",
     &Options::pri, 0, nullptr},
    {OptionId::kReverb, 'R', "", OptionArg::kNumber, -kAnyNumber, kAnyNumber, "Reverb.(default:off)", true, false,
     "Reverb",
     &Options::rev, 0, nullptr},
    {OptionId::kClocks48, 'X', "", OptionArg::kNone, 0, 0, "48 clock/beet.(default:24 c/b)", true, false,
     "48 clocks a quarter",
     &Options::tbs, 2, nullptr},
    {OptionId::kExactGate, 'E', "", OptionArg::kNone, 0, 0, "Exact gate-time.", true, false, "exact gate times",
     &Options::exg, 1, nullptr},
    {OptionId::kNoCompression, 'N', "", OptionArg::kNone, 0, 0, "No compression.", true, false, "no compression",
     &Options::cmp, 0, nullptr},
    {OptionId::kBlocks, 'B', "", OptionArg::kNone, 0, 0,
     "Block table: the song header counts the blocks and lists each track's block labels.", false, false, "block table",
     &Options::blk, 1, nullptr},
    {OptionId::kMaxEvents, 0, "max-events", OptionArg::kCount, kWorkCapacity, kMaxEventsLimit,
     "Lists hold up to N events, N from 10000 to 1000000.(default:10000)", false, true, "Max events",
     nullptr, 0, nullptr},
    {OptionId::kCloseNotes, 0, "close-notes", OptionArg::kNone, 0, 0,
     "A note still sounding at the end of its track ends there.", false, true, "close notes",
     nullptr, 0, &Extensions::close_notes},
    {OptionId::kSustain, 0, "sustain", OptionArg::kNone, 0, 0,
     "A note held by the sustain pedal (64) ends at the pedal's release.", false, true, "pedal held notes",
     nullptr, 0, &Extensions::sustain},
    {OptionId::kExpression, 0, "expression", OptionArg::kNone, 0, 0,
     "Expression (11) scales the volume: written as volume (7).", false, true, "expression into volume",
     nullptr, 0, &Extensions::expression},
    {OptionId::kBendRange, 0, "bend-range", OptionArg::kNone, 0, 0,
     "A bend range set by registered parameter 0 is written as BENDR (20).", false, true, "bend range as BENDR",
     nullptr, 0, &Extensions::bend_range},
    {OptionId::kChannelSettings, 0, "channel-settings", OptionArg::kNone, 0, 0,
     "A chunk's channel settings without notes reach every track of the channel.", false, true,
     "settings of note-less chunks",
     nullptr, 0, &Extensions::channel_settings},
    {OptionId::kKeepEnds, 0, "keep-ends", OptionArg::kNone, 0, 0,
     "A note ends on the clock its end falls in: notes that join stay joined.", false, true, "note ends kept",
     nullptr, 0, &Extensions::keep_ends},
    {OptionId::kReport, 0, "report", OptionArg::kFile, 0, 0,
     "Writes what the conversion changed to FILE (- for standard error).", false, true, "",
     nullptr, 0, nullptr},
    {OptionId::kEdited, 0, "edited", OptionArg::kFile, 0, 0,
     "The MIDI file is the export of the text FILE saved again: what the sequencer changed on its own comes from FILE.",
     false, true, "",
     nullptr, 0, nullptr},
    {OptionId::kHelp, 0, "help", OptionArg::kNone, 0, 0, "This text.", false, true, "",
     nullptr, 0, nullptr},
    {OptionId::kVersion, 0, "version", OptionArg::kNone, 0, 0, "Name and version.", false, true, "",
     nullptr, 0, nullptr},
};

// The option a classic letter (either case) or a long name names; null
// when none does.
const OptionRow* option_by_letter(char letter);
// The names of the long options, without their "--".
std::vector<std::string_view> long_option_names();
const OptionRow* option_by_name(std::string_view name);

// How the option is written: "-L???", "-X", "--max-events=N", "--sustain".
std::string option_spelling(const OptionRow& o);
// The option as a command line gives it, before any value: "-G",
// "--max-events".
std::string option_flag(OptionId id);
// The row of an option.
const OptionRow& option_row(OptionId id);

// The usage text a bad command line prints, from "Usage:" on.
std::string usage_text();
// What --help prints after the usage text: every option of the table.
std::string option_help();

}  // namespace peltrix
