// What a failing run may do to the files it names: nothing. It leaves no
// partly written output, keeps whatever stood at the output's name (a file,
// a pipe, a link) as it was, never touches the input, and reports an output
// it cannot open or write with that file's name.
// No real device is ever named as the output here: a faulty clean-up running
// as root would remove it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hostile/child.h"
#include "hostile/pipe_reader.h"
#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

using Names = std::vector<std::string>;

const std::string kIn = "song.mid";

std::string good_song() {
  return smf(1, 96, {TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(),
                     TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).end()});
}
// Fails once the output is open: the search for the first track meets the end.
std::string refused_after_open() { return header(1, 1, 96); }

mode_t lstat_type(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

std::string link_target(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// A failing run leaves the place of its output as it found it: no new file,
// the old file's bytes, the pipe, the link and its target.
TEST(Cleanup, FailingRunLeavesTheOutputAsItWas) {
  enum Kind { kNew, kExisting, kPipe, kLink };
  struct Row {
    const char* what;
    Kind kind;
  };
  const Row rows[] = {
      {"new regular file", kNew},
      {"existing regular file", kExisting},
      {"named pipe", kPipe},
      {"symbolic link to a regular file", kLink},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / kIn, refused_after_open());
    const std::string out = "out.asm";
    if (row.kind == kExisting) write_file(dir / out, "old text\r\n");
    if (row.kind == kPipe) {
      ASSERT_EQ(mkfifo((dir / out).c_str(), 0644), 0);
    }
    if (row.kind == kLink) {
      write_file(dir / "target.asm", "old text\r\n");
      ASSERT_EQ(symlink("target.asm", (dir / out).c_str()), 0);
    }
    ProcessResult r;
    if (row.kind == kPipe) {
      PipeReader reader(dir / out);
      r = run_peltrix({kIn, out}, dir.path());
      reader.finish();
    } else {
      r = run_peltrix({kIn, out}, dir.path());
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console_prefix(kIn, out) + error_tail(Msg::kInvalid, kIn));
    EXPECT_TRUE(diagnostic_lines(r.err)) << r.err;
    EXPECT_EQ(read_file(dir / kIn), refused_after_open());
    switch (row.kind) {
      case kNew:
        EXPECT_EQ(dir.entries(), Names{kIn});
        break;
      case kExisting:
        EXPECT_EQ(dir.entries(), (Names{out, kIn}));
        EXPECT_EQ(read_file(dir / out), "old text\r\n");
        break;
      case kPipe:
        EXPECT_EQ(lstat_type(dir / out), static_cast<mode_t>(S_IFIFO));
        break;
      case kLink:
        EXPECT_EQ(lstat_type(dir / out), static_cast<mode_t>(S_IFLNK));
        EXPECT_EQ(link_target(dir / out), "target.asm");
        EXPECT_EQ(read_file(dir / "target.asm"), "old text\r\n");
        break;
    }
  }
}

// An output that cannot be opened is named in the open message; the input and
// whatever stands at the output's name are left alone.
TEST(Cleanup, OutputThatCannotBeOpened) {
  struct Row {
    const char* what;
    std::string out;
    Names entries;  // the folder afterwards
  };
  const Row rows[] = {
      {"a directory", "outdir", {"outdir", kIn}},
      {"a path under a missing directory", "nodir/out.s", {kIn}},
      {"a symbolic link to the input", "link.s", {"link.s", kIn}},
      {"a read-only file", "locked.s", {"locked.s", kIn}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / kIn, good_song());
    if (row.out == "outdir") {
      ASSERT_EQ(mkdir((dir / "outdir").c_str(), 0755), 0);
    }
    if (row.out == "link.s") {
      ASSERT_EQ(symlink(kIn.c_str(), (dir / "link.s").c_str()), 0);
    }
    if (row.out == "locked.s") {
      // Permission bits do not stop the superuser from writing.
      if (geteuid() == 0) continue;
      write_file(dir / "locked.s", "locked\r\n");
      ASSERT_EQ(chmod((dir / "locked.s").c_str(), 0444), 0);
    }
    const ProcessResult r = run_peltrix({kIn, row.out}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console_prefix(kIn, row.out) + error_tail(Msg::kOpen, row.out));
    EXPECT_TRUE(diagnostic_lines(r.err)) << r.err;
    EXPECT_EQ(dir.entries(), row.entries);
    EXPECT_EQ(read_file(dir / kIn), good_song());
    if (row.out == "outdir") {
      EXPECT_EQ(lstat_type(dir / "outdir"), static_cast<mode_t>(S_IFDIR));
    }
    if (row.out == "link.s") {
      EXPECT_EQ(lstat_type(dir / "link.s"), static_cast<mode_t>(S_IFLNK));
    }
    if (row.out == "locked.s") {
      EXPECT_EQ(read_file(dir / "locked.s"), "locked\r\n");
    }
  }
}

// A write that fails (here: the output may not grow past a size limit) is
// reported with the write message once the song is written, and nothing of
// the output is left.
TEST(Cleanup, WriteErrorLeavesNoOutput) {
  for (long limit : {0L, 100L}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    ScratchDir dir;
    write_file(dir / kIn, good_song());
    const ProcessResult r = run_peltrix({kIn}, dir.path(), limit);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, console_prefix(kIn, "song.s") + track_line(1, 1) + error_tail(Msg::kWrite, "song.s"));
    EXPECT_TRUE(diagnostic_lines(r.err)) << r.err;
    EXPECT_EQ(dir.entries(), Names{kIn});
  }
}

}  // namespace
}  // namespace peltrix::test
