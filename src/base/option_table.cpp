/*
 * Builds the converter's option rows, and from them gets the letter lookup, the converter's
 * wording of parse mistakes and the two help texts. converter_options binds each row to a field of
 * records the caller passes in, so a parse writes straight into those records. converter_table
 * keeps a single static copy over records of its own, for callers that ask about options without
 * parsing a command line. converter_rules picks one of two static rule sets, depending on whether
 * long options are known, and both sets route mistakes through converter_says. usage_text and
 * option_help split the rows between them by the in_usage mark.
 */
#include "base/option_table.h"

namespace peltrix {

namespace {

// Rows store their id as a plain uint8_t, so every comparison against a row's id goes through this
// cast.
uint8_t id(OptionId i) { return static_cast<uint8_t>(i); }

}  // namespace

// Each row keeps a pointer to a field of `opt`, `ext` or `args`, so those records must outlive the
// returned vector. Rows marked in_usage_text appear in the usage text, and rows marked extended
// are the long options.
std::vector<Option> converter_options(Options& opt, Extensions& ext, Args& args) {
  using I = OptionId;
  return {
      opt_text(id(I::kLabel), 'L', &args.label, "Label for assembler.(default:output_file)")
          .in_usage_text().captioned("Label"),
      opt_number(id(I::kVolume), 'V', &opt.mvl, "master Volume.(default:127)")
          .in_usage_text().captioned("Master volume"),
      opt_number(id(I::kGroup), 'G', &opt.grp, "voiceGroup number.(default:0)")
          .in_usage_text().captioned("Voice group"),
      opt_number(id(I::kPriority), 'P', &opt.pri, "Priority.(default:0)").in_usage_text().captioned("Priority"),
      opt_number(id(I::kReverb), 'R', &opt.rev, "Reverb.(default:off)").in_usage_text().captioned("Reverb"),
      opt_set(id(I::kClocks48), 'X', &opt.tbs, 2, "48 clock/beet.(default:24 c/b)")
          .in_usage_text().captioned("48 clocks a quarter"),
      opt_set(id(I::kExactGate), 'E', &opt.exg, 1, "Exact gate-time.").in_usage_text().captioned("exact gate times"),
      opt_set(id(I::kNoCompression), 'N', &opt.cmp, 0, "No compression.").in_usage_text().captioned("no compression"),
      opt_set(id(I::kBlocks), 'B', &opt.blk, 1,
              "Block table: the song header counts the blocks and lists each track's block labels.")
          .captioned("block table"),
      opt_count(id(I::kMaxEvents), "max-events", &ext.max_events, kWorkCapacity, kMaxEventsLimit,
                "Lists hold up to N events, N from 10000 to 1000000.(default:10000)")
          .extended().captioned("Max events"),
      opt_flag(id(I::kCloseNotes), "close-notes", &ext.close_notes,
               "A note still sounding at the end of its track ends there.")
          .extended().captioned("close notes"),
      opt_flag(id(I::kSustain), "sustain", &ext.sustain,
               "A note held by the sustain pedal (64) ends at the pedal's release.")
          .extended().captioned("pedal held notes"),
      opt_flag(id(I::kExpression), "expression", &ext.expression,
               "Expression (11) scales the volume: written as volume (7).")
          .extended().captioned("expression into volume"),
      opt_flag(id(I::kBendRange), "bend-range", &ext.bend_range,
               "A bend range set by registered parameter 0 is written as BENDR (20).")
          .extended().captioned("bend range as BENDR"),
      opt_flag(id(I::kChannelSettings), "channel-settings", &ext.channel_settings,
               "A chunk's channel settings without notes reach every track of the channel.")
          .extended().captioned("settings of note-less chunks"),
      opt_flag(id(I::kKeepEnds), "keep-ends", &ext.keep_ends,
               "A note ends on the clock its end falls in: notes that join stay joined.")
          .extended().captioned("note ends kept"),
      opt_file(id(I::kReport), "report", &ext.report,
               "Writes what the conversion changed to FILE (- for standard error).")
          .extended(),
      opt_file(id(I::kEdited), "edited", &ext.edited,
               "The MIDI file is the export of the text FILE saved again: what the sequencer changed on its own "
               "comes from FILE.")
          .extended().no_dash(),
      opt_action(id(I::kHelp), "help", "This text.").extended(),
      opt_action(id(I::kVersion), "version", "Name and version.").extended(),
  };
}

namespace {

// The rows over records of their own, which nothing writes after they are
// made: the records hold the defaults the page's fields start at.
struct ConverterTable {
  ConverterTable() = default;
  ConverterTable(const ConverterTable&) = delete;  // the rows point into this one
  Options opt;
  Extensions ext;
  Args args;
  // Members initialize in declaration order, so `opt`, `ext` and `args` already hold their
  // defaults when their addresses are taken here.
  std::vector<Option> rows = converter_options(opt, ext, args);
};

}  // namespace

const std::vector<Option>& converter_table() {
  // A function-local static is built on the first call, and the reference stays valid until the
  // program exits.
  static const ConverterTable table;
  return table.rows;
}

namespace {

// What the converter says of a mistake in its words.
std::string converter_says(const MistakeAt& m) {
  const std::string word(m.word);
  // An unknown word has no row, so spelling and flag are empty in that case.
  const std::string spelling = m.row ? option_spelling(*m.row, converter_rules()) : "";
  const std::string flag = m.row ? option_flag(*m.row) : "";
  switch (m.kind) {
    case Mistake::kUnknown:
      // The hint keeps the user's prefix. For example, "--sustian" with meant "sustain" gives
      // "--sustian: unknown option; did you mean --sustain?".
      if (m.word.rfind("--", 0) == 0)
        return word + ": unknown option" + (m.meant.empty() ? "" : "; did you mean --" + m.meant + "?");
      return word + ": unknown option" + (m.meant.empty() ? "" : "; did you mean " + m.meant + "?");
    case Mistake::kNoLetter: return word + ": an option letter is missing";
    case Mistake::kNoValue:
      // A letter option repeats the word as typed, and a long option gives its flag and spelling
      // instead.
      if (m.row->letter != 0) return word + ": needs a value after it";
      return flag + ": needs a value (" + spelling + ")";
    case Mistake::kValueOnSwitch: return word + ": " + spelling + " takes no value";
    case Mistake::kBadCount:
      // The range printed comes from the row's lo and hi, so it follows the row if those change.
      // For example, "--max-events=abc" ends with "not 'abc'".
      return flag + ": N must be a whole number from " + std::to_string(m.row->lo) + " to " +
             std::to_string(m.row->hi) + ", not '" + std::string(m.value) + "'";
    case Mistake::kNoFile:
      // --edited gets its own wording because the generic line offers "-" for standard error,
      // which fits only --report.
      if (m.row->id == id(OptionId::kEdited))
        return flag + ": needs the name of the song text the MIDI file was exported from (" + spelling + ")";
      return flag + ": needs a file name (" + spelling + ", - for standard error)";
    case Mistake::kTwice: return word + ": given twice";
    case Mistake::kExtraOperand:
      return word + ": a third file name; the command takes an input file and an output file";
    case Mistake::kNoOperand:
      // A bare command asks for the usage text; it is no mistake to be named.
      return m.argc > 1 ? "no input file named" : "";
    case Mistake::kReadAsClassic: {
      // A switch row ignores the rest of its word, whereas a row that takes a value reports the
      // value it took from that word.
      const std::string read_as =
          m.row->arg == OptionArg::kNone
              ? "read as the switch " + flag + " (the rest of the word is not read)"
              : "read as " + flag + " with the value '" + std::string(m.value) + "'";
      // Unlike the other messages, this is a complete warning line with the program prefix and its
      // own newline.
      return "peltrix: " + word + ": warning: " + read_as + ", as a classic option is read; the long option is " +
             m.meant + "\n";
    }
  }
  // This is reached only for a kind value outside the listed cases.
  return word;
}

// Letters in either case after '-' or '/', a value in the letter's word or
// the next; with the extensions, the long options with their hints.
OptionRules rules_of(bool extensions) {
  // Designated initializers must follow the field order of OptionRules. With an empty
  // letter_joint, "-V100" reads as -V with 100; with the "=" name_joint, "--max-events=20000"
  // reads as a name and a value; `operands` of 2 allows the input and output names.
  return {.any_case = true,
          .slash = true,
          .glued = true,
          .long_options = extensions,
          .suggest = extensions,
          .classic_hints = extensions,
          .operands = 2,
          .letter_joint = "",
          .name_joint = "=",
          .says = converter_says};
}

// The usage text lists the classic options under this head, each spelling
// right-aligned in this width.
constexpr std::string_view kUsageHead =
    "Usage: PELTRIX input_file [output_file] [options]\n"
    "\n"
    "    input_file  Filename(.MID) of Standard MIDI file.\n"
    "   output_file  Filename(.s) for VQX file.(default:input_file)\n"
    "\n";

}  // namespace

const OptionRules& converter_rules(bool extensions) {
  // Both sets are built on the first call, and the returned reference stays valid for the whole
  // run.
  static const OptionRules with = rules_of(true);
  static const OptionRules without = rules_of(false);
  return extensions ? with : without;
}

// This uses the extension rules, so a letter is matched in either case.
const Option* option_by_letter(char letter) { return row_lettered(converter_table(), converter_rules(), letter); }

const Option& option_row(OptionId i) { return row_of(converter_table(), id(i)); }

std::string option_flag(OptionId i) { return option_flag(option_row(i)); }

std::string usage_text(const std::vector<Option>& rows) {
  // Both leads are nine characters wide, so continuation lines align under the first one. A width
  // of 5 right-aligns short spellings such as "-V".
  HelpLayout layout;
  layout.first_lead = "options  ";
  layout.lead = "         ";
  layout.width = 5;
  layout.right = true;
  return std::string(kUsageHead) + option_lines(rows, converter_rules(), layout,
                                                [](const Option& o) { return o.in_usage; });
}

// Its filter is the exact complement of usage_text's filter, so the two texts together list every
// row once.
std::string option_help(const std::vector<Option>& rows) {
  // The options the usage text above it leaves out: the long ones and -B,
  // aligned two spaces after the longest spelling.
  return "\nmore options (the long ones are extensions: their diagnostics and warnings go to standard error)\n" +
         option_lines(rows, converter_rules(), HelpLayout{}, [](const Option& o) { return !o.in_usage; });
}

}  // namespace peltrix
