#include "base/option_engine.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/json.h"
#include "base/suggest.h"

namespace peltrix {

Option Option::in_usage_text() const {
  Option o = *this;
  o.in_usage = true;
  return o;
}

Option Option::extended() const {
  Option o = *this;
  o.extension = true;
  return o;
}

Option Option::captioned(std::string_view c) const {
  Option o = *this;
  o.caption = c;
  return o;
}

Option Option::valued(std::string_view word) const {
  Option o = *this;
  o.value = word;
  return o;
}

Option Option::no_dash() const {
  Option o = *this;
  o.dash_is_name = false;
  return o;
}

namespace {

Option row(uint8_t id, Spelling s, OptionArg arg, OptionTarget target, std::string_view help) {
  Option o;
  o.id = id;
  o.letter = s.letter;
  o.name = s.name;
  o.arg = arg;
  o.target = target;
  o.help = help;
  return o;
}

}  // namespace

Option opt_flag(uint8_t id, Spelling s, bool* flag, std::string_view help) {
  return row(id, s, OptionArg::kNone, flag, help);
}

Option opt_set(uint8_t id, Spelling s, int32_t* field, int32_t sets, std::string_view help) {
  Option o = row(id, s, OptionArg::kNone, field, help);
  o.sets = sets;
  return o;
}

Option opt_number(uint8_t id, Spelling s, int32_t* field, std::string_view help) {
  return row(id, s, OptionArg::kNumber, field, help).valued("???");
}

Option opt_text(uint8_t id, Spelling s, const char** field, std::string_view help) {
  return row(id, s, OptionArg::kText, field, help).valued("???");
}

Option opt_count(uint8_t id, Spelling s, int32_t* field, int32_t lo, int32_t hi, std::string_view help) {
  Option o = row(id, s, OptionArg::kCount, field, help).valued("N");
  o.lo = lo;
  o.hi = hi;
  return o;
}

Option opt_file(uint8_t id, Spelling s, std::string* field, std::string_view help) {
  return row(id, s, OptionArg::kFile, field, help).valued("FILE");
}

Option opt_action(uint8_t id, Spelling s, std::string_view help) {
  Option o = row(id, s, OptionArg::kNone, std::monostate{}, help);
  o.stops = true;
  return o;
}

std::string option_flag(const Option& o) {
  return o.letter != 0 ? std::string{'-', o.letter} : "--" + std::string(o.name);
}

std::string option_spelling(const Option& o, const OptionRules& rules) {
  if (o.arg == OptionArg::kNone) return option_flag(o);
  return option_flag(o) + std::string(o.letter != 0 ? rules.letter_joint : rules.name_joint) + std::string(o.value);
}

const Option* row_lettered(const std::vector<Option>& rows, const OptionRules& rules, char letter) {
  if (rules.any_case && letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const Option& o : rows)
    if (o.letter != 0 && o.letter == letter) return &o;
  return nullptr;
}

bool given(const ParsedWords& words, const std::vector<Option>& rows, uint8_t id) {
  const size_t k = static_cast<size_t>(&row_of(rows, id) - rows.data());
  return k < words.given.size() && words.given[k];
}

const Option& row_of(const std::vector<Option>& rows, uint8_t id) {
  for (const Option& o : rows)
    if (o.id == id) return o;
  return rows.front();
}

namespace {

// "%d": skip white space, optional sign, digits; stop at the first other byte.
// Leaves `field` alone when no digit follows. As the C library reads it, a
// number beyond the 64-bit range stops at that range's end, and the field
// keeps the low 32 bits.
void read_int(const char* s, int32_t& field) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  if (*s < '0' || *s > '9') return;
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const uint64_t d = static_cast<uint64_t>(*s - '0');
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  field = static_cast<int32_t>(static_cast<uint32_t>(neg ? 0 - v : v));
}

// A count: decimal digits only, within the row's range; -1 when it is not.
int64_t count_of(const Option& o, std::string_view v) {
  if (v.empty()) return -1;
  int64_t n = 0;
  for (char d : v) {
    if (d < '0' || d > '9') return -1;
    n = n * 10 + (d - '0');
    if (n > o.hi) return -1;
  }
  return n < o.lo ? -1 : n;
}

// Reads one command line against the rows.
class WordReader {
 public:
  WordReader(const std::vector<Option>& rows, const OptionRules& rules, int argc, char** argv, ParsedWords& out)
      : rows_(rows), rules_(rules), argc_(argc), argv_(argv), parsed_(out) {
    parsed_ = ParsedWords{};
    parsed_.given.assign(rows.size(), false);
  }

