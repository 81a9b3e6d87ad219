// The README and the manual page document every option of the table: an
// option added to the table and not to them fails here.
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

TEST(OptionDocs, ReadmeAndManualNameEveryOption) {
  const std::string readme = read_doc("README.md");
  const std::string manual = read_doc("man/peltrix.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const OptionRow& o : kOptionTable) {
    const std::string s = stem(o);
    // In the README's table of options, the option's first column.
    const std::string row = "| `" + s + (o.arg == OptionArg::kNone ? "`" : "");
    EXPECT_NE(readme.find(row), std::string::npos) << "README.md lacks the row of " << s;
    EXPECT_NE(manual.find(roff(s)), std::string::npos) << "man/peltrix.1 lacks " << s;
  }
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
  std::string readme = read_doc("README.md");
  // Lines are filled: compare with every line break as a space.
  for (std::string* doc : {&manual, &readme}) {
    for (char& c : *doc) c = c == '\n' ? ' ' : c;
  }
  EXPECT_NE(manual.find("every controller but " + ranges + ")"), std::string::npos);
  EXPECT_NE(readme.find("(" + ranges + ")"), std::string::npos);
}

}  // namespace
}  // namespace peltrix
