#include "render/render_main.h"

#include <filesystem>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "render/midi_file.h"
#include "render/original.h"
#include "render/piano_roll.h"
#include "render/play.h"
#include "render/song.h"
#include "peltrix/version.h"

namespace peltrix::render {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: peltrix-render INPUT.s [-o OUTPUT.mid] [--svg PICTURE.svg] [--compare ORIGINAL.mid [--sustain]]\n"
    "                      [--loops N]\n"
    "\n"
    "Plays an assembler song file as the sound driver plays it and writes what it\n"
    "plays as a Standard MIDI File (by default INPUT with the extension .preview.mid)\n"
    "and, with --svg, as a piano-roll picture.\n"
    "\n"
    "  -o OUTPUT.mid           the MIDI file to write\n"
    "  --svg PICTURE.svg       also draw the song as a piano roll\n"
    "  --compare ORIGINAL.mid  draw the notes of the converted MIDI file beneath\n"
    "  --sustain               draw them with the sustain pedal applied, as peltrix --sustain\n"
    "                          converts them\n"
    "  --loops N               take each GOTO N times before passing over it\n"
    "                          (default 0: the song plays once, top to bottom; at most 1000)\n"
    "  --help                  show this text\n"
    "  --version               show the version\n";

const char kVersion[] = "peltrix-render " PELTRIX_VERSION " (" PELTRIX_FORMAT ")\n";
const char kOutOfMemory[] = "peltrix-render: out of memory\n";

[[noreturn]] void usage_error(const std::string& what) { throw RenderError{0, what, "", 1}; }
[[noreturn]] void file_error(const std::string& file, const std::string& what) { throw RenderError{0, what, file, 2}; }

// What the run prints for an error: the place and what is wrong, or, for a
// bad command line, what is wrong and the usage text.
std::string error_text(const RenderError& e) {
  if (e.status == 1) return "peltrix-render: " + e.what + "\n" + kUsage;
  std::string where = e.file;
  if (e.line > 0) where += ":" + std::to_string(e.line);
  return "peltrix-render: " + where + ": " + e.what + "\n";
}

// Returns -1 after --help or --version was put in `printed`.
int parse(int argc, char** argv, Request& req, std::string& printed) {
  bool have_loops = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    bool has_value = false;
    if (a.rfind("--", 0) == 0) {
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
        has_value = true;
      }
    }
    auto take = [&](const char* name) {
      if (has_value) return value;
      if (i + 1 >= argc) usage_error(std::string(name) + " needs a value");
      return std::string(argv[++i]);
    };
    if (a == "--help" && !has_value) {
      printed = kUsage;
      return -1;
    }
    if (a == "--version" && !has_value) {
      printed = kVersion;
      return -1;
    }
    std::string* slot = nullptr;
    if (a == "-o") slot = &req.output;
    else if (a == "--svg") slot = &req.svg;
    else if (a == "--compare") slot = &req.compare;
    if (slot) {
      if (!slot->empty()) usage_error(a + " is given twice");
      *slot = take(a.c_str());
      if (slot->empty()) usage_error(a + " needs a file name");
      continue;
    }
    if (a == "--loops") {
      const std::string v = take("--loops");
      if (have_loops) usage_error("--loops is given twice");
      have_loops = true;
      if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > kMaxLoops)
        usage_error("--loops takes a number from 0 to " + std::to_string(kMaxLoops));
      req.loops = std::stoi(v);
      continue;
    }
    if (a == "--sustain" && !has_value) {
      if (req.sustain) usage_error("--sustain is given twice");
      req.sustain = true;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') usage_error("unknown option " + a);
    if (!req.input.empty()) usage_error("only one input file is read");
    req.input = a;
  }
  if (req.input.empty()) usage_error("no input file");
  if (req.sustain && req.compare.empty()) usage_error("--sustain applies to the notes of --compare, which is not given");
  return 0;
}

