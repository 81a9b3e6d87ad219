// Runs programs for end-to-end tests: the built converter (or any tool) with an
// argument vector in a chosen working directory, stdout and stderr captured as
// exact bytes. Also scratch directories, file helpers and the console texts a
// run is expected to print, taken from the program's own message table.
#pragma once

#include <string>
#include <vector>

#include "base/messages.h"

namespace peltrix::test {

struct ProcessResult {
  int status = -1;   // exit status; 128 + signal number when killed by a signal
  std::string out;   // stdout, byte for byte
  std::string err;   // stderr, byte for byte
  bool started = true;  // false when the program could not be executed at all
  double seconds = 0;   // wall time from the start to the exit
};

// Runs argv[0] (searched on PATH when it holds no '/') with stdin from /dev/null.
// `file_size_limit` >= 0 caps the size of every file the program writes; a
// write past it then fails instead of raising SIGXFSZ. The program runs in
// the locale `locale` (LC_ALL), the C locale unless said otherwise, so that
// console bytes do not depend on where the tests run.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& cwd,
                          long file_size_limit = -1, const char* locale = "C");
// The same as the user and group `uid` (with no further groups), as a test
// that needs the system's permission checks runs it where it is root.
ProcessResult run_process_as(int uid, const std::vector<std::string>& argv, const std::string& cwd);

// Runs the converter built with this test binary: `peltrix args...` in `cwd`.
ProcessResult run_peltrix(const std::vector<std::string>& args, const std::string& cwd,
                          long file_size_limit = -1, const char* locale = "C");

// A fresh directory under /tmp, removed with all its contents at the end of scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // fails the current test when unreadable
bool file_exists(const std::string& path);

// True when every line ends in CR LF: each LF follows a CR, each CR precedes an
// LF, and the text is empty or ends in CR LF.
bool crlf_lines(const std::string& text);
// The text as the output file stores it: every "\n" as CR LF.
std::string crlf(const std::string& text);

// True when `err` is one or more whole lines, each beginning "peltrix: ":
// what a failed run writes on standard error.
bool diagnostic_lines(const std::string& err);

// Expected console texts.
std::string banner_text();                    // "\n" + the four banner lines
std::string usage_text();                     // banner, then "\n" + the usage text
std::string console_prefix(const std::string& input, const std::string& output);
std::string track_line(int track, int channel1);  // "Track%d = Midi-Ch.%d\n"
std::string completed_tail();                 // "\n" + completion line
// "\nERROR : " + the message with `arg` in place of "%s" + "\n\n".
std::string error_tail(Msg m, const std::string& arg = "");

}  // namespace peltrix::test
