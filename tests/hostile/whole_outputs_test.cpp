// Every output whole or not at all, where the places table cannot show it:
// two runs on one output at once, a run stopped by a signal in the middle of
// its write, a disk with no room or no inode left, a report that would take
// the place of the song text, and standard output on a full device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "builder/smf.h"
#include "builder/songs.h"
#include "support/run_binary.h"

namespace peltrix::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string small_song() {
  return smf(1, 96, {TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(),
                     TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).note_on(0, 0, 64, 90)
                         .note_off(192, 0, 64).end()});
}
std::string large_bytes() {
  const MidiFile f = large_song();
  return std::string(f.bytes.begin(), f.bytes.end());
}
// Fails once its output is open: the header promises a track that is not there.
std::string failing_song() { return header(1, 1, 96); }

// What a conversion writes into a fresh folder.
std::string reference(const std::string& song, const std::vector<std::string>& options) {
  ScratchDir dir;
  write_file(dir / "song.mid", song);
  std::vector<std::string> args{"song.mid", "out.s", "-Lsong"};
  args.insert(args.end(), options.begin(), options.end());
  EXPECT_EQ(run_peltrix(args, dir.path()).status, 0);
  return read_file(dir / "out.s");
}

// A program started in `cwd` with its standard output going to `out` (a
// path) and its standard error to /dev/null; its process id.
pid_t start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out = "/dev/null") {
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int to = open(out.c_str(), O_WRONLY);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || to < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(to, 1);
    dup2(err, 2);
    // The test binary's own signal mask and handlers are not the program's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    setenv("LC_ALL", "C", 1);
    if (chdir(cwd.c_str()) == 0) execv(cargv[0], cargv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or 128 + the signal that ended the process.
int wait_for(pid_t pid) {
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
}

// Waits until an entry whose name starts with `prefix` is created in `dir`
// by the process `pid`, then sends it `sig`. False when the process ended
// first.
bool signal_on_create(const std::string& dir, const std::string& prefix, const std::vector<std::string>& argv,
                      int sig, int& status) {
  const int in = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(in, 0);
  EXPECT_GE(inotify_add_watch(in, dir.c_str(), IN_CREATE), 0);
  const pid_t pid = start(argv, dir);
  bool sent = false;
  alignas(inotify_event) char buf[4096];
  while (!sent) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) {
        kill(pid, sig);
        sent = true;
        break;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(in);
  status = wait_for(pid);
  return sent && status == 128 + sig;
}

// Two runs on one output at once leave one whole result, the last to
// finish, and each says the truth about its own bytes; a run that fails
// beside a good one costs the good one nothing.
TEST(WholeOutputs, TwoRunsAtOnce) {
  const std::string song = large_bytes();
  const std::string plain = reference(song, {});
  const std::string exact = reference(song, {"-X"});
  ASSERT_NE(plain, exact);
  ScratchDir dir;
  write_file(dir / "song.mid", song);
  write_file(dir / "bad.mid", failing_song());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      const pid_t a = start({PELTRIX_BINARY, "song.mid", "out.s", "-Lsong"}, dir.path());
      const pid_t b = start({PELTRIX_BINARY, "song.mid", "out.s", "-Lsong", "-X"}, dir.path());
      EXPECT_EQ(wait_for(a), 0);
      EXPECT_EQ(wait_for(b), 0);
      const std::string got = read_file(dir / "out.s");
      EXPECT_TRUE(got == plain || got == exact) << got.size() << " bytes, neither result";
    }
    {
      std::remove((dir / "out.s").c_str());
      const pid_t a = start({PELTRIX_BINARY, "song.mid", "out.s", "-Lsong"}, dir.path());
      const pid_t b = start({PELTRIX_BINARY, "bad.mid", "out.s", "-Lsong"}, dir.path());
      EXPECT_EQ(wait_for(a), 0);
      EXPECT_EQ(wait_for(b), 2);
      EXPECT_EQ(read_file(dir / "out.s"), plain);
    }
    EXPECT_EQ(dir.entries(), (Names{"bad.mid", "out.s", "song.mid"}));
  }
}

