// Writes the fuzzer's starting corpus into the directory named on the command
// line: small MIDI files built here, each behind the two bytes that pick the
// run's options. Well-formed songs reach every pass; the damaged ones start
// the fuzzer next to each of the reader's refusals.
#include <cstdio>
#include <string>

#include "support/seed_songs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output_directory\n", argv[0]);
    return 1;
  }
  for (const auto& [name, content] : peltrix::test::seed_songs()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
