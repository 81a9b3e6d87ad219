// Every relative link of the README and the pages under docs/ names a file
// that is there, and a heading that is there when it names one: a page moved
// or renamed without its links fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Whether a heading of the page gives the anchor: its words in lower case,
// blanks as '-', other punctuation dropped.
bool has_heading(const std::string& text, const std::string& anchor) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '#') continue;
    std::string id;
    for (char c : line.substr(line.find_first_not_of('#'))) {
      if (c == ' ') {
        if (!id.empty()) id += '-';
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    if (id == anchor) return true;
  }
  return false;
}

TEST(DocsLinks, EveryRelativeLinkNamesAFile) {
  const fs::path root = fs::path(PELTRIX_TESTS_DIR).parent_path();
  std::vector<fs::path> pages = {root / "README.md"};
  for (const fs::directory_entry& d : fs::recursive_directory_iterator(root / "docs"))
    if (d.is_regular_file() && d.path().extension() == ".md") pages.push_back(d.path());
  ASSERT_GT(pages.size(), 5u) << "docs/ holds no pages";
  // "[words](target)" and "![words](target)"; the target ends at a blank or ')'.
  const std::regex link(R"(\]\(([^)\s]+)\))");
  int links = 0;
  for (const fs::path& page : pages) {
    const std::string text = read_text(page);
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      const size_t hash = target.find('#');
      const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
      target = target.substr(0, hash);
      const fs::path file = target.empty() ? page : page.parent_path() / target;
      ++links;
      ASSERT_TRUE(fs::exists(file)) << fs::relative(page, root).string() << " links to " << target
                                    << ", which is not there";
      if (!anchor.empty() && file.extension() == ".md") {
        EXPECT_TRUE(has_heading(read_text(file), anchor))
            << fs::relative(page, root).string() << " links to #" << anchor << ", which no heading of "
            << file.filename().string() << " is";
      }
    }
  }
  EXPECT_GT(links, 10);
}

}  // namespace
