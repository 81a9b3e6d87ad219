// The user pages, the README and the manual pages document every option of
// the table: an option added to the table and not to them fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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
std::string stem(const OptionRow& o) {
  if (o.letter != 0) return std::string{'-', o.letter};
  return "--" + std::string(o.name) + (o.arg == OptionArg::kCount || o.arg == OptionArg::kFile ? "=" : "");
}

// roff spells every '-' of an option as "\-".
std::string roff(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(OptionDocs, UserPageAndManualNameEveryOption) {
  const std::string page = read_doc("docs/user/converting.md");
  const std::string manual = read_doc("man/peltrix.1");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(manual.empty());
  for (const OptionRow& o : kOptionTable) {
    const std::string s = stem(o);
    // In the page's table of options, the option's first column.
    const std::string row = "| `" + s + (o.arg == OptionArg::kNone ? "`" : "");
    EXPECT_NE(page.find(row), std::string::npos) << "docs/user/converting.md lacks the row of " << s;
    EXPECT_NE(manual.find(roff(s)), std::string::npos) << "man/peltrix.1 lacks " << s;
  }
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

// The renderer's manual names every option of its table, and a number's
// range as the table has it.
TEST(OptionDocs, RendererManualNamesEveryOption) {
  std::string manual = read_doc("man/peltrix-render.1");
  ASSERT_FALSE(manual.empty());
  for (const render::RenderOptionRow& o : render::kRenderOptionTable) {
    EXPECT_NE(manual.find(roff(render::render_option_flag(o))), std::string::npos)
        << "man/peltrix-render.1 lacks " << render::render_option_flag(o);
    if (o.arg == OptionArg::kCount) {
      EXPECT_NE(manual.find("At most " + std::to_string(o.hi)), std::string::npos)
          << "man/peltrix-render.1 lacks the highest " << render::render_option_flag(o);
    }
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
