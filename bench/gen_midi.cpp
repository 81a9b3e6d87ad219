// Writes one of the synthetic MIDI files used to time the converter.
//   peltrix_genmidi typical OUT
//   peltrix_genmidi large OUT
//   peltrix_genmidi scaled N OUT      (N = 1, 2, 4 or 8)
//   peltrix_genmidi hostile OUT
//   peltrix_genmidi bars N OUT        (N distinct 4/4 bars, 1 to 1000000)
// Prints the file's size in bytes and its number of events.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builder/songs.h"

namespace {

int usage() {
  std::fputs("usage: peltrix_genmidi typical|large|hostile OUT\n"
             "       peltrix_genmidi scaled N OUT   (N = 1, 2, 4 or 8)\n"
             "       peltrix_genmidi bars N OUT     (N distinct bars, 1 to 1000000)\n",
             stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace peltrix::test;
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  MidiFile file;
  const char* out = argv[2];
  if (mode == "typical" && argc == 3) {
    file = typical_song();
  } else if (mode == "large" && argc == 3) {
    file = large_song();
  } else if (mode == "hostile" && argc == 3) {
    file = hostile_song();
  } else if (mode == "scaled" && argc == 4) {
    const int n = std::atoi(argv[2]);
    if (n != 1 && n != 2 && n != 4 && n != 8) return usage();
    file = scaled_song(n);
    out = argv[3];
  } else if (mode == "bars" && argc == 4) {
    const int n = std::atoi(argv[2]);
    if (n < 1 || n > 1000000) return usage();
    file = distinct_bars_song(n);
    out = argv[3];
  } else {
    return usage();
  }
  if (!write_file(out, file.bytes)) {
    std::fprintf(stderr, "peltrix_genmidi: cannot write %s\n", out);
    return 2;
  }
  std::printf("%s: %zu bytes, %zu events\n", out, file.bytes.size(), file.events);
  return 0;
}
