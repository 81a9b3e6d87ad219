// The bundled example is the builder's: examples/example.mid holds exactly
// the bytes example_song() makes, so the file and its description cannot
// drift apart. `peltrix_songs FOLDER` writes it anew.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "builder/songs.h"

namespace peltrix::test {
namespace {

TEST(Example, TheBundledFileIsTheBuildersSong) {
  std::ifstream f(std::string(PELTRIX_TESTS_DIR) + "/../examples/example.mid", std::ios::binary);
  const std::vector<uint8_t> bundled((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bundled, example_song().bytes);
}

}  // namespace
}  // namespace peltrix::test
