// The command line: options, plain arguments and the usage errors, then the
// names derived from them (input, output, label) and the name splitting that
// keeps Shift-JIS double-byte characters whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/option_table.h"
#include "base/options.h"

namespace peltrix {
namespace {

// What parse_args made of a command line, as "in=... out=..." followed by
// every Options field that differs from its default; "usage" when it refused.
std::string parse(const std::vector<std::string>& args) {
  std::vector<std::string> store{"peltrix"};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  Options opt;
  Args parsed;
  try {
    parse_args(static_cast<int>(store.size()), argv.data(), opt, parsed);
  } catch (const Error& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(console_text(e, Charset::kShiftJis), "\n" + usage_text());
    return "usage";
  }
  const Options def;
  std::string out;
  auto add = [&out](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
  if (parsed.input) add(std::string("in=") + parsed.input);
  if (parsed.output) add(std::string("out=") + parsed.output);
  if (parsed.label) add(std::string("lbl=") + parsed.label);
  auto field = [&add](const char* name, int32_t v, int32_t d) {
    if (v != d) add(std::string(name) + "=" + std::to_string(v));
  };
  field("mvl", opt.mvl, def.mvl);
  field("key", opt.key, def.key);
  field("grp", opt.grp, def.grp);
  field("pri", opt.pri, def.pri);
  field("rev", opt.rev, def.rev);
  field("tbs", opt.tbs, def.tbs);
  field("exg", opt.exg, def.exg);
  field("cmp", opt.cmp, def.cmp);
  field("blk", opt.blk, def.blk);
  return out;
}

TEST(ParseArgs, Table) {
  struct Row {
    std::vector<std::string> args;
    const char* want;
  };
  const Row rows[] = {
      // Names, and where options may stand.
      {{"song"}, "in=song"},
      {{"song.mid", "out"}, "in=song.mid out=out"},
      {{"-x", "song.mid", "-e", "out.s", "-n"}, "in=song.mid out=out.s tbs=2 exg=1 cmp=0"},
      {{"-B", "-E", "-N", "-X", "s"}, "in=s tbs=2 exg=1 cmp=0 blk=1"},
      {{"-xz", "-bogus", "s"}, "in=s tbs=2 blk=1"},  // bytes after a flag letter are ignored
      {{"-G5", "-P3", "-R0", "s"}, "in=s grp=5 pri=3 rev=0"},
      // Label values: attached, separate, '/' prefix, and a value that looks like an option.
      {{"-L", "lab", "song.mid"}, "in=song.mid lbl=lab"},
      {{"-Llab", "song.mid"}, "in=song.mid lbl=lab"},
      {{"/llab", "song.mid"}, "in=song.mid lbl=lab"},
      {{"song.mid", "-L", "-x"}, "in=song.mid lbl=-x"},
      // '/' starts an option unless a further '/' makes it a path.
      {{"/x", "/v90", "song.mid"}, "in=song.mid mvl=90 tbs=2"},
      {{"/home/me/song.mid"}, "in=/home/me/song.mid"},
      {{"/home/me/song.mid", "/tmp/out.s", "/x"}, "in=/home/me/song.mid out=/tmp/out.s tbs=2"},
      // Integers are read like "%d"; a value that is no number keeps the field.
      {{"-V80", "-v90", "song.mid"}, "in=song.mid mvl=90"},
      {{"-v12x", "song.mid"}, "in=song.mid mvl=12"},
      // Beyond the 64-bit range the number stops at that range's end; the
      // setting keeps its low 32 bits.
      {{"-v99999999999999999999", "song.mid"}, "in=song.mid mvl=-1"},
      {{"-v-99999999999999999999", "song.mid"}, "in=song.mid mvl=0"},
      {{"-v4294967297", "song.mid"}, "in=song.mid mvl=1"},
      {{"-v", " 12", "song.mid"}, "in=song.mid mvl=12"},
      {{"-v", "+7", "song.mid"}, "in=song.mid mvl=7"},
      {{"-v", "-5", "song.mid"}, "in=song.mid mvl=-5"},
      {{"-v-5", "song.mid"}, "in=song.mid mvl=-5"},
      {{"-v", "abc", "song.mid"}, "in=song.mid"},  // abc is consumed as the value, not a name
      {{"-V80", "-vabc", "song.mid"}, "in=song.mid mvl=80"},
      {{"-r", "-3", "-g", "012", "s"}, "in=s grp=12 rev=-3"},
      // Usage errors.
      {{}, "usage"},
      {{"-x"}, "usage"},                      // no input name
      {{"-v", "song.mid"}, "usage"},          // the name went as the value
      {{"song.mid", "-L"}, "usage"},          // no value left
      {{"song.mid", "-g"}, "usage"},
      {{"-q", "song.mid"}, "usage"},
      {{"-", "song.mid"}, "usage"},           // prefix alone
      {{"/", "song.mid"}, "usage"},
      {{"-1", "song.mid"}, "usage"},          // a digit is no option letter
      {{"-\x82\xA0", "song.mid"}, "usage"},   // nor is a byte of 0x80 or more
      {{"a.mid", "b.s", "c"}, "usage"},       // a third plain argument
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += "[" + a + "]";
    EXPECT_EQ(parse(row.args), row.want) << shown;
  }
}

std::string show(const PathParts& p) { return p.drive + "|" + p.dir + "|" + p.fname + "|" + p.ext; }

TEST(SplitName, Table) {
  const std::string d300(300, 'd');
  struct Row {
    std::string name;
    std::string want;  // drive|dir|fname|ext
  };
  const Row rows[] = {
      {"song.mid", "||song|.mid"},
      {"a.b.mid", "||a.b|.mid"},
      {"song.", "||song|."},
      {"song", "||song|"},
      {".mid", "|||.mid"},
      {"c:\\dir\\song.mid", "c:|\\dir\\|song|.mid"},
      {"c:song", "c:||song|"},
      {"dir.v\\song", "|dir.v\\|song|"},              // a dot in the directory is no extension
      {"/home/me/song.mid", "|/home/me/|song|.mid"},
      {"x/y\\z.s", "|x/y\\|z|.s"},
      // The second byte of a double-byte character is no separator.
      {"\x95\x5C.mid", "||\x95\x5C|.mid"},
      {"dir\\\x95\x5Cx", "|dir\\|\x95\x5Cx|"},
      {"\x95\x5C\\\x95\x5C", "|\x95\x5C\\|\x95\x5C|"},
      {"\xB1\\x", "|\xB1\\|x|"},                      // a one-byte katakana is no lead byte
      {"a\x95", "||a\x95|"},                          // lead byte at the very end
      // Parts are cut to 255 bytes.
      {d300 + "/x.y", "|" + d300.substr(0, 255) + "|x|.y"},
      {d300, "||" + d300.substr(0, 255) + "|"},
  };
  for (const Row& row : rows) {
    PathParts p;
    split_name(row.name.c_str(), p);
    EXPECT_EQ(show(p), row.want) << row.name;
  }
}

TEST(SetExt, Table) {
  struct Row {
    const char* name;
    const char* ext;
    const char* want;
  };
  const Row rows[] = {
      {"song", "MID", "song.MID"},
      {"song.mid", "s", "song.s"},
      {"a.b.mid", "s", "a.b.s"},
      {"song.", "s", "song.s"},
      {"dir.v\\song", "MID", "dir.v\\song.MID"},
      {"c:\\x\\y.mid", ".s", "c:\\x\\y.s"},  // an extension with its own dot gets no second one
      {"song.mid", "", "song"},
      {"/home/me/song.mid", "s", "/home/me/song.s"},
      {"dir\\\x95\x5C", "MID", "dir\\\x95\x5C.MID"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(set_ext(row.name, row.ext), row.want) << row.name << " + " << row.ext;
  }
}

// fn1|fn2|lbl from the input, output and -L arguments; "open:NAME" when the
// run is refused with the open message for NAME.
std::string derive(const std::string& input, const char* output, const char* label) {
  Args args;
  args.input = input.c_str();
  args.output = output;
  args.label = label;
  Names names;
  try {
    derive_names(args, names);
  } catch (const Error& e) {
    EXPECT_EQ(e.status, 2);
    const std::string prefix = "\nERROR : '";
    const std::string open = message_format(Msg::kOpen);
    const std::string text = console_text(e, Charset::kShiftJis);
    const size_t at = text.find("' ");
    if (text.compare(0, prefix.size(), prefix) != 0 || at == std::string::npos ||
        text.substr(at) != open.substr(open.find("' ")) + "\n\n") {
      return "other error: " + text;
    }
    return "open:" + text.substr(prefix.size(), at - prefix.size());
  }
  return names.fn1 + "|" + names.fn2 + "|" + names.lbl;
}

TEST(DeriveNames, Table) {
  struct Row {
    std::string input;
    const char* output;
    const char* label;
    std::string want;
  };
  const Row rows[] = {
      {"song", nullptr, nullptr, "song.MID|song.s|song"},
      {"song.mid", "out", nullptr, "song.mid|out|out"},         // a given output name is used as typed
      {"song.mid", "x\\y\\out.asm", nullptr, "song.mid|x\\y\\out.asm|out"},
      {"dir.v\\song", nullptr, nullptr, "dir.v\\song.MID|dir.v\\song.s|song"},
      {"song.", nullptr, nullptr, "song.|song.s|song"},
      {"a.b.mid", nullptr, nullptr, "a.b.mid|a.b.s|a.b"},
      {"song.mid", nullptr, "lab", "song.mid|song.s|lab"},
      {"song.mid", "out.s", "my label!", "song.mid|out.s|my label!"},  // a label is not checked
      {"/home/me/song.mid", nullptr, nullptr, "/home/me/song.mid|/home/me/song.s|song"},
      // 表 ends in the byte of '\': the name is split with it whole, and the
      // label made of it is a symbol.
      {"\x95\x5C.mid", nullptr, nullptr, "\x95\x5C.mid|\x95\x5C.s|_"},
      {"dir\\\x95\x5Cx", nullptr, nullptr, "dir\\\x95\x5Cx.MID|dir\\\x95\x5Cx.s|_x"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(derive(row.input, row.output, row.label), row.want) << row.input;
  }
}

// Names live in 260-byte buffers: at most 259 bytes, the added ".MID"
// included. A given output name is not copied and has no such limit.
TEST(DeriveNames, NameLengths) {
  const std::string a255(255, 'a');
  const std::string dir = std::string(200, 'd') + "/";
  struct Row {
    std::string input;
    const char* output;
    std::string want;
  };
  const std::string long_out(300, 'o');
  const Row rows[] = {
      {a255 + ".mid", nullptr, a255 + ".mid|" + a255 + ".s|" + a255},          // 259 bytes
      {a255 + "a.mid", nullptr, "open:" + a255 + "a.mid"},                      // 260 bytes
      {dir + std::string(54, 'a'), nullptr,                                     // 255 + ".MID"
       dir + std::string(54, 'a') + ".MID|" + dir + std::string(54, 'a') + ".s|" + std::string(54, 'a')},
      {dir + std::string(55, 'a'), nullptr, "open:" + dir + std::string(55, 'a') + ".MID"},
      {dir + std::string(57, 'a') + ".", nullptr, "open:" + dir + std::string(57, 'a') + ".s"},  // default output 260
      {dir + std::string(56, 'a') + ".", nullptr,
       dir + std::string(56, 'a') + ".|" + dir + std::string(56, 'a') + ".s|" + std::string(56, 'a')},
      {"song.mid", long_out.c_str(), "song.mid|" + long_out + "|" + long_out.substr(0, 255)},
      // A base name of more than 255 bytes would be cut, naming another file.
      {std::string(256, 'a'), nullptr, "open:" + std::string(256, 'a')},
      {std::string(256, 'a') + ".m", nullptr, "open:" + std::string(256, 'a') + ".m"},
      {std::string(256, 'a') + ".m", "out", std::string(256, 'a') + ".m|out|out"},
      {a255 + ".m", nullptr, a255 + ".m|" + a255 + ".s|" + a255},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(derive(row.input, row.output, nullptr), row.want) << row.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace peltrix
