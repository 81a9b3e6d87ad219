// The user pages, the README and the manual pages document every option of
// the table: an option added to the table and not to them fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "driver/controllers.h"
#include "render/render_options.h"

namespace peltrix {
namespace {

std::string read_doc(const char* name) {
  std::ifstream f(std::string(PELTRIX_TESTS_DIR) + "/../" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The option as a document writes it before its argument: "-L", "--max-events=".
std::string stem(const Option& o) {
  if (o.letter != 0) return std::string{'-', o.letter};
  return "--" + std::string(o.name) + (o.arg == OptionArg::kCount || o.arg == OptionArg::kFile ? "=" : "");
}

// roff spells every '-' of an option as "\-".
std::string roff(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// What the converter's user page and manual lack of the rows, a line each.
std::vector<std::string> converter_docs_lack(const std::vector<Option>& rows) {
  const std::string page = read_doc("docs/user/converting.md");
  const std::string manual = read_doc("man/peltrix.1");
  std::vector<std::string> lack;
  for (const Option& o : rows) {
    const std::string s = stem(o);
    // In the page's table of options, the option's first column.
    if (page.find("| `" + s + (o.arg == OptionArg::kNone ? "`" : "")) == std::string::npos)
      lack.push_back("docs/user/converting.md lacks the row of " + s);
    if (manual.find(roff(s)) == std::string::npos) lack.push_back("man/peltrix.1 lacks " + s);
  }
  return lack;
}

// What the renderer's manual lacks of the rows: an option, or a number's
// range as the row has it.
std::vector<std::string> renderer_docs_lack(const std::vector<Option>& rows) {
  const std::string manual = read_doc("man/peltrix-render.1");
  std::vector<std::string> lack;
  for (const Option& o : rows) {
    if (manual.find(roff(option_flag(o))) == std::string::npos)
      lack.push_back("man/peltrix-render.1 lacks " + option_flag(o));
    if (o.arg == OptionArg::kCount && manual.find("At most " + std::to_string(o.hi)) == std::string::npos)
      lack.push_back("man/peltrix-render.1 lacks the highest " + option_flag(o));
  }
  return lack;
}

TEST(OptionDocs, UserPageAndManualNameEveryOption) {
  ASSERT_FALSE(read_doc("docs/user/converting.md").empty());
  ASSERT_FALSE(read_doc("man/peltrix.1").empty());
  EXPECT_EQ(converter_docs_lack(converter_table()), std::vector<std::string>{});
}

// The renderer's manual names every option of its rows, and a number's
// range as the row has it.
TEST(OptionDocs, RendererManualNamesEveryOption) {
  ASSERT_FALSE(read_doc("man/peltrix-render.1").empty());
  EXPECT_EQ(renderer_docs_lack(render::render_table()), std::vector<std::string>{});
}

// The README's usage blocks are the programs' own texts, as --help prints
// them below the banner.
TEST(OptionDocs, ReadmeShowsEachProgramsHelp) {
  const std::string readme = read_doc("README.md");
  EXPECT_NE(readme.find("```\n" + usage_text() + option_help() + "```\n"), std::string::npos)
      << "README.md lacks peltrix --help as it prints:\n" << usage_text() + option_help();
  EXPECT_NE(readme.find(render::render_option_lines() + "```\n"), std::string::npos)
      << "README.md lacks peltrix-render --help's options as it prints them:\n" << render::render_option_lines();
}

// An option is one row: declared in one line, it is read from the words,
// listed by --help, missed by the documents' check and offered by the page,
// in each program.
TEST(OptionDocs, ANewOptionIsOneRowInEachProgram) {
  Options opt;
  Extensions ext;
  Args args;
  render::Request req;
  bool on = false;
  struct Row {
    const char* program;
    std::vector<Option> rows;
    const OptionRules& rules;
    std::string (*help)(const std::vector<Option>&);
    std::vector<std::string> (*lack)(const std::vector<Option>&);
    std::string help_line;
  } table[] = {
      {"peltrix", converter_options(opt, ext, args), converter_rules(),
       [](const std::vector<Option>& rows) { return option_help(rows); }, converter_docs_lack,
       "  --dry-run           Converts nothing.\n"},
      {"peltrix-render", render::render_options(req), render::render_rules(),
       [](const std::vector<Option>& rows) { return render::render_option_lines(rows); }, renderer_docs_lack,
       "  --dry-run               converts nothing\n"},
  };
  table[0].rows.push_back(opt_flag(99, "dry-run", &on, "Converts nothing.").extended().captioned("dry run"));
  table[1].rows.push_back(opt_flag(99, "dry-run", &on, "converts nothing").captioned("dry run"));
  for (Row& row : table) {
    SCOPED_TRACE(row.program);
    on = false;
    std::vector<std::string> words = {row.program, "song", "--dry-run"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    ParsedWords parsed;
    parse_words(row.rows, row.rules, static_cast<int>(argv.size()), argv.data(), parsed);
    EXPECT_TRUE(on);
    EXPECT_TRUE(parsed.given.back());
    EXPECT_NE(row.help(row.rows).find(row.help_line), std::string::npos) << row.help(row.rows);
    const std::vector<std::string> lack = row.lack(row.rows);
    ASSERT_FALSE(lack.empty());
    EXPECT_NE(lack.back().find("--dry-run"), std::string::npos) << lack.back();
    EXPECT_NE(options_json(row.rows, row.rules).find("\"flag\":\"--dry-run\",\"arg\":\"none\""), std::string::npos);
    // A help of two lines stays one JSON string.
    EXPECT_EQ(options_json(row.rows, row.rules).find('\n'), std::string::npos);
  }
}

// The controllers --channel-settings leaves where they stand, as the
// driver's controller table has them.
TEST(OptionDocs, ChannelSettingsListFollowsTheControllerTable) {
  const std::string ranges = track_controller_ranges();
  EXPECT_EQ(ranges, "12 to 17, 29 to 31, 42 to 47 and 59 to 61");
  std::string manual = read_doc("man/peltrix.1");
  std::string page = read_doc("docs/user/converting.md");
  // Lines are filled: compare with every line break as a space.
  for (std::string* doc : {&manual, &page}) {
    for (char& c : *doc) c = c == '\n' ? ' ' : c;
  }
  EXPECT_NE(manual.find("every controller but " + ranges + ")"), std::string::npos);
  EXPECT_NE(page.find("(" + ranges + ")"), std::string::npos);
}

}  // namespace
}  // namespace peltrix