// A run stopped by SIGINT, SIGTERM or SIGHUP while it writes removes its
// temporary file and leaves the old file whole; after SIGKILL the leftover
// shows no more than the old file did, and the next run neither trips over
// it nor removes it.
TEST(WholeOutputs, StoppedWhileWriting) {
  struct Row {
    const char* what;
    std::vector<std::string> words;  // the input is song.mid or song.s; the output old.out
  };
  const Row rows[] = {
      {"converter", {PELTRIX_BINARY, "song.mid", "old.out", "-Lsong"}},
      {"converter's report", {PELTRIX_BINARY, "song.mid", "song.s", "-Lsong", "--report=old.out"}},
      {"renderer's preview", {PELTRIX_RENDER_BINARY, "song.s", "-o", "old.out"}},
  };
  ScratchDir inputs;
  write_file(inputs / "song.mid", large_bytes());
  ASSERT_EQ(run_peltrix({"song.mid", "song.s", "-Lsong"}, inputs.path()).status, 0);
  int caught = 0;
  for (const Row& row : rows) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      SCOPED_TRACE(std::string(row.what) + ", signal " + std::to_string(sig));
      ScratchDir dir;
      fs::copy_file(inputs / "song.mid", dir / "song.mid");
      fs::copy_file(inputs / "song.s", dir / "song.s");
      write_file(dir / "old.out", "old bytes\r\n");
      // Whichever file the signal finds half written, its leftover may show
      // no more than the file it was to replace.
      ASSERT_EQ(chmod((dir / "old.out").c_str(), 0600), 0);
      ASSERT_EQ(chmod((dir / "song.s").c_str(), 0600), 0);
      int status = 0;
      if (!signal_on_create(dir.path(), ".peltrix-", row.words, sig, status)) {
        // The run ended before the signal came: it must have done its work.
        EXPECT_EQ(status, 0);
        continue;
      }
      ++caught;
      EXPECT_EQ(read_file(dir / "old.out"), "old bytes\r\n");
      Names left;
      for (const std::string& name : dir.entries()) {
        if (name.rfind(".peltrix-", 0) == 0) left.push_back(name);
      }
      if (sig != SIGKILL) {
        EXPECT_EQ(left, Names{});
        continue;
      }
      ASSERT_EQ(left.size(), 1u);
      struct stat st {};
      ASSERT_EQ(stat((dir / left[0]).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      // A later run writes its file and leaves the other run's leftover be.
      const ProcessResult again = run_process(row.words, dir.path());
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_NE(read_file(dir / "old.out"), "old bytes\r\n");
      EXPECT_TRUE(file_exists(dir / left[0]));
    }
  }
  EXPECT_GT(caught, 0) << "no run was caught while writing";
}

