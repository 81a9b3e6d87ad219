// The renderer as its front ends call it: the words of its command line
// read into a request, the texts it prints, and one whole run with the files
// held in memory. The command line (src/cli/render.cpp) opens and writes the
// files; the page calls `render_in_memory`. Both read the words here, so they
// take the same words and say the same things. The exit statuses: 0 done, 1
// a bad command line (with the usage text), 2 a file that cannot be read,
// played or written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "edit/export.h"
#include "text/error.h"
#include "play/original.h"
#include "play/piano_roll.h"
#include "play/play.h"
#include "render/render_options.h"
#include "text/song.h"

namespace peltrix::render {

// Reads the words (`argv[0]` is the program name). Returns -1, with the text
// to print in `printed`, after --help or --version; throws an Error of
// status 1 for words it does not take.
int parse_request(int argc, char** argv, Request& req, std::string& printed);

// INPUT's name with its extension (if any) replaced by ".preview.mid".
std::string preview_name(const std::string& input);

// Refuses to write over the song being read, the file given to --compare,
// or the MIDI output with the picture; `same` tells whether two names name
// one file.
void check_outputs(const Request& req, const std::string& output,
                   const std::function<bool(const std::string&, const std::string&)>& same);

// Stops the run with the file `file` named in the error.
[[noreturn]] void file_error(const std::string& file, const std::string& what);

// The files the renderer reads, as its messages name them.
inline constexpr const char kTheSong[] = "the song";
inline constexpr const char kTheOriginal[] = "the original MIDI file";
// Stops the run with the file, what could not be read (`kTheSong`...) and
// the system's reason for `error`.
[[noreturn]] void cannot_read(const std::string& file, const char* what, int error);

// Runs one step of the run, naming `file` in the error it stops with.
template <typename Step>
void in_file(const std::string& file, Step step) {
  try {
    step();
  } catch (Error& e) {
    e.file = file;
    throw;
  }
}

// What the run prints for an error: the place and what is wrong, or, for a
// bad command line, what is wrong and the usage text.
std::string error_text(const Error& e);
// The song's warnings, a line each, as standard error shows them.
std::string warning_lines(const Request& req, const Performance& perf);
// The editable export's warnings, a line each.
std::string edit_warning_lines(const Request& req, const EditExport& e);
// The line standard output shows once the preview is written.
std::string summary_line(const std::string& output, const Performance& perf);
// What an allocation that failed prints.
extern const char kOutOfMemory[];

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

// One run of the command with --edit, the song held in memory: the
// editable MIDI file, its name, the command that converts it back and what
// standard error would say.
struct MemoryEdit {
  int status = 0;
  std::string output;
  std::string midi;
  std::string command;
  std::vector<std::string> words;  // of the command, after its name
  std::string diagnostics;
};
MemoryEdit edit_in_memory(int argc, char** argv, std::string_view text);

// `argv[0]` is the program name; `text` the song the words name, `original`
// the bytes of the file --compare names (null: there is no such file). Names are
// only compared as written, and --help or --version give an empty run.
MemoryRender render_in_memory(int argc, char** argv, std::string_view text, const std::string_view* original);

}  // namespace peltrix::render
