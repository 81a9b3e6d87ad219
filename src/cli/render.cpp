#include "cli/render.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "peltrix/io.h"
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

// Writes into the open output `f` through the library's file sink, leaving
// the file to `Outputs`. False when a write failed.
template <typename Write>
bool write_to(std::FILE* f, Write write) {
  FileSink sink(f);
  struct Keep {
    FileSink& sink;
    ~Keep() { sink.release(); }
  } keep{sink};
  write(sink);
  return !std::ferror(f);
}

// Plays the song track by track while reading it (see play_as_read). False,
// with nothing written, when the song has to be read whole first.
bool play_while_reading(const Request& req, const std::string& output, Outputs& files, Performance& perf) {
  std::FILE* midi = files.try_open(output);
  if (!midi) return false;  // reported after the input is read, as for any song
  auto read = [&](SongReader& reader, Song& song) { return read_song_file(req.input, reader, song, false); };
  // The file is written from its start; the track count in its header is
  // written over once the song is read to its end.
  const Patch patch = [midi](uint64_t at, std::string_view bytes) {
    return std::fseek(midi, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), midi) == bytes.size() && std::fseek(midi, 0, SEEK_END) == 0;
  };
  bool played = false;
  const bool ok = write_to(midi, [&](TextSink& sink) {
    played = play_as_read(read, PlayOptions{req.loops, false}, perf, sink, &patch);
  });
  if (!played) {
    files.drop(midi);
    return false;
  }
  files.close(midi, ok);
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

  std::FILE* midi = files.open(output);
  const bool ok = write_to(midi, [&](TextSink& sink) {
    in_file(req.input, [&] { play_song(song, PlayOptions{req.loops, !req.svg.empty()}, perf, &sink); });
  });
  files.close(midi, ok);
  if (!req.svg.empty()) files.add(req.svg, piano_roll_svg(perf, req.compare.empty() ? nullptr : &original));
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
