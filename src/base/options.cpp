// Command-line parsing and name derivation. File names are split with the
// double-byte characters of Shift-JIS kept whole, since their second byte can
// be the byte of '\\'.
#include "base/options.h"

#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/option_table.h"
#include "base/suggest.h"
#include "base/symbols.h"

namespace peltrix {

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

// Whether the split kept every byte of a name `size` bytes long: a part longer
// than its 255-byte buffer is cut, and the name rebuilt from the parts would
// name another file.
bool parts_fit(const PathParts& parts, size_t size) {
  return parts.drive.size() + parts.dir.size() + parts.fname.size() + parts.ext.size() == size;
}

// An argument that begins with '/' is an option unless it names a path with a
// further '/', such as an absolute file name.
bool is_option(const char* a) {
  if (a[0] == '-') return true;
  return a[0] == '/' && std::strchr(a + 1, '/') == nullptr;
}

// The value of a counted option ("--max-events=N"): decimal digits only,
// within the option's range. Anything else is a usage error.
int32_t count_value(const OptionRow& o, const char* v) {
  const std::string range = "--" + std::string(o.name) + ": N must be a whole number from " +
                            std::to_string(o.lo) + " to " + std::to_string(o.hi) + ", not '" + v + "'";
  if (*v == '\0') usage(range);
  int64_t n = 0;
  for (const char* d = v; *d; ++d) {
    if (*d < '0' || *d > '9') usage(range);
    n = n * 10 + (*d - '0');
    if (n > o.hi) usage(range);
  }
  if (n < o.lo) usage(range);
  return static_cast<int32_t>(n);
}

// Returns false when --help or --version ends the parsing. A long option
// that takes a value has it after '=' or as the next word.
bool long_option(int& i, int argc, char** argv, Args& args, Extensions* ext) {
  const char* a = argv[i];
  std::string_view name = a + 2;
  std::string_view value;
  const size_t eq = name.find('=');
  if (eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  const OptionRow* o = ext ? option_by_name(name) : nullptr;
  if (!o) {
    std::string words = "--" + std::string(name) + ": unknown option";
    const std::string_view meant = ext ? closest_name(name, long_option_names()) : std::string_view();
    if (!meant.empty()) words += "; did you mean --" + std::string(meant) + "?";
    usage(words);
  }
  const bool valued = o->arg == OptionArg::kCount || o->arg == OptionArg::kFile;
  const std::string spelling = option_spelling(*o);
  if (!valued && eq != std::string_view::npos) usage(std::string(a) + ": " + spelling + " takes no value");
  if (valued && eq == std::string_view::npos) {
    if (i + 1 >= argc) usage(spelling.substr(0, spelling.find('=')) + ": needs a value (" + spelling + ")");
    value = argv[++i];
  }
  switch (o->id) {
    case OptionId::kHelp: args.help = true; return false;
    case OptionId::kVersion: args.version = true; return false;
    case OptionId::kReport:
      if (value.empty()) usage("--" + std::string(o->name) + ": needs a file name (" + spelling + ", - for standard error)");
      ext->report = std::string(value);
      break;
    case OptionId::kEdited:
      if (value.empty() || value == "-")
        usage("--" + std::string(o->name) + ": needs the name of the song text the MIDI file was exported from (" +
              spelling + ")");
      ext->edited = std::string(value);
      break;
    case OptionId::kMaxEvents: ext->max_events = count_value(*o, std::string(value).c_str()); break;
    default:
      if (!o->flag) usage(std::string(a) + ": unknown option");
      ext->*(o->flag) = true;  // a switch of the table
  }
  return true;
}

// The value of a classic option: the rest of its word, or the next word.
const char* opt_value(int& i, int argc, char** argv) {
  const char* rest = argv[i] + 2;
  if (*rest) return rest;
  if (i + 1 >= argc) usage(std::string(argv[i]) + ": needs a value after it");
  return argv[++i];
}

// A classic option, by its letter.
void classic_option(const OptionRow& o, int& i, int argc, char** argv, Options& opt, Args& args) {
  if (o.id == OptionId::kLabel) {
    args.label = opt_value(i, argc, argv);
    return;
  }
  if (!o.setting) usage(std::string(argv[i]) + ": unknown option");
  // The setting the table names: a switch sets its value, a number is read.
  if (o.arg == OptionArg::kNone) {
    opt.*(o.setting) = o.sets;
  } else {
    read_int(opt_value(i, argc, argv), opt.*(o.setting));
  }
}

// The long option a classic word spells after its one dash ("-report=x.txt",
// "-version"), with its value: "--report=x.txt". Empty when none does.
std::string long_meant(const char* a) {
  std::string_view rest = a + 1;
  const std::string_view name = rest.substr(0, rest.find('='));
  if (name.size() < 2 || !option_by_name(name)) return "";
  return "--" + std::string(rest);
}

// What the classic option `o` took from the word `a`, for the warning.
std::string read_as(const OptionRow& o, const char* a) {
  const std::string flag = option_flag(o.id);
  if (o.arg == OptionArg::kNone) return "read as the switch " + flag + " (the rest of the word is not read)";
  return "read as " + flag + " with the value '" + std::string(a + 2) + "'";
}

std::string cut(const char* p, size_t n) { return std::string(p, n > kPartMax ? kPartMax : n); }

}  // namespace

void parse_args(int argc, char** argv, Options& opt, Args& args, Extensions* ext) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // "--" followed by a name was never a known option letter: such words
    // are free for the long options.
    if (a[0] == '-' && a[1] == '-' && a[2] != '\0') {
      if (!long_option(i, argc, argv, args, ext)) return;
      continue;
    }
    if (!is_option(a)) {
      if (!args.input) {
        args.input = a;
      } else if (!args.output) {
        args.output = a;
      } else {
        usage(std::string(a) + ": a third file name; the command takes an input file and an output file");
      }
      continue;
    }
    const OptionRow* o = option_by_letter(a[1]);
    // One dash before a long option's name: the classic rules read it as
    // they always have, and the user hears what was meant.
    const std::string meant = ext ? long_meant(a) : "";
    if (!o) {
      if (a[1] == '\0') usage(std::string(a) + ": an option letter is missing");
      usage(std::string(a) + ": unknown option" + (meant.empty() ? "" : "; did you mean " + meant + "?"));
    }
    if (!meant.empty()) {
      args.warnings += "peltrix: " + std::string(a) + ": warning: " + read_as(*o, a) +
                       ", as a classic option is read; the long option is " + meant + "\n";
    }
    classic_option(*o, i, argc, argv, opt, args);
  }
  // A bare command asks for the usage text; it is no mistake to be named.
  if (!args.input) usage(argc > 1 ? "no input file named" : "");
}

