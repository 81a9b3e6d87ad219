// The one engine both programs read their words with. A program states its
// options as rows built by the named helpers below, each row pointing at the
// field its value goes to, and its own rules of spelling (OptionRules): the
// converter's letters in either case after '-' or '/' with the value in the
// same word, the renderer's exact spellings. From the rows and the rules
// come the parsing, the help lines and the page's description of the
// controls; adding an option is one row plus what it does.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace peltrix {

enum class OptionArg : uint8_t {
  kNone,    // a switch
  kText,    // any text
  kNumber,  // a number read as "%d" reads it
  kCount,   // decimal digits only, within lo to hi
  kFile,    // a file name
};

// The field a given option sets: a switch, a number, a name.
using OptionTarget = std::variant<std::monostate, bool*, int32_t*, std::string*, const char**>;

inline constexpr int32_t kAnyNumber = std::numeric_limits<int32_t>::max();

struct Option {
  uint8_t id = 0;  // the program's own name for the option
  // Its letter after '-', or 0; its name after "--", or empty.
  char letter = 0;
  std::string_view name;
  OptionArg arg = OptionArg::kNone;
  int32_t lo = -kAnyNumber;  // the value's range
  int32_t hi = kAnyNumber;
  std::string_view value;    // the word that stands for the value in the help: "N", "FILE"
  // What the option does, as the help shows it: lines split at '\n';
  // "{hi}" stands for the highest value.
  std::string_view help;
  std::string_view caption;  // the short caption of its control on the page; empty: none
  bool in_usage = false;     // listed in the usage text a bad command line prints
  bool extension = false;    // beyond the classic switches
  bool stops = false;        // --help, --version: the words after it are not read
  bool dash_is_name = true;  // a file named "-" is taken as given
  OptionTarget target;
  int32_t sets = 0;          // what a switch on a number sets it to

  Option in_usage_text() const;
  Option extended() const;
  Option captioned(std::string_view c) const;
  Option valued(std::string_view word) const;
  Option no_dash() const;
};

// An option's spelling for the helpers: a letter ('L') or a name ("svg").
struct Spelling {
  char letter = 0;
  std::string_view name;
  constexpr Spelling(char c) : letter(c) {}                  // NOLINT: a letter is a spelling
  constexpr Spelling(const char* n) : name(n) {}             // NOLINT: so is a name
};

// The rows, by what their value is.
Option opt_flag(uint8_t id, Spelling s, bool* flag, std::string_view help);
Option opt_set(uint8_t id, Spelling s, int32_t* field, int32_t sets, std::string_view help);
Option opt_number(uint8_t id, Spelling s, int32_t* field, std::string_view help);
Option opt_text(uint8_t id, Spelling s, const char** field, std::string_view help);
Option opt_count(uint8_t id, Spelling s, int32_t* field, int32_t lo, int32_t hi, std::string_view help);
Option opt_file(uint8_t id, Spelling s, std::string* field, std::string_view help);
Option opt_action(uint8_t id, Spelling s, std::string_view help);

// What can be wrong with the words, for a program to say in its own words.
enum class Mistake : uint8_t {
  kUnknown,        // no option is spelled so
  kNoLetter,       // a prefix alone
  kNoValue,        // no word left for the value
  kValueOnSwitch,  // "--switch=x"
  kBadCount,       // not a number within the range
  kNoFile,         // an empty file name, or "-" where that is no name
  kTwice,          // given twice where that is refused
  kExtraOperand,   // one plain word too many
  kNoOperand,      // no input named
  kReadAsClassic,  // a classic word that spells a long option: a warning
};

struct MistakeAt {
  Mistake kind;
  const Option* row;       // the option concerned, when there is one
  std::string_view word;   // the word as given
  std::string_view value;  // the value as given
  std::string meant;       // kUnknown, kReadAsClassic: the long option it might mean, with its value
  int argc;                // the count of the words with the program's name
};

// A program's own rules of spelling.
struct OptionRules {
  bool any_case = false;  // letters in either case
  bool slash = false;     // '/' starts an option, unless a further '/' makes the word a path
  bool glued = false;     // a letter's value may follow it in its word; else it is the next word
  bool long_options = true;
  bool once = false;      // an option given twice is refused
  bool suggest = false;        // an unknown long name gets "did you mean"
  bool classic_hints = false;  // a classic word that spells a long option: a warning, or a hint
  bool dash_is_name = false;   // a word "-" alone is a plain word, not a prefix without its letter
  int operands = 1;       // the plain words taken
  std::string_view letter_joint;  // between a letter and its value word in the help: "" or " "
  std::string_view name_joint;    // between a name and its value word: "=" or " "
  // The words for a mistake: the one line printed before the usage text,
  // or, for kReadAsClassic, the warning's whole line.
  std::string (*says)(const MistakeAt& m) = nullptr;
};

// What the words gave besides the options' fields.
struct ParsedWords {
  std::vector<const char*> operands;  // the plain words, in order
  const Option* stopped = nullptr;    // the option that ended the reading
  std::vector<bool> given;            // for each row: whether the words gave it
  std::string warnings;               // lines
};

// Whether the words gave the option `id` of `rows`.
bool given(const ParsedWords& words, const std::vector<Option>& rows, uint8_t id);

// Reads the words after argv[0] into the rows' fields and `out`. Error with
// status 1 and the rules' words for the first mistake; `out` then holds
// what was read before it (its warnings among it).
void parse_words(const std::vector<Option>& rows, const OptionRules& rules, int argc, char** argv, ParsedWords& out);

// "-L???", "-o OUTPUT.mid", "--max-events=N", "--svg PICTURE.svg".
std::string option_spelling(const Option& o, const OptionRules& rules);
// "-L", "--max-events": the option as a command gives it, before its value.
std::string option_flag(const Option& o);
// The row with `id`; the first when none has it.
const Option& row_of(const std::vector<Option>& rows, uint8_t id);
// The row a letter names under the rules (in either case where they say
// so); null when none does.
const Option* row_lettered(const std::vector<Option>& rows, const OptionRules& rules, char letter);

// How the help lists options: each line `lead` (`first_lead` on the first),
// the spelling in a field of `width` (0: the widest spelling's), aligned
// right or left, `gap` spaces at least, then the help; a help's further
// lines start at its column.
struct HelpLayout {
  std::string_view first_lead = "  ";
  std::string_view lead = "  ";
  size_t width = 0;
  bool right = false;
  size_t gap = 2;
};
// The help lines of the rows `shown` picks.
std::string option_lines(const std::vector<Option>& rows, const OptionRules& rules, const HelpLayout& layout,
                         bool (*shown)(const Option&));

// The rows with a caption as the page builds its controls from them, in
// JSON: letter, name, flag, spelling, arg, lo, hi, help, caption,
// extension, and the number a field starts at ("" where that is off).
std::string options_json(const std::vector<Option>& rows, const OptionRules& rules);

}  // namespace peltrix
