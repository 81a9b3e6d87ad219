// How either program writes a file it was told to write: the converter's
// output and report, the renderer's preview, picture and editable MIDI file.
// A file of the user's is never lost through it:
//   - a symbolic link (or a chain of them) is followed and its target
//     written; the link stays a link;
//   - a named pipe, a device or a terminal is written in place once every
//     byte is ready, and never removed or replaced;
//   - a regular file is replaced only once its new bytes are complete, and
//     keeps its mode (and its owner where the process may set it); one with
//     more than one hard link is written in place, so every name sees the
//     new bytes;
//   - a file this user may not write is refused with the system's reason;
//   - on a failure, only what the run created is removed.
// The converter's own output is the one exception, kept as its users know
// it: emptied when it is opened and removed on a failure before it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "peltrix/io.h"

namespace peltrix {

// Why a file could not be written.
struct FileFailure {
  bool opening = false;  // it could not be opened; else its bytes could not be written
  int error = 0;         // the system's error number; 0 when `reason` tells it instead
  std::string reason;    // a reason of the program's own
  // Written in place: the bytes that reached it before the failure, and stay.
  bool partly = false;
  uint64_t written = 0;
  uint64_t total = 0;

  // "cannot open the report: No such file or directory", with `what` the
  // file's part in the run ("the report").
  std::string words(const std::string& what) const;
};

class OutputFile {
 public:
  enum class Way {
    kEmptiedAtOpen,  // the converter's output: opened and emptied at once
    kWhenComplete,   // everything else: written once every byte is ready
  };

  OutputFile(std::string name, Way way);
  // A file neither committed nor abandoned is abandoned.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Looks where the bytes would go and whether they may go there, without
  // creating or changing anything. False, with `failure` set, when not.
  bool check();
  // Gets ready to take the bytes (checking first when `check` was not
  // called). False, with `failure` set, when it cannot.
  bool open();
  // Takes the bytes in order once `open` succeeded.
  TextSink& sink();
  // Writes `bytes` again at `at`, over what the sink has taken: a length
  // known only once the rest is written.
  bool patch(uint64_t at, std::string_view bytes);
  // The bytes are complete: they go where they belong. False, with
  // `failure` set, when they could not; what this run created is removed.
  bool commit();
  // The run failed: removes what this run created and leaves everything
  // else as it was. (The converter's output is removed when it is a regular
  // file not yet closed, as it always was.)
  void abandon();

  const std::string& name() const { return name_; }
  // Where the bytes go, links followed; valid once `check` succeeded.
  const std::filesystem::path& target() const { return target_; }
  const FileFailure& failure() const { return failure_; }

 private:
  enum class Place { kNew, kReplace, kInPlace };

  bool fail(bool opening, int error, std::string reason = "");
  bool open_emptied();
  bool open_temporary();
  bool write_in_place();
  bool replace_with_temporary();

  std::string name_;
  Way way_;
  bool checked_ = false;
  bool done_ = false;
  std::filesystem::path target_;
  Place place_ = Place::kNew;
  bool regular_at_open_ = false;  // the converter's output: a regular file by its own name
  std::filesystem::path temp_;
  std::unique_ptr<FileSink> file_;  // the temporary file, or the converter's output
  StringSink memory_;               // the bytes of a file written in place
  FileFailure failure_;
};

// Whether two names lead to one file, through links and hard links, or
// would once the first of them is written.
bool same_output_file(const std::string& a, const std::string& b);

}  // namespace peltrix