// INPUT's name with its extension (if any) replaced by ".preview.mid".
std::string preview_name(const std::string& input) {
  const size_t slash = input.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = input.find_last_of('.');
  if (dot != std::string::npos && dot > base) return input.substr(0, dot) + ".preview.mid";
  return input + ".preview.mid";
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// A whole file in memory (the original MIDI file).
bool read_all(const std::string& name, std::string& bytes) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return false;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Feeds the reader the song in blocks of whole lines: the renderer's time
// goes mostly into touching memory, and a block buffer is touched once.
// False when the file cannot be read; RenderError when its text cannot. With
// `whole`, room is made for every command at once.
bool read_song_file(const std::string& name, SongReader& reader, Song& song, bool whole) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return false;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  if (whole && std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    // One command per line at most; a line is rarely shorter than 16 bytes.
    if (size > 0) song.reserve(static_cast<size_t>(size) / 16);
    std::rewind(f);
  }
  size_t cap = 1 << 16, held = 0;
  std::unique_ptr<char[]> buf(new char[cap]);
  for (;;) {
    const size_t n = std::fread(buf.get() + held, 1, cap - held, f);
    if (std::ferror(f)) return false;
    held += n;
    if (n == 0) break;
    size_t whole = held;
    while (whole > 0 && buf[whole - 1] != '\n') --whole;
    if (whole == 0) {
      if (held == cap) {  // one line longer than the buffer
        std::unique_ptr<char[]> bigger(new char[cap * 2]);
        std::memcpy(bigger.get(), buf.get(), held);
        buf = std::move(bigger);
        cap *= 2;
      }
      continue;
    }
    if (!reader.feed(std::string_view(buf.get(), whole))) return true;  // the rest is not wanted
    std::memmove(buf.get(), buf.get() + whole, held - whole);
    held -= whole;
  }
  if (held > 0) reader.feed(std::string_view(buf.get(), held));
  return true;
}

// The outputs of one run: each written under a temporary name beside its
// final name, renamed only when every output is complete.
class Outputs {
 public:
  ~Outputs() {
    for (const Pending& p : pending_) {
      if (p.file) std::fclose(p.file);
      std::error_code ec;
      fs::remove(p.temp, ec);
    }
  }
  // Opens the temporary file for `name`; it stays open until `close`.
  // Null when it cannot be opened.
  std::FILE* try_open(const std::string& name) {
    std::string temp;
    std::error_code ec;
    // A name of our own: never one that is already there.
    for (int n = 0;; ++n) {
      if (n > 100) return nullptr;
      temp = name + ".part" + (n ? std::to_string(n) : "");
      if (!fs::exists(fs::symlink_status(temp, ec))) break;
    }
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f) pending_.push_back(Pending{name, temp, f});
    return f;
  }
  std::FILE* open(const std::string& name) {
    std::FILE* f = try_open(name);
    if (!f) file_error(name, "cannot be written");
    return f;
  }
  void close(std::FILE* f, bool ok) {
    for (Pending& p : pending_) {
      if (p.file != f) continue;
      p.file = nullptr;
      if (std::fclose(f) != 0 || !ok) file_error(p.name, "cannot be written");
    }
  }
  // Closes and removes the temporary file of an output not to be written after all.
  void drop(std::FILE* f) {
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].file != f) continue;
      std::fclose(f);
      std::error_code ec;
      fs::remove(pending_[i].temp, ec);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  void add(const std::string& name, std::string_view bytes) {
    std::FILE* f = open(name);
    close(f, std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  }
  void commit() {
    for (size_t i = 0; i < pending_.size(); ++i) {
      std::error_code ec;
      fs::rename(pending_[i].temp, pending_[i].name, ec);
      if (ec) file_error(pending_[i].name, "cannot be written");
    }
    pending_.clear();
  }

 private:
  struct Pending {
    std::string name;
    std::string temp;
    std::FILE* file;
  };
  std::vector<Pending> pending_;
};

// Plays the song track by track while reading it (see play_as_read). False,
// with nothing written, when the song has to be read whole first.
bool play_while_reading(const Request& req, const std::string& output, Outputs& files, Performance& perf) {
  std::FILE* midi = files.try_open(output);
  if (!midi) return false;  // reported after the input is read, as for any song
  FileSink sink(midi);
  auto read = [&](SongReader& reader, Song& song) { return read_song_file(req.input, reader, song, false); };
  if (!play_as_read(read, PlayOptions{req.loops, false}, perf, sink)) {
    files.drop(midi);
    return false;
  }
  files.close(midi, sink.ok());
  return true;
}

// Runs one step of the run, naming `file` in the error it stops with.
template <typename Step>
void in_file(const std::string& file, Step step) {
  try {
    step();
  } catch (RenderError& e) {
    e.file = file;
    throw;
  }
}

