// The command's front end: banner, command line, the files, and the console.
// The conversion itself is the library's; this is what owns the files. A run
// that fails after the output was opened removes the partly written file, as
// long as that file is a regular file this run created or emptied.
#include "cli/run.h"

#include <filesystem>
#include <system_error>

#include "base/messages.h"
#include "peltrix/peltrix.h"

namespace peltrix {

namespace {

namespace fs = std::filesystem;

// Closes an output the conversion gave up on and removes it; a device, a pipe
// or a link named as the output is never removed.
void discard(FileSink& sink, bool regular, const std::string& name) {
  if (!sink.is_open()) return;
  const bool closed = std::fclose(sink.release()) == 0;
  std::error_code ec;
  if (closed && regular && fs::symlink_status(name, ec).type() == fs::file_type::regular) {
    std::remove(name.c_str());
  }
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Opens the input, checks it can be read as MIDI positions, opens the output
// and converts: in this order, so that a missing input never creates or
// empties the output, and an unusable output is found before the header.
Outcome convert_files(Converter& converter, const Settings& s, std::FILE* console) {
  const char* fn1 = s.names.fn1.c_str();
  const char* fn2 = s.names.fn2.c_str();
  std::FILE* in = std::fopen(fn1, "rb");
  // Some systems open a folder for reading and fail only its reads.
  std::error_code ec;
  if (in && fs::is_directory(s.names.fn1, ec)) {
    std::fclose(in);
    in = nullptr;
  }
  if (!in) fatal(Msg::kOpen, fn1);
  std::setvbuf(in, nullptr, _IONBF, 0);  // read in blocks by the converter
  FileSource source(in);
  if (source.size() < 0) fatal(Msg::kSeek, fn1);
  // File positions are signed 32-bit numbers.
  if (source.size() > 0x7FFFFFFF) fatal(Msg::kInvalid, fn1);

  // Writing the input over itself would destroy it.
  if (same_file(s.names.fn1, s.names.fn2)) fatal(Msg::kOpen, fn2);
  std::FILE* out = std::fopen(fn2, "wb");
  if (!out) fatal(Msg::kOpen, fn2);
  std::setvbuf(out, nullptr, _IONBF, 0);  // the converter buffers whole blocks
  FileSink sink(out);
  const bool regular = fs::symlink_status(s.names.fn2, ec).type() == fs::file_type::regular;

  Outcome o = converter.convert(source, s, sink);
  std::fputs(o.console.c_str(), console);
  if (o.status != 0) discard(sink, regular, s.names.fn2);
  return o;
}

}  // namespace

int run(int argc, char** argv, std::FILE* console) {
  std::fprintf(console, "\n%s", kBanner);
  Settings settings;
  Converter converter;
  Outcome o = settings_from_args(argc, argv, settings);
  if (o.status == 0) o = converter.reserve();
  if (o.status == 0) {
    std::fprintf(console, "\nInput  = %s\n", settings.names.fn1.c_str());
    std::fprintf(console, "Output = %s\n\n", settings.names.fn2.c_str());
    try {
      o = convert_files(converter, settings, console);
    } catch (const RunError& e) {
      o.status = e.status;
      o.text = e.text;
    }
  }
  if (o.status != 0) {
    std::fputs(o.text.c_str(), console);
    std::fflush(console);
    return o.status;
  }
  std::fprintf(console, "\n%s", kCompleted);
  std::fflush(console);
  return 0;
}

}  // namespace peltrix