// A folder on a file system of its own, with little room or few inodes;
// unmounted at the end. Only the superuser may mount one.
class SmallDisk {
 public:
  SmallDisk(const std::string& options) {
    if (geteuid() != 0) return;
    if (mount("peltrix-test", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount(dir_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  const std::string& path() const { return dir_.path(); }

  // Takes what is left of the room (or the inodes) with files of its own.
  void fill(bool inodes) {
    for (int i = 0;; ++i) {
      const std::string name = dir_ / ("filler" + std::to_string(i));
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) break;
      bool full = false;
      if (!inodes) {
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        full = true;
      }
      close(fd);
      if (full) break;
    }
  }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
};

// No room, no inode, or neither: a file is written whole or not at all. With
// no inode for a temporary file, the old file is written in place once room
// for every new byte is reserved; without that room, it stays as it was.
TEST(WholeOutputs, FullDisk) {
  ScratchDir inputs;
  write_file(inputs / "small.mid", small_song());
  write_file(inputs / "large.mid", large_bytes());
  const std::string small_text = reference(small_song(), {});
  struct Row {
    const char* what;
    std::string options;  // of the tmpfs
    bool inodes;          // the inodes are taken, else the room
    const char* song;
    bool written;
  };
  const Row rows[] = {
      {"no room for a large song", "size=1m,nr_inodes=64", false, "large.mid", false},
      {"no inode, room for the song", "size=1m,nr_inodes=64", true, "small.mid", true},
      {"no inode, no room for the song", "size=256k,nr_inodes=4096", true, "large.mid", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SmallDisk disk(row.options);
    if (!disk.mounted()) {
      std::cout << "note: no small file system can be mounted here (the superuser may); the full-disk rows are skipped\n";
      return;
    }
    write_file(disk / "old.s", "old bytes\r\n");
    if (std::string(row.what).find("no inode, no room") == 0) {
      // The inodes and the room both: a large filler, then empty files.
      disk.fill(false);
      disk.fill(true);
    } else {
      disk.fill(row.inodes);
    }
    const std::string input = inputs / row.song;
    const ProcessResult r = run_peltrix({input, "old.s", "-Lsong"}, disk.path());
    EXPECT_EQ(r.status, row.written ? 0 : 2) << r.err;
    if (row.written) {
      EXPECT_EQ(read_file(disk / "old.s"), small_text);
    } else {
      EXPECT_EQ(read_file(disk / "old.s"), "old bytes\r\n");
      EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
    for (const auto& e : fs::directory_iterator(disk.path())) {
      EXPECT_NE(e.path().filename().string().rfind(".peltrix-", 0), 0u) << "left behind: " << e.path();
    }
  }
}

// The song text of an edit round trip: the one input an output may name,
// since it is read whole first; a report may not take its place, by its own
// name or through a link.
TEST(WholeOutputs, TheEditedTextAsOutputAndReport) {
  ScratchDir dir;
  write_file(dir / "song.mid", small_song());
  ASSERT_EQ(run_peltrix({"song.mid", "song.s", "-Lsong"}, dir.path()).status, 0);
  const std::string text = read_file(dir / "song.s");
  ASSERT_EQ(run_process({PELTRIX_RENDER_BINARY, "song.s", "--edit", "edit.mid"}, dir.path()).status, 0);
  ASSERT_EQ(symlink("song.s", (dir / "link.s").c_str()), 0);

  const ProcessResult back = run_peltrix({"edit.mid", "song.s", "-Lsong", "--edited=song.s"}, dir.path());
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(read_file(dir / "song.s"), text);

  for (const std::string report : {"song.s", "link.s"}) {
    SCOPED_TRACE(report);
    const ProcessResult r =
        run_peltrix({"edit.mid", "out.s", "-Lsong", "--edited=song.s", "--report=" + report}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("peltrix: " + report +
                         ": cannot open the report: it would be written over the song text the MIDI file was "
                         "exported from; name another file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir / "song.s"), text);
    EXPECT_FALSE(file_exists(dir / "out.s"));
  }
}

// Standard output that takes nothing fails the run, in either program and
// for every kind of text printed there; the files are written all the same.
TEST(WholeOutputs, StandardOutputOnAFullDevice) {
  ScratchDir dir;
  write_file(dir / "song.mid", small_song());
  struct Row {
    std::vector<std::string> words;
    const char* file;  // written all the same; null: none
  };
  const Row rows[] = {
      {{PELTRIX_BINARY, "song.mid", "out.s", "-Lsong"}, "out.s"},
      {{PELTRIX_BINARY, "--help"}, nullptr},
      {{PELTRIX_BINARY, "--version"}, nullptr},
      {{PELTRIX_RENDER_BINARY, "song.s", "-o", "pre.mid"}, "pre.mid"},
      {{PELTRIX_RENDER_BINARY, "--help"}, nullptr},
  };
  ASSERT_EQ(run_peltrix({"song.mid", "song.s", "-Lsong"}, dir.path()).status, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words[1]);
    EXPECT_EQ(wait_for(start(row.words, dir.path(), "/dev/full")), 2);
    if (row.file) {
      EXPECT_TRUE(file_exists(dir / row.file));
      std::remove((dir / row.file).c_str());
    }
  }
}

// A replaced file keeps its extended attributes (an ACL is one).
TEST(WholeOutputs, ExtendedAttributesKept) {
  ScratchDir dir;
  write_file(dir / "song.mid", small_song());
  write_file(dir / "song.s", "old bytes\r\n");
  const char value[] = "kept";
  if (setxattr((dir / "song.s").c_str(), "user.peltrix", value, 4, 0) != 0) {
    std::cout << "note: this file system keeps no extended attributes; skipped\n";
    return;
  }
  ASSERT_EQ(run_peltrix({"song.mid", "song.s", "-Lsong"}, dir.path()).status, 0);
  char got[16] = {};
  EXPECT_EQ(getxattr((dir / "song.s").c_str(), "user.peltrix", got, sizeof got), 4);
  EXPECT_STREQ(got, "kept");
}

}  // namespace
}  // namespace peltrix::test
