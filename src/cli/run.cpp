// The run driver: banner, command line, buffers, files, the conversion, and
// the checks at the end. Every failure arrives here as a RunError; a run that
// fails after the output was opened removes the partly written file, as long
// as that file is a regular file this run created or emptied.
#include "cli/run.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "asm/song_writer.h"
#include "cli/convert_tracks.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "midi/midi_input.h"

namespace peltrix {

namespace {

namespace fs = std::filesystem;

// The output file and what the clean-up may do with it.
struct OutputFile {
  std::FILE* file = nullptr;
  bool regular = false;  // a regular file, so removing it by name removes what was written
  std::string name;

  // Closes a still open output and removes it; a device, a pipe or a link
  // named as the output is never removed.
  void discard() {
    if (!file) return;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    std::error_code ec;
    if (closed && regular && fs::symlink_status(name, ec).type() == fs::file_type::regular) {
      std::remove(name.c_str());
    }
  }
};

struct InputFile {
  std::FILE* file = nullptr;
  ~InputFile() {
    if (file) std::fclose(file);
  }
};

template <typename T>
T* allocate(size_t n, const char* name) {
  T* p = new (std::nothrow) T[n];
  if (!p) fatal(Msg::kAlloc, name);
  return p;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

int run(int argc, char** argv, std::FILE* console) {
  std::fprintf(console, "\n%s", kBanner);
  Options opt;
  Args args;
  Names names;
  InputFile input;
  OutputFile output;
  std::unique_ptr<Event[]> lbuf1;
  std::unique_ptr<Event[]> lbuf2;
  std::unique_ptr<Event[]> sbuf1;
  std::unique_ptr<TrackChannels[]> channels;
  Buffers buf;
  try {
    parse_args(argc, argv, opt, args);
    derive_names(args, opt, names);
    const char* fn1 = names.fn1.c_str();
    const char* fn2 = names.fn2.c_str();

    lbuf1.reset(allocate<Event>(kWorkCapacity, "lbuf1"));
    lbuf2.reset(allocate<Event>(kWorkCapacity, "lbuf2"));
    sbuf1.reset(allocate<Event>(kConductorCapacity, "sbuf1"));
    channels.reset(allocate<TrackChannels>(1, "kontbl"));
    buf.lbuf1 = lbuf1.get();
    buf.lbuf2 = lbuf2.get();
    buf.sbuf1 = sbuf1.get();
    buf.channels = channels.get();

    std::fprintf(console, "\nInput  = %s\n", fn1);
    std::fprintf(console, "Output = %s\n\n", fn2);

    input.file = std::fopen(fn1, "rb");
    // Some systems open a folder for reading and fail only its reads.
    std::error_code ec;
    if (!input.file || fs::is_directory(names.fn1, ec)) fatal(Msg::kOpen, fn1);
    std::setvbuf(input.file, nullptr, _IONBF, 0);  // read in blocks by MidiInput
    MidiInput in;
    in.name = fn1;
    if (!open_input(in, input.file)) fatal(Msg::kSeek, fn1);
    // File positions are signed 32-bit numbers.
    if (in.size > 0x7FFFFFFF) fatal(Msg::kInvalid, fn1);

    // Writing the input over itself would destroy it.
    if (same_file(names.fn1, names.fn2)) fatal(Msg::kOpen, fn2);
    output.file = std::fopen(fn2, "wb");
    if (!output.file) fatal(Msg::kOpen, fn2);
    // TextOut buffers whole blocks itself.
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    output.name = names.fn2;
    output.regular = fs::symlink_status(names.fn2, ec).type() == fs::file_type::regular;

    auto text = std::make_unique<TextOut>(output.file);
    SongWriter w(*text, opt, fn1);
    Conversion conv;
    read_header(in);
    put_symbols(w);
    convert_tracks(in, buf, w, conv, console);
    put_song(w, conv.track_no, conv.blk_count);

    if (!text->flush()) fatal(Msg::kWrite, fn2);
    // From here on the output counts as closed, whether or not closing worked.
    std::FILE* out = output.file;
    output.file = nullptr;
    if (std::fclose(out) != 0) fatal(Msg::kClose, fn2);
    if (in.read_error) fatal(Msg::kRead, fn1);
    std::FILE* inf = input.file;
    input.file = nullptr;
    if (std::fclose(inf) != 0) fatal(Msg::kClose, fn1);
    std::fprintf(console, "\n%s", kCompleted);
    std::fflush(console);
    return 0;
  } catch (const RunError& e) {
    std::fputs(e.text.c_str(), console);
    std::fflush(console);
    output.discard();
    return e.status;
  }
}

}  // namespace peltrix