void split_name(const char* name, PathParts& parts) {
  const char* p = name;
  size_t n = std::strlen(name);
  if (n >= 2 && name[1] == ':') {
    parts.drive.assign(name, 2);
    p += 2;
  } else {
    parts.drive.clear();
  }
  const char* last_sep = nullptr;
  const char* last_dot = nullptr;
  for (const char* q = p; *q; ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (sjis_lead_byte(c) && q[1]) {
      ++q;  // the trail byte belongs to the character
      continue;
    }
    if (c == '/' || c == '\\') last_sep = q;
    if (c == '.') last_dot = q;
  }
  const char* base = last_sep ? last_sep + 1 : p;
  parts.dir = cut(p, static_cast<size_t>(base - p));
  const char* end = name + n;
  if (last_dot && last_dot >= base) {
    parts.fname = cut(base, static_cast<size_t>(last_dot - base));
    parts.ext = cut(last_dot, static_cast<size_t>(end - last_dot));
  } else {
    parts.fname = cut(base, static_cast<size_t>(end - base));
    parts.ext.clear();
  }
}

std::string set_ext(const std::string& name, const char* ext) {
  PathParts parts;
  split_name(name.c_str(), parts);
  std::string out = parts.drive + parts.dir;
  if (!parts.dir.empty() && parts.dir.back() != '/' && parts.dir.back() != '\\') out += '\\';
  out += parts.fname;
  if (*ext && *ext != '.') out += '.';
  out += ext;
  return out;
}

void derive_names(const Args& args, Names& names) {
  // Names live in 260-byte buffers; a longer one is refused before it is used.
  std::string fn1 = args.input;
  const std::string too_long = "the name is longer than the 259 bytes a file name may have here";
  if (fn1.size() > kNameMax) fatal(Msg::kOpen, args.input, too_long);
  PathParts parts;
  split_name(fn1.c_str(), parts);
  // A name is rebuilt from its parts when the input gets its extension or the
  // output is derived from it.
  if ((parts.ext.empty() || !args.output) && !parts_fit(parts, fn1.size())) {
    fatal(Msg::kOpen, args.input, "a folder, base name or extension in the name is longer than 255 bytes");
  }
  names.ext_added = parts.ext.empty();
  if (names.ext_added) fn1 = set_ext(fn1, "MID");
  if (fn1.size() > kNameMax) fatal(Msg::kOpen, fn1.c_str(), too_long + " (with the .MID added)");
  names.fn1 = fn1;
  if (args.output) {
    names.fn2 = args.output;
  } else {
    names.fn2 = set_ext(names.fn1, "s");
    if (names.fn2.size() > kNameMax) fatal(Msg::kOpen, names.fn2.c_str(), too_long + " (the output name derived)");
  }
  // A label given with -L is used as typed; one taken from the output's
  // name is made a symbol that assembles, since a composer's file name
  // ("Battle Theme v2") seldom is one.
  names.lbl_unfit.clear();
  if (args.label) {
    names.lbl = args.label;
  } else {
    split_name(names.fn2.c_str(), parts);
    names.lbl = as_symbol(parts.fname);
    if (names.lbl != parts.fname) names.lbl_unfit = parts.fname;
  }
}

}  // namespace peltrix
