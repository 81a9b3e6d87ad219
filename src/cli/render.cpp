#include "cli/render.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "base/input_file.h"
#include "base/output_file.h"
#include "base/std_streams.h"
#include "peltrix/io.h"
#include "render/render_run.h"

namespace peltrix {
namespace {

namespace fs = std::filesystem;
using namespace render;

// Feeds the reader the song in blocks of whole lines: the renderer's time
// goes mostly into touching memory, and a block buffer is touched once.
// False, with errno set, when the file cannot be read; Error when its
// text cannot. With `whole`, room is made for every command at once.
bool read_song_file(const std::string& name, SongReader& reader, Song& song, bool whole) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    errno = EISDIR;
    return false;
  }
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
    if (std::ferror(f)) {
      if (errno == 0) errno = EIO;
      return false;
    }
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

// The outputs of one run, each written through OutputFile and made
// complete together once every one of them has its bytes: a failed run
// leaves every file as it was.
class Outputs {
 public:
  // An output, checked and ready to take its bytes; null when it cannot be
  // written, with the reason kept for `fail`.
  OutputFile* try_open(const std::string& name, const char* what) {
    auto o = std::make_unique<OutputFile>(name, OutputFile::Way::kWhenComplete);
    if (!o->open()) {
      failed_ = std::move(o);
      failed_what_ = what;
      return nullptr;
    }
    pending_.push_back(std::move(o));
    whats_.push_back(what);
    return pending_.back().get();
  }
  OutputFile& open(const std::string& name, const char* what) {
    OutputFile* o = try_open(name, what);
    if (!o) fail(*failed_, failed_what_);
    return *o;
  }
  // An output not to be written after all.
  void drop(OutputFile& o) {
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].get() != &o) continue;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      whats_.erase(whats_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  void add(const std::string& name, const char* what, std::string_view bytes) {
    OutputFile& o = open(name, what);
    o.sink().write(bytes.data(), bytes.size());
  }
  void commit() {
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (!pending_[i]->commit()) fail(*pending_[i], whats_[i]);
    }
    pending_.clear();
    whats_.clear();
  }
  // Stops the run with what became of the file: its name, what could not be
  // done and the system's reason.
  [[noreturn]] static void fail(const OutputFile& o, const char* what) {
    FileFailure f = o.failure();
    f.opening = false;  // the renderer's words: what it could not write
    file_error(o.name(), f.words(what));
  }

 private:
  // Owned one by one: an output's patch keeps its address. Abandoned, when
  // the run stops before `commit`, as they are destroyed.
  std::vector<std::unique_ptr<OutputFile>> pending_;
  std::vector<const char*> whats_;
  std::unique_ptr<OutputFile> failed_;
  const char* failed_what_ = "";
};

constexpr const char kPreview[] = "the preview";
constexpr const char kPicture[] = "the picture";
constexpr const char kEditable[] = "the editable MIDI file";

Patch patch_of(OutputFile& o) {
  return [&o](uint64_t at, std::string_view bytes) { return o.patch(at, bytes); };
}

// Plays the song track by track while reading it (see play_as_read). False,
// with nothing written, when the song has to be read whole first.
bool play_while_reading(const Request& req, const std::string& output, Outputs& files, Performance& perf) {
  OutputFile* midi = files.try_open(output, kPreview);
  if (!midi) return false;  // reported after the input is read, as for any song
  auto read = [&](SongReader& reader, Song& song) { return read_song_file(req.input, reader, song, false); };
  // The track count in the header is written over once the song is read to its end.
  const Patch patch = patch_of(*midi);
  if (!play_as_read(read, PlayOptions{req.loops, false}, perf, midi->sink(), &patch)) {
    files.drop(*midi);
    return false;
  }
  return true;
}

// Reads the song whole, then plays it and draws it when asked.
void play_whole(const Request& req, const std::string& output, Outputs& files, Performance& perf) {
  Song song;
  in_file(req.input, [&] {
    SongReader reader(song);
    if (!read_song_file(req.input, reader, song, true)) cannot_read(req.input, kTheSong, errno);
    reader.finish();
  });

  std::vector<std::vector<Note>> original;
  if (!req.compare.empty()) {
    std::string bytes;
    if (!read_whole_file(req.compare, bytes)) cannot_read(req.compare, kTheOriginal, errno);
    in_file(req.compare, [&] { read_original(bytes, song.tbs, req.sustain, original); });
  }

  OutputFile& midi = files.open(output, kPreview);
  const Patch patch = patch_of(midi);
  in_file(req.input, [&] { play_song(song, PlayOptions{req.loops, !req.svg.empty()}, perf, &midi.sink(), &patch); });
  if (!req.svg.empty()) files.add(req.svg, kPicture, piano_roll_svg(perf, req.compare.empty() ? nullptr : &original));
}

// Writes the song as a MIDI file to edit and prints the command that turns
// it back into the song.
void run_edit(const Request& req, std::FILE* out, std::FILE* err) {
  check_outputs(req, "", same_output_file);
  std::string text;
  if (!read_whole_file(req.input, text)) cannot_read(req.input, kTheSong, errno);
  EditExport e;
  in_file(req.input, [&] { e = export_for_editing(text, req.input, req.edit); });
  Outputs files;
  files.add(req.edit, kEditable, e.midi);
  files.commit();
  std::fputs(edit_warning_lines(req, e).c_str(), err);
  std::fputs((e.command + "\n").c_str(), out);
}

void run(const Request& req, std::FILE* out, std::FILE* err) {
  if (!req.edit.empty()) return run_edit(req, out, err);
  const std::string output = req.output.empty() ? preview_name(req.input) : req.output;
  check_outputs(req, output, same_output_file);

  Outputs files;
  Performance perf;
  // A song laid out as the converter writes it is played track by track as
  // it is read, in the memory of one track; any other is read whole first.
  const bool picture = !req.svg.empty() || !req.compare.empty();
  if (picture || !play_while_reading(req, output, files, perf)) play_whole(req, output, files, perf);
  files.commit();

  std::fputs(warning_lines(req, perf).c_str(), err);
  std::fputs(summary_line(output, perf).c_str(), out);
}

}  // namespace

namespace {

int run_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  try {
    Request req;
    std::string printed;
    if (parse_request(argc, argv, req, printed) < 0) {
      std::fputs(printed.c_str(), out);
      return 0;
    }
    run(req, out, err);
    return 0;
  } catch (const Error& e) {
    std::fputs(error_text(e).c_str(), err);
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fputs(kOutOfMemory, err);
    return 2;
  }
}

}  // namespace

int render_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  const int status = run_main(argc, argv, out, err);
  // The files stay as the run left them; the status tells that the console
  // did not get its text.
  const std::string lost = stdout_failure(out, "peltrix-render");
  std::fputs(lost.c_str(), err);
  const bool told = stderr_ok(err);
  return lost.empty() && told ? status : 2;
}

}  // namespace peltrix
