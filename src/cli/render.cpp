#include "cli/render.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "peltrix/io.h"
#include "render/edit_export.h"
#include "render/render_run.h"

namespace peltrix {
namespace {

namespace fs = std::filesystem;
using namespace render;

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

// Where an output's bytes go in the end: a symbolic link is followed to the
// file it names (a link to a link too), so that the link stays a link.
fs::path final_target(const std::string& name) {
  fs::path p = name;
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return p;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  file_error(name, "cannot be written: its symbolic links lead round in a circle");
}

// One output of the run. A regular file, or a name not there yet, is
// written under a temporary name beside it and renamed over it once every
// output is complete, so a failed run leaves it as it was. A pipe, a device
// or anything else that is not a regular file is never replaced: its bytes
// are held in memory and written into it, from the start and without
// seeking, once every output is complete.
struct Output {
  std::string name;  // as the words gave it, for the messages
  fs::path target;
  bool in_place = false;
  std::string temp;
  std::unique_ptr<FileSink> file_sink;
  StringSink memory;
  Patch patch;

  TextSink& sink() { return in_place ? static_cast<TextSink&>(memory) : *file_sink; }
};

// The outputs of one run, made complete together.
class Outputs {
 public:
  ~Outputs() {
    for (auto& o : pending_) discard(*o);
  }
  // Null when the output cannot be opened.
  Output* try_open(const std::string& name) {
    auto o = std::make_unique<Output>();
    Output* out = o.get();
    out->name = name;
    out->target = final_target(name);
    std::error_code ec;
    const fs::file_status st = fs::status(out->target, ec);
    out->in_place = fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
    if (out->in_place) {
      out->patch = [out](uint64_t at, std::string_view bytes) {
        if (at + bytes.size() > out->memory.text.size()) return false;
        out->memory.text.replace(static_cast<size_t>(at), bytes.size(), bytes);
        return true;
      };
      pending_.push_back(std::move(o));
      return out;
    }
    // A name of our own beside the target: never one that is already there.
    const std::string base = out->target.string();
    for (int n = 0;; ++n) {
      if (n > 100) return nullptr;
      out->temp = base + ".part" + (n ? std::to_string(n) : "");
      if (!fs::exists(fs::symlink_status(out->temp, ec))) break;
    }
    std::FILE* f = std::fopen(out->temp.c_str(), "wb");
    if (!f) return nullptr;
    out->file_sink = std::make_unique<FileSink>(f);
    // The sink writes from the start; a patch goes back over what it wrote.
    out->patch = [f](uint64_t at, std::string_view bytes) {
      return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
             std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fseek(f, 0, SEEK_END) == 0;
    };
    pending_.push_back(std::move(o));
    return out;
  }
  Output& open(const std::string& name) {
    Output* o = try_open(name);
    if (!o) file_error(name, "cannot be written");
    return *o;
  }
  // The output's bytes are all there.
  void close(Output& o) {
    if (!o.file_sink) return;
    std::FILE* f = o.file_sink->release();
    o.file_sink.reset();
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) file_error(o.name, "cannot be written");
  }
  // An output not to be written after all.
  void drop(Output& o) {
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].get() != &o) continue;
      discard(o);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  void add(const std::string& name, std::string_view bytes) {
    Output& o = open(name);
    o.sink().write(bytes.data(), bytes.size());
    close(o);
  }
  void commit() {
    for (auto& o : pending_) {
      if (o->in_place) {
        write_in_place(*o);
        continue;
      }
      std::error_code ec;
      fs::rename(o->temp, o->target, ec);
      if (ec) file_error(o->name, "cannot be written");
      o->temp.clear();
    }
    pending_.clear();
  }

 private:
  static void discard(Output& o) {
    if (o.file_sink) std::fclose(o.file_sink->release());
    o.file_sink.reset();
    if (o.temp.empty()) return;
    std::error_code ec;
    fs::remove(o.temp, ec);
    o.temp.clear();
  }
  static void write_in_place(const Output& o) {
    std::FILE* f = std::fopen(o.target.string().c_str(), "wb");
    if (!f) file_error(o.name, "cannot be written");
    const std::string& b = o.memory.text;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !ok) file_error(o.name, "cannot be written");
  }

  // Owned one by one: an output's patch keeps its address.
  std::vector<std::unique_ptr<Output>> pending_;
};

// Plays the song track by track while reading it (see play_as_read). False,
// with nothing written, when the song has to be read whole first.
bool play_while_reading(const Request& req, const std::string& output, Outputs& files, Performance& perf) {
  Output* midi = files.try_open(output);
  if (!midi) return false;  // reported after the input is read, as for any song
  auto read = [&](SongReader& reader, Song& song) { return read_song_file(req.input, reader, song, false); };
  // The track count in the header is written over once the song is read to its end.
  if (!play_as_read(read, PlayOptions{req.loops, false}, perf, midi->sink(), &midi->patch)) {
    files.drop(*midi);
    return false;
  }
  files.close(*midi);
  return true;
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

  Output& midi = files.open(output);
  in_file(req.input,
          [&] { play_song(song, PlayOptions{req.loops, !req.svg.empty()}, perf, &midi.sink(), &midi.patch); });
  files.close(midi);
  if (!req.svg.empty()) files.add(req.svg, piano_roll_svg(perf, req.compare.empty() ? nullptr : &original));
}

// Writes the song as a MIDI file to edit and prints the command that turns
// it back into the song.
void run_edit(const Request& req, std::FILE* out, std::FILE* err) {
  check_outputs(req, "", same_file);
  std::string text;
  if (!read_all(req.input, text)) file_error(req.input, "cannot be read");
  EditExport e;
  in_file(req.input, [&] { e = export_for_editing(text, req.input, req.edit); });
  Outputs files;
  files.add(req.edit, e.midi);
  files.commit();
  std::fputs(edit_warning_lines(req, e).c_str(), err);
  std::fputs((e.command + "\n").c_str(), out);
}

void run(const Request& req, std::FILE* out, std::FILE* err) {
  if (!req.edit.empty()) return run_edit(req, out, err);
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
  std::fputs(summary_line(output, perf).c_str(), out);
}

}  // namespace

int render_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  try {
    Request req;
    std::string printed;
    if (parse_request(argc, argv, req, printed) < 0) {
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

}  // namespace peltrix
