// How either program writes a file it was told to write: the converter's
// output and report, the renderer's preview, picture and editable MIDI file.
// A file of the user's is never lost through it:
//   - a symbolic link (or a chain of them) is followed and its target
//     written; the link stays a link;
//   - a named pipe, a device or a terminal is written in place once every
//     byte is ready, and never removed or replaced;
//   - a regular file is replaced only once its new bytes are complete: they
//     go to a temporary file of a short name of this run's own beside it,
//     made with the file's mode from the start, which then takes the file's
//     name at once (a reader, or a second run, sees the old file or the new
//     one, never a mix); the new file keeps the mode, the owner where the
//     process may set it, and the extended attributes (ACLs among them);
//   - a regular file that must be written in place (it has a second hard
//     link, or no temporary file can be made beside it) first gets room for
//     every new byte, so a full disk cannot cut it; where room cannot be
//     had, it is refused with the reason and stays as it was;
//   - a file this user may not write is refused with the system's reason;
//   - on a failure, or on SIGINT, SIGTERM or SIGHUP (the console's close and
//     break events on Windows), only what the run created is removed.
// The converter's output streams to its temporary file (or straight into a
// pipe or device) as the conversion writes it, and takes its place when the
// converter closes it: that is the point from which it counts as written.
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
    kOnClose,       // the converter's output: complete when its writer closes the sink
    kWhenComplete,  // everything else: complete when its owner calls `commit`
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
  // Takes the bytes in order once `open` succeeded. Closing it commits a
  // file of Way::kOnClose; its error number is then the commit's.
  TextSink& sink();
  // Writes `bytes` again at `at`, over what the sink has taken: a length
  // known only once the rest is written.
  bool patch(uint64_t at, std::string_view bytes);
  // The bytes are complete: they go where they belong. False, with
  // `failure` set, when they could not; what this run created is removed.
  bool commit();
  // The run failed: removes what this run created and leaves everything
  // else as it was. Nothing to do once committed.
  void abandon();

  const std::string& name() const { return name_; }
  // Where the bytes go, links followed; valid once `check` succeeded.
  const std::filesystem::path& target() const { return target_; }
  const FileFailure& failure() const { return failure_; }

 private:
  enum class Place {
    kNew,      // no file there yet
    kReplace,  // a regular file, replaced by the temporary one
    kInPlace,  // a regular file written in place, room reserved first
    kDevice,   // a pipe, a device or a terminal, written as it stands
  };

  // The sink of Way::kOnClose: the bytes go on to the file or to memory,
  // and closing it commits.
  class ClosingSink final : public TextSink {
   public:
    explicit ClosingSink(OutputFile& file) : file_(file) {}
    bool write(const char* data, size_t n) override { return file_.bytes_sink().write(data, n); }
    bool close() override { return file_.commit(); }
    int error_number() const override;

   private:
    OutputFile& file_;
  };

  TextSink& bytes_sink();
  bool fail(bool opening, int error, std::string reason = "");
  // A write in place that failed after `written` of its bytes reached the file.
  bool fail_in_place(int error, uint64_t written);
  bool open_device();
  bool open_temporary();
  bool write_in_place();
  bool replace_with_temporary();

  std::string name_;
  Way way_;
  bool checked_ = false;
  bool done_ = false;
  std::filesystem::path target_;
  Place place_ = Place::kNew;
  std::string temp_;  // the temporary file's name, as create_temp_file made it
  std::unique_ptr<FileSink> file_;  // the temporary file, or a device the converter streams to
  StringSink memory_;               // the bytes of a file written in place
  ClosingSink closing_{*this};
  FileFailure failure_;
};

// Whether two names lead to one file, through links and hard links, or
// would once the first of them is written.
bool same_output_file(const std::string& a, const std::string& b);

}  // namespace peltrix
