// Writes a small set of songs into the folder named on the command line, for
// the checks that run two builds of the converter side by side (the Windows
// build under wine, an installed copy). Every file is the same on every run.
//   typical.mid  minimal.mid  large.mid  hostile.mid   the timing songs
//   example.mid  the bundled example (examples/example.mid)
//   blocks.mid   format 0: block markers, a tempo and metre change, sysex
//   ties.mid     notes over several bars and odd lengths, two channels
//   bad_header.mid  a header chunk whose tag is wrong
#include <cstdio>
#include <string>
#include <vector>

#include "builder/songs.h"
#include "builder/smf.h"

namespace {

using namespace peltrix::test;

bool write(const std::string& path, const std::string& bytes) {
  return peltrix::test::write_file(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: peltrix_songs FOLDER\n", stderr);
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = peltrix::test::write_file(dir + "typical.mid", peltrix::test::typical_song().bytes) &&
            peltrix::test::write_file(dir + "minimal.mid", peltrix::test::minimal_song().bytes) &&
            peltrix::test::write_file(dir + "large.mid", peltrix::test::large_song().bytes) &&
            peltrix::test::write_file(dir + "hostile.mid", peltrix::test::hostile_song().bytes) &&
            peltrix::test::write_file(dir + "example.mid", peltrix::test::example_song().bytes) &&
            write(dir + "blocks.mid", blocks_song()) && write(dir + "ties.mid", ties_song()) &&
            write(dir + "bad_header.mid", "MThx" + ties_song().substr(4));
  if (!ok) {
    std::fprintf(stderr, "peltrix_songs: cannot write into %s\n", argv[1]);
    return 2;
  }
  return 0;
}
