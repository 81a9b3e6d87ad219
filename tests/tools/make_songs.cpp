// Writes a small set of songs into the folder named on the command line, for
// the checks that run two builds of the converter side by side (the Windows
// build under wine, an installed copy). Every file is the same on every run.
//   typical.mid  minimal.mid  large.mid  hostile.mid   the timing songs
//   blocks.mid   format 0: block markers, a tempo and metre change, sysex
//   ties.mid     notes over several bars and odd lengths, two channels
//   bad_header.mid  a header chunk whose tag is wrong
#include <cstdio>
#include <string>
#include <vector>

#include "midi_gen.h"
#include "support/smf.h"

namespace {

using namespace peltrix::test;

bool write(const std::string& path, const std::string& bytes) {
  return peltrix_bench::write_file(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TrackBuilder conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000); }

std::string blocks_song() {
  TrackBuilder t = conductor();
  t.text(0, 6, "[intro").ctrl(0, 0, 7, 100).ctrl(0, 0, 10, 40).program(0, 0, 12).program(0, 1, 33);
  t.sysex(0, std::string("\x7E\x7F\x09\x01\xF7", 5));
  for (int bar = 0; bar < 4; ++bar) {
    for (int i = 0; i < 4; ++i) t.note_on(0, 0, 60 + 2 * i, 100).note_off(96, 0, 60 + 2 * i);
  }
  t.text(0, 1, "][").tempo(0, 400000).time_sig(0, 3, 2);
  t.note_on(0, 1, 36, 127).bend(24, 1, 0, 80).note_off(264, 1, 36);
  t.text(0, 1, "]").text(0, 5, ":end").ctrl(0, 0, 1, 30);
  t.note_on(0, 9, 38, 64).note_off(144, 9, 38);
  return smf(0, 96, {t.end()});
}

std::string ties_song() {
  TrackBuilder a;
  a.note_on(0, 3, 40, 100).note_off(960, 3, 40).note_on(0, 3, 41, 50).note_off(101, 3, 41);
  a.note_on(7, 3, 42, 1).note_off(3, 3, 42).note_on(500, 3, 43, 125).note_off(1777, 3, 43);
  TrackBuilder b;
  b.note_on(0, 5, 72, 90).note_on(0, 5, 76, 90).note_off(2000, 5, 72).note_off(0, 5, 76);
  return smf(1, 96, {conductor().end(), a.end(), b.end()});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: peltrix_songs FOLDER\n", stderr);
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = peltrix_bench::write_file(dir + "typical.mid", peltrix_bench::typical_song().bytes) &&
            peltrix_bench::write_file(dir + "minimal.mid", peltrix_bench::minimal_song().bytes) &&
            peltrix_bench::write_file(dir + "large.mid", peltrix_bench::large_song().bytes) &&
            peltrix_bench::write_file(dir + "hostile.mid", peltrix_bench::hostile_song().bytes) &&
            write(dir + "blocks.mid", blocks_song()) && write(dir + "ties.mid", ties_song()) &&
            write(dir + "bad_header.mid", "MThx" + ties_song().substr(4));
  if (!ok) {
    std::fprintf(stderr, "peltrix_songs: cannot write into %s\n", argv[1]);
    return 2;
  }
  return 0;
}