// Reads the song whole, then plays it and draws it when asked.
void play_whole(const Request& req, const std::string& output, Outputs& files, Performance& perf) {
  Song song;
  in_file(req.input, [&] {
    SongReader reader(song);
    if (!read_song_file(req.input, reader, song, true)) file_error(req.input, "cannot be read");
    reader.finish();
  });

  std::vector<std::vector<Note>> original;
  if (!req.compare.empty()) {
    std::string bytes;
    if (!read_all(req.compare, bytes)) file_error(req.compare, "cannot be read");
    in_file(req.compare, [&] { read_original(bytes, song.tbs, req.sustain, original); });
  }

  std::FILE* midi = files.open(output);
  FileSink sink(midi);
  in_file(req.input, [&] { play_song(song, PlayOptions{req.loops, !req.svg.empty()}, perf, &sink); });
  files.close(midi, sink.ok());
  if (!req.svg.empty()) files.add(req.svg, piano_roll_svg(perf, req.compare.empty() ? nullptr : &original));
}

// Never write over the song being read or the file it was converted from.
template <typename Same>
void check_outputs(const Request& req, const std::string& output, Same same) {
  for (const std::string* o : {&output, &req.svg}) {
    if (o->empty()) continue;
    if (same(*o, req.input)) file_error(*o, "is the input file; name another output");
    if (!req.compare.empty() && same(*o, req.compare))
      file_error(*o, "is the file given to --compare; name another output");
  }
  if (!req.svg.empty() && same(req.svg, output)) file_error(req.svg, "is also the MIDI output; name another picture");
}

std::string warning_lines(const Request& req, const Performance& perf) {
  std::string lines;
  for (const Warning& w : perf.warnings) {
    std::string more;
    if (w.more > 0) more = "; " + w.kind + ": " + std::to_string(w.more);
    lines += "peltrix-render: " + req.input + ":" + std::to_string(w.line) + ": warning: " + w.what + more + "\n";
  }
  return lines;
}

void run(const Request& req, std::FILE* out, std::FILE* err) {
  const std::string output = req.output.empty() ? preview_name(req.input) : req.output;
  check_outputs(req, output, same_file);

  Outputs files;
  Performance perf;
  // A song laid out as the converter writes it is played track by track as
  // it is read, in the memory of one track; any other is read whole first.
  const bool picture = !req.svg.empty() || !req.compare.empty();
  if (picture || !play_while_reading(req, output, files, perf)) play_whole(req, output, files, perf);
  files.commit();

  std::fputs(warning_lines(req, perf).c_str(), err);
  long long notes = 0;
  for (const PlayedTrack& t : perf.tracks) notes += t.note_count;
  std::fprintf(out, "peltrix-render: %s: %zu tracks, %lld notes, %lld clocks\n", output.c_str(), perf.tracks.size(), notes,
               static_cast<long long>(perf.end));
}

}  // namespace

int render_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  try {
    Request req;
    std::string printed;
    if (parse(argc, argv, req, printed) < 0) {
      std::fputs(printed.c_str(), out);
      return 0;
    }
    run(req, out, err);
    return 0;
  } catch (const RenderError& e) {
    std::fputs(error_text(e).c_str(), err);
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fputs(kOutOfMemory, err);
    return 2;
  }
}

MemoryRender render_in_memory(int argc, char** argv, std::string_view text, const std::string_view* original) {
  MemoryRender r;
  try {
    std::string printed;
    if (parse(argc, argv, r.request, printed) < 0) return r;
    const Request& req = r.request;
    r.output = req.output.empty() ? preview_name(req.input) : req.output;
    // No files here: one name is one file.
    check_outputs(req, r.output, [](const std::string& a, const std::string& b) { return a == b; });
    // The order of the checks is that of play_whole: the song, the original, the playing.
    r.song = std::make_shared<Song>();
    Song& song = *r.song;
    in_file(req.input, [&] { read_song(text, song); });
    if (!req.compare.empty()) {
      if (!original) file_error(req.compare, "cannot be read");
      in_file(req.compare, [&] { read_original(*original, song.tbs, req.sustain, r.original); });
    }
    StringSink midi;
    in_file(req.input, [&] { play_song(song, PlayOptions{req.loops, true}, r.perf, &midi); });
    r.midi = std::move(midi.bytes);
    if (!req.svg.empty()) r.svg = piano_roll_svg(r.perf, req.compare.empty() ? nullptr : &r.original);
    r.diagnostics = warning_lines(req, r.perf);
  } catch (const RenderError& e) {
    r = MemoryRender{};
    r.status = e.status;
    r.diagnostics = error_text(e);
  } catch (const std::bad_alloc&) {
    r = MemoryRender{};
    r.status = 2;
    r.diagnostics = kOutOfMemory;
  }
  return r;
}

}  // namespace peltrix::render
