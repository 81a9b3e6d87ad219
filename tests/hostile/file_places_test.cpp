// Every file either program writes, against every kind of place it can be
// told to write to, for a run that succeeds and for one that fails: what is
// left there afterwards (kind, bytes, mode, link count) and what the run
// says. Every output, the converter's own among them, is written only once
// its bytes are complete and never costs a file that was there: a failed run
// leaves every place as it was.
//
// Run as root, the programs run as the unprivileged user 65534, so that the
// permission rows mean something and the real /dev/null and /dev/full can be
// named without any risk of a faulty clean-up removing them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "builder/smf.h"
#include "hostile/pipe_reader.h"
#include "support/run_binary.h"

namespace peltrix::test {
namespace {

namespace fs = std::filesystem;

constexpr int kNobody = 65534;

enum class Output { kConverter, kReport, kPreview, kPicture, kEdit };

struct OutputRow {
  Output output;
  const char* what;  // the output's part in the run, as its messages say it
};
const OutputRow kOutputs[] = {
    {Output::kConverter, "the output"},
    {Output::kReport, "the report"},
    {Output::kPreview, "the preview"},
    {Output::kPicture, "the picture"},
    {Output::kEdit, "the editable MIDI file"},
};

bool by_converter(Output o) { return o == Output::kConverter || o == Output::kReport; }

// What a run leaves at the place.
enum class Effect {
  kWritten,    // the place holds the run's bytes
  kUnchanged,  // everything is as it was
};

// What a run says about the place: nothing of its own, or that it could not
// open or write it, for this reason.
struct Said {
  const char* verb = nullptr;  // "open", "write"; null: the run's status is its own
  const char* reason = "";
};

struct Place {
  const char* what;
  std::function<void(const std::string& dir)> make;  // makes the place under `dir`
  std::string name;                                  // what the command line names
  bool needs_unprivileged = false;                   // permission bits, or a real device
  // Converter's output, then every other output; for a run that succeeds,
  // then for one that fails.
  Effect output_ok, output_failed, other_ok, other_failed;
  Said output_said, other_ok_said;
};

std::string old_bytes() { return "old bytes\r\n"; }

void make_file(const std::string& path, mode_t mode) {
  write_file(path, old_bytes());
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

const Said kNone{};
const Said kDenied{"open", "Permission denied"};

std::vector<Place> places() {
  using E = Effect;
  return {
      {"new file", [](const std::string&) {}, "p/new", false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged,
       kNone, kNone},
      {"existing file", [](const std::string& d) { make_file(d + "/p/old", 0640); }, "p/old", false, E::kWritten,
       E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"read-only file", [](const std::string& d) { make_file(d + "/p/ro", 0444); }, "p/ro", true, E::kUnchanged,
       E::kUnchanged, E::kUnchanged, E::kUnchanged, kDenied, kDenied},
      {"file with two hard links",
       [](const std::string& d) {
         make_file(d + "/p/a", 0640);
         ASSERT_EQ(link((d + "/p/a").c_str(), (d + "/p/b").c_str()), 0);
       },
       "p/a", false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"symbolic link",
       [](const std::string& d) {
         make_file(d + "/p/t", 0640);
         ASSERT_EQ(symlink("t", (d + "/p/lnk").c_str()), 0);
       },
       "p/lnk", false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"chain of links",
       [](const std::string& d) {
         make_file(d + "/p/t", 0640);
         ASSERT_EQ(symlink("t", (d + "/p/l2").c_str()), 0);
         ASSERT_EQ(symlink("l2", (d + "/p/l1").c_str()), 0);
       },
       "p/l1", false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"existing file with a 255-byte name",
       [](const std::string& d) { make_file(d + "/p/" + std::string(255, 'n'), 0640); }, "p/" + std::string(255, 'n'),
       false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"new file with a 255-byte name", [](const std::string&) {}, "p/" + std::string(255, 'w'), false, E::kWritten,
       E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"dangling link", [](const std::string& d) { ASSERT_EQ(symlink("gone", (d + "/p/dl").c_str()), 0); }, "p/dl",
       false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"named pipe with a reader", [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/p/fifo").c_str(), 0666), 0); },
       "p/fifo", false, E::kWritten, E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"/dev/null", [](const std::string&) {}, "/dev/null", true, E::kUnchanged, E::kUnchanged, E::kUnchanged,
       E::kUnchanged, kNone, kNone},
      {"directory", [](const std::string& d) { ASSERT_EQ(mkdir((d + "/p/dir").c_str(), 0755), 0); }, "p/dir", false,
       E::kUnchanged, E::kUnchanged, E::kUnchanged, E::kUnchanged, {"open", "Is a directory"},
       {"open", "Is a directory"}},
      {"missing folder", [](const std::string&) {}, "p/nodir/x", false, E::kUnchanged, E::kUnchanged, E::kUnchanged,
       E::kUnchanged, {"open", "No such file or directory"}, {"open", "No such file or directory"}},
      {"read-only folder",
       [](const std::string& d) {
         ASSERT_EQ(mkdir((d + "/p/rod").c_str(), 0755), 0);
         ASSERT_EQ(chmod((d + "/p/rod").c_str(), 0555), 0);
       },
       "p/rod/x", true, E::kUnchanged, E::kUnchanged, E::kUnchanged, E::kUnchanged, kDenied, kDenied},
      {"link to the run's standard error", [](const std::string&) {}, "/dev/stderr", true, E::kWritten,
       E::kUnchanged, E::kWritten, E::kUnchanged, kNone, kNone},
      {"/dev/full", [](const std::string&) {}, "/dev/full", true, E::kUnchanged, E::kUnchanged, E::kUnchanged,
       E::kUnchanged, {"write", "No space left on device"}, {"write", "No space left on device; nothing was written to it"}},
  };
}

// One entry under the places' folder, as lstat and its bytes show it.
struct Entry {
  mode_t type = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::string bytes;  // a regular file's bytes, a link's target
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{type " << std::oct << e.type << ", mode " << e.mode << std::dec << ", links " << e.links << ", "
      << e.bytes.size() << " bytes}";
}
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const std::string& root) {
  Snapshot s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e{st.st_mode & S_IFMT, st.st_mode & 07777, st.st_nlink, {}};
    if (S_ISREG(st.st_mode)) {
      e.bytes = read_file(path);
    } else if (S_ISLNK(st.st_mode)) {
      char buf[4096];
      const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
      if (n > 0) e.bytes.assign(buf, static_cast<size_t>(n));
    }
    s[path.substr(root.size() + 1)] = e;
  }
  return s;
}

// The entry a name's bytes end up in, its links followed inside the folder.
std::string final_name(const Snapshot& s, std::string name) {
  for (int hops = 0; hops < 10; ++hops) {
    const auto it = s.find(name);
    if (it == s.end() || it->second.type != S_IFLNK) return name;
    const std::string folder = name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/') + 1);
    name = folder + it->second.bytes;
  }
  return name;
}

// What the folder holds after a run with `effect` on `name`, from what it
// held before. A file that takes new bytes keeps its mode and its links
// (every name of it sees them); a new one gets the mode the umask gives.
Snapshot expected(Snapshot s, const std::string& name, Effect effect, const std::string& bytes, mode_t new_mode) {
  // A device is no entry of the folder.
  if (effect == Effect::kUnchanged || name[0] == '/') return s;
  const std::string target = final_name(s, name);
  const auto it = s.find(target);
  if (it == s.end()) {
    s[target] = Entry{S_IFREG, new_mode, 1, bytes};
  } else if (it->second.type == S_IFREG) {
    const Entry old = it->second;
    for (auto& [n, e] : s) {
      if (e == old) e.bytes = bytes;  // the other names of a hard-linked file
    }
  }
  return s;
}

// The words of one run that writes `output` to `place`.
std::vector<std::string> words_for(Output output, const std::string& place, bool good) {
  switch (output) {
    case Output::kConverter: return {PELTRIX_BINARY, good ? "song.mid" : "bad.mid", place, "-Lsong"};
    case Output::kReport:
      return {PELTRIX_BINARY, good ? "song.mid" : "bad.mid", "out.s", "-Lsong", "--report=" + place};
    case Output::kPreview: return {PELTRIX_RENDER_BINARY, good ? "song.s" : "bad.s", "-o", place};
    case Output::kPicture: return {PELTRIX_RENDER_BINARY, good ? "song.s" : "bad.s", "-o", "pre.mid", "--svg", place};
    case Output::kEdit: return {PELTRIX_RENDER_BINARY, good ? "song.s" : "bad.s", "--edit", place};
  }
  return {};
}

// The bytes an output holds when written to a new file.
std::string reference_bytes(Output output, const std::string& dir) {
  const ProcessResult r = run_process(words_for(output, "ref.out", true), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string bytes = read_file(dir + "/ref.out");
  std::remove((dir + "/ref.out").c_str());
  return bytes;
}

// The songs the runs read: a MIDI file and its text that convert and play,
// and two that fail.
void make_inputs(const std::string& dir) {
  {
    write_file(dir + "/song.mid",
               smf(1, 96,
                   {TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(),
                    TrackBuilder().program(0, 0, 5).note_on(0, 0, 60, 100).note_off(96, 0, 60).note_on(0, 0, 64, 90)
                        .note_off(192, 0, 64).end()}));
    // Fails once its output is open: the header promises a track that is not there.
    write_file(dir + "/bad.mid", header(1, 1, 96));
    EXPECT_EQ(run_peltrix({"song.mid", "song.s"}, dir).status, 0);
    // Fails once the song is read: no label names its header.
    std::string text = read_file(dir + "/song.s");
    const size_t at = text.find("\t.global");
    text.erase(at, text.find('\n', at) + 1 - at);
    write_file(dir + "/bad.s", text);
  }
}

class Runner {
 public:
  Runner() {
    if (geteuid() != 0) return;
    // The programs are copied where the unprivileged user may run them.
    char templ[] = "/tmp/peltrix-bin-XXXXXX";
    if (!mkdtemp(templ)) return;
    bin_ = templ;
    chmod(bin_.c_str(), 0755);
    std::error_code ec;
    for (const char* b : {PELTRIX_BINARY, PELTRIX_RENDER_BINARY}) {
      fs::copy_file(b, bin_ + "/" + fs::path(b).filename().string(), ec);
    }
    // Whether the user can be taken at all.
    const ProcessResult r = run_process_as(kNobody, {bin_ + "/peltrix", "--version"}, "/");
    unprivileged_ = r.started && r.status == 0;
    if (!unprivileged_) note_ = "the programs cannot be run as user 65534 here";
  }
  ~Runner() {
    std::error_code ec;
    if (!bin_.empty()) fs::remove_all(bin_, ec);
  }
  // Whether a row that needs the system's permission checks can run.
  bool can_check_permissions() const { return geteuid() != 0 || unprivileged_; }
  const std::string& note() const { return note_; }

  ProcessResult run(std::vector<std::string> words, const std::string& dir) const {
    if (!unprivileged_) return run_process(words, dir);
    words[0] = bin_ + "/" + fs::path(words[0]).filename().string();
    std::error_code ec;
    bool owned = chown(dir.c_str(), kNobody, kNobody) == 0;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      owned = lchown(it->path().c_str(), kNobody, kNobody) == 0 && owned;
    }
    EXPECT_TRUE(owned) << "cannot give " << dir << " to user " << kNobody;
    return run_process_as(kNobody, words, dir);
  }

 private:
  std::string bin_;
  bool unprivileged_ = false;
  std::string note_;
};

TEST(FilePlaces, EveryOutputInEveryPlace) {
  const Runner runner;
  if (!runner.can_check_permissions()) {
    std::cout << "note: the rows of read-only places and real devices are skipped: " << runner.note() << "\n";
  }
  const mode_t mask = umask(022);
  umask(mask);
  const mode_t new_mode = 0666 & ~mask;

  ScratchDir ref_dir;
  make_inputs(ref_dir.path());
  for (const OutputRow& out : kOutputs) {
    const std::string reference = reference_bytes(out.output, ref_dir.path());
    ASSERT_FALSE(reference.empty()) << out.what;
    for (const Place& place : places()) {
      if (place.needs_unprivileged && !runner.can_check_permissions()) continue;
      for (const bool good : {true, false}) {
        SCOPED_TRACE(std::string(out.what) + " to a " + place.what + (good ? ", run succeeds" : ", run fails"));
        ScratchDir dir;
        make_inputs(dir.path());
        ASSERT_EQ(mkdir((dir / "p").c_str(), 0755), 0);
        place.make(dir.path());
        const Snapshot before = snapshot(dir / "p");

        std::optional<PipeReader> reader;
        if (place.name == "p/fifo") reader.emplace(dir / "p/fifo");
        const ProcessResult r = runner.run(words_for(out.output, place.name, good), dir.path());
        if (reader) reader->finish();

        const bool converter_output = out.output == Output::kConverter;
        const Effect effect = converter_output ? (good ? place.output_ok : place.output_failed)
                                               : (good ? place.other_ok : place.other_failed);
        // What the run says of the place. The converter tells a place it
        // cannot open before it reads the song; the renderer reads the song
        // first, and writes nothing for a song that fails.
        Said said = converter_output ? place.output_said : place.other_ok_said;
        const bool told_first = by_converter(out.output) && said.verb && std::strcmp(said.verb, "open") == 0;
        if (!good && !told_first) said = kNone;

        const bool fails = !good || said.verb != nullptr;
        EXPECT_EQ(r.status, fails ? 2 : 0) << r.err;
        if (said.verb) {
          const std::string program = by_converter(out.output) ? "peltrix: " : "peltrix-render: ";
          // The renderer tells every failure as what it could not write.
          const std::string verb = by_converter(out.output) ? said.verb : "write";
          std::string line = program + place.name + ": cannot " + verb + " " + out.what + ": " + said.reason;
          EXPECT_NE(r.err.find(line), std::string::npos) << r.err << "\nwanted: " << line;
          if (by_converter(out.output)) {
            const Msg m = std::strcmp(said.verb, "open") == 0 ? Msg::kOpen : Msg::kWrite;
            EXPECT_NE(r.out.find(error_tail(m, place.name)), std::string::npos) << r.out;
          }
        }
        // A report that fails once the conversion is done costs nothing of
        // the output; one refused at the start comes before the output is opened.
        if (out.output == Output::kReport && good) {
          EXPECT_EQ(file_exists(dir / "out.s"), !told_first) << r.err;
          if (told_first) {
            EXPECT_EQ(r.err.find("was written"), std::string::npos);
          }
        }
        // The snapshot names entries inside the places' folder.
        const std::string inside = place.name.rfind("p/", 0) == 0 ? place.name.substr(2) : place.name;
        EXPECT_EQ(snapshot(dir / "p"), expected(before, inside, effect, reference, new_mode));
        if (place.name == "/dev/stderr" && effect == Effect::kWritten) {
          EXPECT_NE(r.err.find(reference), std::string::npos);
        }
        if (reader) {
          EXPECT_EQ(reader->got(), effect == Effect::kWritten ? reference : "");
        }
        for (const char* device : {"/dev/null", "/dev/full"}) {
          struct stat st {};
          EXPECT_EQ(lstat(device, &st), 0);
          EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
        }
        struct stat st {};
        EXPECT_EQ(lstat("/dev/stderr", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
      }
    }
  }
}

}  // namespace
}  // namespace peltrix::test
