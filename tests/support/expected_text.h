// The expected text of a conversion, piece by piece, as the writer must
// write it (with "\n" line ends; crlf() in run_binary.h turns them into the
// file's CR LF): the symbol block, the song header, a track's head and a bar
// comment. The conversion tests build their expected files from these.
#pragma once

#include <string>

namespace peltrix::test {

// The symbol block; defaults as the command line leaves them.
struct Symbols {
  std::string lbl = "song";
  std::string grp = "000";
  std::string pri = "0";
  std::string rev = "0";  // the text after "_rev, "
  std::string mvl = "127";
  int tbs = 1;
  int exg = 0;
  int cmp = 1;
};
std::string symbols(const Symbols& s);

// The song header after the last track, with its block table.
std::string song_header(const std::string& l, int tracks, int blocks);

// Header comment and label of a track, with the initial volume line, and
// the key shift that every track starts with.
std::string track_head(const std::string& l, int track, int channel1, bool initial_vol = true);

// "@ 000   ---...": the comment before bar `n` (three digits).
std::string bar_comment(const char* n);

inline constexpr char kFineLine[] = "\t.byte\tFINE\n";

}  // namespace peltrix::test
