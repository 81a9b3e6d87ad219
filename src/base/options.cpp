// Command-line parsing and name derivation. File names are split with the
// double-byte characters of Shift-JIS kept whole, since their second byte can
// be the byte of '\\'.
#include "base/options.h"

#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/option_table.h"
#include "base/symbols.h"

namespace peltrix {

namespace {

// Whether the split kept every byte of a name `size` bytes long: a part longer
// than its 255-byte buffer is cut, and the name rebuilt from the parts would
// name another file.
bool parts_fit(const PathParts& parts, size_t size) {
  return parts.drive.size() + parts.dir.size() + parts.fname.size() + parts.ext.size() == size;
}

std::string cut(const char* p, size_t n) { return std::string(p, n > kPartMax ? kPartMax : n); }

}  // namespace

void parse_args(int argc, char** argv, Options& opt, Args& args, Extensions* ext) {
  Extensions unused;
  const std::vector<Option> rows = converter_options(opt, ext ? *ext : unused, args);
  ParsedWords words;
  try {
    parse_words(rows, converter_rules(ext != nullptr), argc, argv, words);
  } catch (const Error&) {
    args.warnings += words.warnings;  // what was read before the mistake is told too
    throw;
  }
  args.warnings += words.warnings;
  if (words.stopped) {
    args.help = words.stopped->id == static_cast<uint8_t>(OptionId::kHelp);
    args.version = words.stopped->id == static_cast<uint8_t>(OptionId::kVersion);
    return;
  }
  args.input = words.operands[0];
  if (words.operands.size() > 1) args.output = words.operands[1];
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
