// The command line of peltrix-render and the one place that prints and picks
// the exit status: 0 done, 1 a bad command line (with the usage text), 2 a
// file that cannot be read, played or written. Nothing is left behind by a
// failed run: the outputs are written under temporary names in their own
// folders and renamed once both are complete.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/play.h"
#include "render/song.h"

namespace peltrix::render {

int render_main(int argc, char** argv, std::FILE* out, std::FILE* err);

// The command line's words, read.
struct Request {
  std::string input;
  std::string output;
  std::string svg;
  std::string compare;
  bool sustain = false;  // the original's notes held by its pedal
  int loops = 0;
};

// One run of the command with its files held in memory by the caller: what
// it would write (the MIDI file, and the picture when the words ask for one)
// and what it would say on standard error, with what was played and the
// original's notes, for a front end that draws and sounds the song itself.
struct MemoryRender {
  int status = 0;
  Request request;
  std::string output;  // the MIDI file's name
  std::string midi;
  std::string svg;
  std::string diagnostics;
  std::shared_ptr<Song> song;  // holds the text the pattern calls' labels point into
  Performance perf;  // gathered as for the picture
  std::vector<std::vector<Note>> original;
};

// `argv[0]` is the program name; `text` the song the words name, `original`
// the bytes of the file --compare names (null: it cannot be read). Names are
// only compared as written, and --help or --version give an empty run.
MemoryRender render_in_memory(int argc, char** argv, std::string_view text, const std::string_view* original);

}  // namespace peltrix::render