  void read() {
    for (i_ = 1; i_ < argc_; ++i_) {
      const char* a = argv_[i_];
      // "--" followed by a name was never a classic option letter: such
      // words are the long options'.
      const bool named = a[0] == '-' && a[1] == '-' && a[2] != '\0';
      if (named ? long_word(a) : is_option(a) ? letter_word(a) : operand(a)) break;
    }
    if (!parsed_.stopped && parsed_.operands.empty()) refuse({Mistake::kNoOperand, nullptr, "", "", "", argc_});
  }

 private:
  [[noreturn]] void refuse(const MistakeAt& m) const {
    Error e;
    e.status = 1;
    e.what = rules_.says(m);
    throw e;
  }

  // A word that starts an option under the rules: '-' and more, or, where
  // '/' does, '/' without a further '/' (an absolute path is a name).
  bool is_option(const char* a) const {
    if (a[0] == '-') return a[1] != '\0' || !rules_.dash_is_name;
    return rules_.slash && a[0] == '/' && std::strchr(a + 1, '/') == nullptr;
  }

  bool operand(const char* a) {
    if (static_cast<int>(parsed_.operands.size()) >= rules_.operands)
      refuse({Mistake::kExtraOperand, nullptr, a, "", "", argc_});
    parsed_.operands.push_back(a);
    return false;
  }

  const Option* by_name(std::string_view name) const {
    if (!rules_.long_options) return nullptr;
    for (const Option& o : rows_)
      if (!o.name.empty() && o.name == name) return &o;
    return nullptr;
  }

  // The long option a classic word spells after its one dash
  // ("-report=x.txt"), with its value: "--report=x.txt". Empty when none does.
  std::string long_meant(const char* a) const {
    if (!rules_.classic_hints) return "";
    const std::string_view rest = a + 1;
    const std::string_view name = rest.substr(0, rest.find('='));
    if (name.size() < 2 || !by_name(name)) return "";
    return "--" + std::string(rest);
  }

