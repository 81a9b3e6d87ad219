// The command's front end: banner, command line, the files, and the console.
// The conversion itself is the library's; this is what owns the files. A run
// that fails after the output was opened removes the partly written file, as
// long as that file is a regular file this run created or emptied.
#include "cli/run.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

#include "base/messages.h"
#include "cli/report_text.h"
#include "core/console_run.h"
#include "core/diagnostics.h"
#include "peltrix/peltrix.h"

namespace peltrix {

namespace {

namespace fs = std::filesystem;

// A name as the system's file functions take it. The C library opens a name
// in the system's code page (Shift-JIS on the system the program was made
// for); the checks below must see the same file, and a path built from the
// bytes as they stand would misread every double-byte character there.
fs::path sys_path(const std::string& name) {
#ifdef _WIN32
  const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return fs::path(wide);
#else
  return fs::path(name);
#endif
}

// Closes an output the conversion gave up on and removes it; a device, a pipe
// or a link named as the output is never removed.
void discard(FileSink& sink, bool regular, const std::string& name) {
  if (!sink.is_open()) return;
  const bool closed = std::fclose(sink.release()) == 0;
  std::error_code ec;
  if (closed && regular && fs::symlink_status(sys_path(name), ec).type() == fs::file_type::regular) {
    std::remove(name.c_str());
  }
}

// The file to open for the input. On a file system that tells case apart,
// the ".MID" the program adds misses "song.mid", the name nearly every editor
// writes: when no file has exactly the derived name, the one whose name
// differs only in the case of that extension is opened, ".mid" first, then
// the other spellings in byte order.
std::string input_path(const Names& names) {
  std::error_code ec;
  if (!names.ext_added || fs::exists(fs::symlink_status(sys_path(names.fn1), ec))) return names.fn1;
#ifdef _WIN32
  // File names ignore case here: there is no other spelling to look for.
  return names.fn1;
#else
  const std::string& fn1 = names.fn1;
  const size_t stem = fn1.size() - 4;  // before ".MID"
  std::string lower = fn1.substr(0, stem) + ".mid";
  if (fs::exists(fs::symlink_status(lower, ec))) return lower;
  const fs::path path(fn1);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string base = path.filename().string();
  std::string found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != base.size() || name.compare(0, base.size() - 4, base, 0, base.size() - 4) != 0) continue;
    bool same = true;
    for (size_t i = base.size() - 4; i < base.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(base[i]));
    }
    if (same && (found.empty() || name < found)) found = name;
  }
  if (found.empty()) return fn1;
  return (path.has_parent_path() ? (dir / found).string() : found);
#endif
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(sys_path(a), sys_path(b), ec) && !ec;
}

// The open message, with the system's reason in the diagnostic.
[[noreturn]] void cannot_open(const char* name, const char* what, int err) {
  fatal(Msg::kOpen, name, std::string("cannot open the ") + what + ": " + std::strerror(err));
}

// Opens the input, checks it can be read as MIDI positions, opens the output
// and converts: in this order, so that a missing input never creates or
// empties the output, and an unusable output is found before the header.
Outcome convert_files(Converter& converter, const Settings& s) {
  const char* fn1 = s.names.fn1.c_str();
  const char* fn2 = s.names.fn2.c_str();
  const std::string path = input_path(s.names);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  int err = errno;
  // Some systems open a folder for reading and fail only its reads; others
  // refuse to open it, for a reason of their own.
  std::error_code ec;
  if (fs::is_directory(sys_path(path), ec)) {
    if (in) std::fclose(in);
    in = nullptr;
    err = EISDIR;
  }
  if (!in) cannot_open(fn1, "input", err);
  std::setvbuf(in, nullptr, _IONBF, 0);  // read in blocks by the converter
  FileSource source(in);
  if (source.size() < 0) fatal(Msg::kSeek, fn1, "the input cannot be positioned (is it a pipe?)");
  // File positions are signed 32-bit numbers.
  if (source.size() > 0x7FFFFFFF) fatal(Msg::kInvalid, fn1, "the file is 2 GiB or larger");

  // Writing the input over itself would destroy it.
  if (same_file(path, s.names.fn2)) {
    fatal(Msg::kOpen, fn2, "the output is the input file itself; name another output file");
  }
  std::FILE* out = std::fopen(fn2, "wb");
  if (!out) cannot_open(fn2, "output", errno);
  std::setvbuf(out, nullptr, _IONBF, 0);  // the converter buffers whole blocks
  FileSink sink(out);
  const bool regular = fs::symlink_status(sys_path(s.names.fn2), ec).type() == fs::file_type::regular;

  if (s.extensions.report.empty()) {
    Outcome o = converter.convert(source, s, sink);
    if (o.status != 0) discard(sink, regular, s.names.fn2);
    return o;
  }
  // The report goes to its file once the text is complete; the file is
  // opened first, so that one that cannot be written stops the run early.
  const std::string& name = s.extensions.report;
  const bool to_errors = name == "-";
  if (!to_errors && (same_file(path, name) || same_file(s.names.fn2, name) || name == s.names.fn2)) {
    discard(sink, regular, s.names.fn2);
    fatal(Msg::kOpen, name.c_str(), "the report would be written over the input or the output; name another file");
  }
  std::FILE* report_file = to_errors ? nullptr : std::fopen(name.c_str(), "wb");
  if (!to_errors && !report_file) {
    const int e = errno;
    discard(sink, regular, s.names.fn2);
    cannot_open(name.c_str(), "report", e);
  }
  Report report;
  Outcome o = converter.convert(source, s, sink, report);
  if (o.status != 0) {
    discard(sink, regular, s.names.fn2);
    if (report_file) {
      std::fclose(report_file);
      std::remove(name.c_str());
    }
    return o;
  }
  const std::string text = report_text(report, s);
  if (to_errors) {
    o.diagnostics += text;
    return o;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), report_file) == text.size();
  if (std::fclose(report_file) != 0 || !written) fatal(Msg::kWrite, name.c_str(), "cannot write the report");
  return o;
}

}  // namespace

Charset console_charset() {
#ifdef _WIN32
  return GetConsoleOutputCP() == CP_UTF8 ? Charset::kUtf8 : Charset::kShiftJis;
#else
  // Only the character type is taken from the environment: nothing else the
  // program prints depends on the locale.
  if (!std::setlocale(LC_CTYPE, "")) return Charset::kShiftJis;
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) ? Charset::kUtf8
                                                                                                : Charset::kShiftJis;
#endif
}

int run(int argc, char** argv, std::FILE* console, Charset charset, std::FILE* errors) {
  Settings settings;
  Converter converter;
  const Outcome o = run_console(argc, argv, charset, converter, settings, convert_files,
                                [console](std::string_view text) { std::fwrite(text.data(), 1, text.size(), console); });
  std::fflush(console);
  std::fputs(o.diagnostics.c_str(), errors);
  std::fflush(errors);
  return o.status;
}

}  // namespace peltrix
