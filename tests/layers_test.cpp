// The folders are layers, in the order of the table in docs/dev/layers.md: no
// #include of src/ or of the page's binding runs from a folder to one
// further down that table, and every folder of src/ has its row there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace peltrix::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The folder a table row or an include names: "src/text/" and "text/song.h"
// give "text", "include/peltrix/" and "peltrix/io.h" give "peltrix".
std::string room(std::string path) {
  for (const char* prefix : {"src/", "include/"})
    if (path.rfind(prefix, 0) == 0) path = path.substr(std::string(prefix).size());
  return path.substr(0, path.find('/'));
}

TEST(Layers, NoIncludeRunsBackUp) {
  const fs::path root = fs::path(PELTRIX_TESTS_DIR).parent_path();
  std::map<std::string, int> layer;
  for (const std::string& l : lines_of(root / "docs" / "dev" / "layers.md")) {
    if (l.rfind("| `", 0) != 0) continue;
    const size_t end = l.find('`', 3);
    const int n = static_cast<int>(layer.size());
    layer.emplace(room(l.substr(3, end - 3)), n);
  }
  ASSERT_GT(layer.size(), 5u) << "docs/dev/layers.md has no table of folders";

  std::vector<fs::path> files = {root / "web" / "binding.cpp"};
  for (const fs::directory_entry& d : fs::directory_iterator(root / "src")) {
    if (!d.is_directory()) continue;
    EXPECT_TRUE(layer.count(d.path().filename().string()))
        << "src/" << d.path().filename().string() << "/ has no row in docs/dev/layers.md";
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(d.path()))
      if (f.is_regular_file()) files.push_back(f.path());
  }

  std::ostringstream up;
  int includes = 0;
  for (const fs::path& f : files) {
    const std::string own = room(fs::relative(f, root).generic_string());
    ASSERT_TRUE(layer.count(own)) << f;
    const std::vector<std::string> lines = lines_of(f);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.rfind("#include \"", 0) != 0) continue;
      ++includes;
      const std::string target = room(l.substr(10, l.find('"', 10) - 10));
      const auto it = layer.find(target);
      if (it != layer.end() && it->second > layer.at(own))
        up << fs::relative(f, root).generic_string() << ":" << i + 1 << ": " << l << " (" << own
           << "/ may not include from " << target << "/, which comes after it)\n";
    }
  }
  EXPECT_GT(includes, 100);
  EXPECT_EQ(up.str(), "");
}

}  // namespace
}  // namespace peltrix::test