  // "--name", "--name=value" or "--name value".
  bool long_word(const char* a) {
    std::string_view name = a + 2;
    std::string_view value;
    const size_t eq = name.find('=');
    if (eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Option* o = by_name(name);
    const std::string_view flag(a, name.size() + 2);
    if (!o) {
      std::string meant;
      if (rules_.suggest && rules_.long_options) {
        std::vector<std::string_view> names;
        for (const Option& r : rows_)
          if (!r.name.empty()) names.push_back(r.name);
        meant = std::string(closest_name(name, names));
      }
      refuse({Mistake::kUnknown, nullptr, flag, value, meant, argc_});
    }
    const bool valued = o->arg != OptionArg::kNone;
    if (!valued && eq != std::string_view::npos) refuse({Mistake::kValueOnSwitch, o, a, value, "", argc_});
    if (o->stops) return stop(*o);
    twice(*o, flag, true);
    // The value after '=' is the word's end, so it ends where a C string does.
    const char* given = eq != std::string_view::npos ? a + 2 + eq + 1 : valued ? next_word(*o, flag) : "";
    set(*o, flag, given);
    return false;
  }

  // "-L???", "/v100", "-o FILE".
  bool letter_word(const char* a) {
    const Option* o = rules_.glued || a[2] == '\0' ? row_lettered(rows_, rules_, a[1]) : nullptr;
    // One dash before a long option's name: the classic rules read it as
    // they always have, and the user hears what was meant.
    const std::string meant = long_meant(a);
    if (!o) {
      if (a[1] == '\0') refuse({Mistake::kNoLetter, nullptr, a, "", "", argc_});
      refuse({Mistake::kUnknown, nullptr, a, "", meant, argc_});
    }
    if (!meant.empty()) parsed_.warnings += rules_.says({Mistake::kReadAsClassic, o, a, a + 2, meant, argc_});
    if (o->stops) return stop(*o);
    twice(*o, a, true);
    const char* value = "";
    if (o->arg != OptionArg::kNone) value = rules_.glued && a[2] != '\0' ? a + 2 : next_word(*o, a);
    set(*o, std::string_view(a, 2), value);
    return false;
  }

  bool stop(const Option& o) {
    parsed_.stopped = &o;
    return true;
  }

  // An option given again, where the rules refuse that. A count's value is
  // read before the repetition is checked, so a bad number is told first;
  // any other option is checked before its value is taken.
  void twice(const Option& o, std::string_view word, bool before_value) {
    const size_t k = static_cast<size_t>(&o - rows_.data());
    if (!rules_.once) return;
    if ((o.arg == OptionArg::kCount) == before_value) return;
    if (parsed_.given[k]) refuse({Mistake::kTwice, &o, word, "", "", argc_});
  }

  const char* next_word(const Option& o, std::string_view word) {
    if (i_ + 1 >= argc_) refuse({Mistake::kNoValue, &o, word, "", "", argc_});
    return argv_[++i_];
  }

  void set(const Option& o, std::string_view word, const char* value) {
    const size_t k = static_cast<size_t>(&o - rows_.data());
    switch (o.arg) {
      case OptionArg::kNone:
        if (bool* const* flag = std::get_if<bool*>(&o.target)) **flag = true;
        if (int32_t* const* field = std::get_if<int32_t*>(&o.target)) **field = o.sets;
        break;
      case OptionArg::kText:
        *std::get<const char**>(o.target) = value;
        break;
      case OptionArg::kNumber:
        read_int(value, *std::get<int32_t*>(o.target));
        break;
      case OptionArg::kCount: {
        const int64_t n = count_of(o, value);
        if (n < 0) refuse({Mistake::kBadCount, &o, word, value, "", argc_});
        twice(o, word, false);
        *std::get<int32_t*>(o.target) = static_cast<int32_t>(n);
        break;
      }
      case OptionArg::kFile:
        if (*value == '\0' || (!o.dash_is_name && std::strcmp(value, "-") == 0))
          refuse({Mistake::kNoFile, &o, word, value, "", argc_});
        *std::get<std::string*>(o.target) = value;
        break;
    }
    parsed_.given[k] = true;
  }

  const std::vector<Option>& rows_;
  const OptionRules& rules_;
  int argc_;
  char** argv_;
  int i_ = 1;
  ParsedWords& parsed_;
};

}  // namespace

void parse_words(const std::vector<Option>& rows, const OptionRules& rules, int argc, char** argv, ParsedWords& out) {
  WordReader(rows, rules, argc, argv, out).read();
}

namespace {

// The row's help with its highest value in place of "{hi}".
std::string help_text(const Option& o) {
  std::string help(o.help);
  if (const size_t at = help.find("{hi}"); at != std::string::npos) help.replace(at, 4, std::to_string(o.hi));
  return help;
}

}  // namespace

std::string option_lines(const std::vector<Option>& rows, const OptionRules& rules, const HelpLayout& layout,
                         bool (*shown)(const Option&)) {
  size_t width = layout.width;
  if (width == 0)
    for (const Option& o : rows)
      if (shown(o)) width = std::max(width, option_spelling(o, rules).size());
  std::string lines;
  bool first = true;
  for (const Option& o : rows) {
    if (!shown(o)) continue;
    const std::string spelling = option_spelling(o, rules);
    const std::string pad(spelling.size() < width ? width - spelling.size() : 0, ' ');
    std::string head = std::string(first ? layout.first_lead : layout.lead) +
                       (layout.right ? pad + spelling : spelling + pad) + std::string(layout.gap, ' ');
    std::string help = help_text(o);
    // Each further line of the help starts at the help's column.
    const size_t column = layout.lead.size() + width + layout.gap;
    for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1 + column))
      help.insert(nl + 1, column, ' ');
    lines += head + help + "\n";
    first = false;
  }
  return lines;
}

namespace {

// The value a number's field starts at: the field as the rows' record holds
// it before any word is read; empty where that is off (below 0) or the
// option sets no number.
std::string start_value(const Option& o) {
  if (o.arg != OptionArg::kNumber) return "";
  const int32_t* const* field = std::get_if<int32_t*>(&o.target);
  if (!field || **field < 0) return "";
  return std::to_string(**field);
}

}  // namespace

std::string options_json(const std::vector<Option>& rows, const OptionRules& rules) {
  static const char* const kArgs[] = {"none", "text", "number", "count", "file"};
  std::string json = "[";
  for (const Option& o : rows) {
    if (o.caption.empty()) continue;
    if (json.size() > 1) json += ',';
    json += "{\"letter\":" + json_string(o.letter ? std::string(1, o.letter) : "") + ",\"name\":" + json_string(o.name) +
            ",\"flag\":" + json_string(option_flag(o)) + ",\"arg\":" + json_string(kArgs[static_cast<int>(o.arg)]) +
            ",\"lo\":" + std::to_string(o.lo) + ",\"hi\":" + std::to_string(o.hi) + ",\"help\":" + json_string(help_text(o)) +
            ",\"caption\":" + json_string(o.caption) + ",\"spelling\":" + json_string(option_spelling(o, rules)) +
            ",\"extension\":" + (o.extension ? "true" : "false") + ",\"default\":" + json_string(start_value(o)) + "}";
  }
  return json + "]";
}

}  // namespace peltrix
