#include "render/render_options.h"


namespace peltrix::render {

namespace {

uint8_t id(RenderOptionId i) { return static_cast<uint8_t>(i); }

// What the renderer says of a mistake in its words.
std::string render_says(const MistakeAt& m) {
  const std::string word(m.word);
  switch (m.kind) {
    case Mistake::kUnknown:
      return "unknown option " + word + (m.meant.empty() ? "" : "; did you mean --" + m.meant + "?");
    case Mistake::kValueOnSwitch: return word.substr(0, word.find('=')) + " takes no value";
    case Mistake::kNoLetter: return "unknown option " + word;
    case Mistake::kNoValue: return word + " needs a value";
    case Mistake::kBadCount:
      return word + " takes a number from " + std::to_string(m.row->lo) + " to " + std::to_string(m.row->hi);
    case Mistake::kNoFile: return word + " needs a file name";
    case Mistake::kTwice: return word + " is given twice";
    case Mistake::kExtraOperand: return "only one input file is read";
    case Mistake::kNoOperand: return "no input file";
    case Mistake::kReadAsClassic: return "";
  }
  return word;
}

// Every option spelled exactly and given once, its value the next word or
// after '='; "-" is a file's name.
OptionRules rules() {
  return {.once = true,
          .suggest = true,
          .dash_is_name = true,
          .operands = 1,
          .letter_joint = " ",
          .name_joint = " ",
          .says = render_says};
}

// Where the help text starts on an option's line.
constexpr size_t kHelpColumn = 26;

}  // namespace

std::vector<Option> render_options(Request& req) {
  using I = RenderOptionId;
  return {
      opt_file(id(I::kOutput), 'o', &req.output, "the MIDI file to write").valued("OUTPUT.mid"),
      opt_file(id(I::kSvg), "svg", &req.svg, "also draw the song as a piano roll").valued("PICTURE.svg"),
      opt_file(id(I::kCompare), "compare", &req.compare, "draw the notes of the converted MIDI file beneath")
          .valued("ORIGINAL.mid"),
      opt_flag(id(I::kSustain), "sustain", &req.sustain,
               "draw them with the sustain pedal applied, as peltrix --sustain\nconverts them"),
      opt_count(id(I::kLoops), "loops", &req.loops, 0, kMaxLoops,
                "take each GOTO N times before passing over it\n(default 0: the song plays once, top to bottom; at "
                "most {hi})")
          .captioned("Loops"),
      opt_file(id(I::kEdit), "edit", &req.edit,
               "write the song as a MIDI file to edit instead, and print\nthe peltrix command that converts it back "
               "to INPUT")
          .valued("EDIT.mid"),
      opt_action(id(I::kHelp), "help", "show this text"),
      opt_action(id(I::kVersion), "version", "show the version"),
  };
}

namespace {

// The rows over a request of their own, which nothing writes after they
// are made.
struct RenderTable {
  RenderTable() = default;
  RenderTable(const RenderTable&) = delete;  // the rows point into this one
  Request req;
  std::vector<Option> rows = render_options(req);
};

}  // namespace

const std::vector<Option>& render_table() {
  static const RenderTable table;
  return table.rows;
}

const OptionRules& render_rules() {
  static const OptionRules r = rules();
  return r;
}

const Option& render_option(RenderOptionId i) { return row_of(render_table(), id(i)); }

std::string render_option_flag(RenderOptionId i) { return option_flag(render_option(i)); }

std::string render_option_lines(const std::vector<Option>& rows) {
  HelpLayout layout;
  layout.width = kHelpColumn - 4;  // after the lead and before the gap
  return option_lines(rows, render_rules(), layout, [](const Option&) { return true; });
}

}  // namespace peltrix::render
