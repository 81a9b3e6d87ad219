// The command's front end: banner, command line, the files, and the console.
// The conversion itself is the library's; this is what owns the files, each
// written through OutputFile. The output takes its name only once the
// converter has written its last byte and closed it: a run that fails
// before that leaves the file that was there as it was.
#include "cli/run.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

#include "base/input_file.h"
#include "base/messages.h"
#include "base/output_file.h"
#include "base/std_streams.h"
#include "core/report_text.h"
#include "core/console_run.h"
#include "core/diagnostics.h"
#include "peltrix/peltrix.h"
#include "text/error.h"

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

// The report's file, checked before the output is opened: a report that
// cannot be written must never cost the output.
void check_report(OutputFile& report, const std::string& input, const Settings& s) {
  const std::string& name = report.name();
  const std::string& edited = s.extensions.edited;
  const char* over = same_output_file(name, input)                          ? "input"
                     : same_output_file(name, s.names.fn2)                  ? "output"
                     : !edited.empty() && same_output_file(name, edited) ? "song text the MIDI file was exported from"
                                                                             : nullptr;
  if (over) fatal(Msg::kOpen, name.c_str(), "cannot open the report: it would be written over the " + std::string(over) + "; name another file");
  if (!report.check()) fatal(Msg::kOpen, name.c_str(), report.failure().words("the report"));
}

// Writes the report of a run that succeeded; the output stays as written
// whatever becomes of the report.
void write_report(OutputFile& report, const std::string& text, const std::string& output) {
  const std::string& name = report.name();
  const std::string kept = "; the output " + output + " was written";
  if (!report.open()) fatal(Msg::kOpen, name.c_str(), report.failure().words("the report") + kept);
  report.sink().write(text.data(), text.size());
  if (!report.commit()) {
    const FileFailure& f = report.failure();
    fatal(f.opening ? Msg::kOpen : Msg::kWrite, name.c_str(), f.words("the report") + kept);
  }
}

// The output of a conversion that hands its text over whole, once it is
// complete (--edited): opened with the first bytes, so that a conversion
// that fails never creates it. A write is told by `commit`, as the file's.
class OpenedWhenHanded final : public TextSink {
 public:
  explicit OpenedWhenHanded(OutputFile& file) : file_(file) {}
  bool write(const char* data, size_t n) override {
    if (!tried_) {
      tried_ = true;
      opened_ = file_.open();
    }
    if (opened_) file_.sink().write(data, n);
    return opened_;
  }
  // Tried and could not open: the failure is the file's.
  bool unopened() const { return tried_ && !opened_; }

 private:
  OutputFile& file_;
  bool tried_ = false;
  bool opened_ = false;
};

// With --edited: the text the MIDI file was exported from, read before the
// output is opened, goes with the file to the converter, which matches the
// two. The text can be the output: the output is written over only once
// the conversion is complete.
Outcome convert_edited(Converter& converter, const Settings& s, ByteSource& source, Report* report) {
  Settings with = s;
  const std::string& name = s.extensions.edited;
  if (!read_whole_file(name, with.extensions.edited_text.emplace())) cannot_read_edited(name, errno);
  OutputFile output(s.names.fn2, OutputFile::Way::kWhenComplete);
  OpenedWhenHanded text(output);
  Outcome o = report ? converter.convert(source, with, text, *report) : converter.convert(source, with, text);
  if (text.unopened()) cannot_open(s.names.fn2.c_str(), "output", output.failure().error);
  if (o.status != 0) return o;
  if (!output.commit()) {
    const FileFailure& f = output.failure();
    fatal(f.opening ? Msg::kOpen : Msg::kWrite, s.names.fn2.c_str(), f.words("the output"));
  }
  return o;
}

// Opens the input, checks it can be read as MIDI positions, checks the
// report's file, opens the output and converts: in this order, so that a
// missing input never creates or empties the output, and neither an
// unusable output nor an unusable report is found after the header.
Outcome convert_files(Converter& converter, const Settings& s, std::FILE* errors) {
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
  const std::string& report_name = s.extensions.report;
  const bool report_to_errors = report_name == "-";
  std::unique_ptr<OutputFile> report_file;
  if (!report_name.empty() && !report_to_errors) {
    report_file = std::make_unique<OutputFile>(report_name, OutputFile::Way::kWhenComplete);
    check_report(*report_file, path, s);
  }

  const bool edited = !s.extensions.edited.empty();
  if (report_name.empty()) {
    if (edited) return convert_edited(converter, s, source, nullptr);
    OutputFile output(s.names.fn2, OutputFile::Way::kOnClose);
    if (!output.open()) cannot_open(fn2, "output", output.failure().error);
    Outcome o = converter.convert(source, s, output.sink());
    if (o.status != 0) output.abandon();
    return o;
  }
  Report report;
  Outcome o;
  if (edited) {
    o = convert_edited(converter, s, source, &report);
    if (o.status != 0) return o;
  } else {
    OutputFile output(s.names.fn2, OutputFile::Way::kOnClose);
    if (!output.open()) cannot_open(fn2, "output", output.failure().error);
    o = converter.convert(source, s, output.sink(), report);
    if (o.status != 0) {
      output.abandon();
      return o;
    }
  }
  const std::string text = report_text(report, s);
  if (report_file) {
    write_report(*report_file, text, s.names.fn2);
    return o;
  }
  // The report on standard error, after the run's warnings, as the run
  // prints them; a report that cannot reach it fails the run.
  std::fputs(o.diagnostics.c_str(), errors);
  o.diagnostics.clear();
  if (std::fwrite(text.data(), 1, text.size(), errors) != text.size() || std::fflush(errors) != 0 ||
      std::ferror(errors)) {
    fatal(Msg::kWrite, "-", "cannot write the report to standard error: " + std::string(std::strerror(errno)) +
                                "; the output " + s.names.fn2 + " was written");
  }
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
  const Outcome o = run_console(
      argc, argv, charset, converter, settings,
      [errors](Converter& c, const Settings& s) { return convert_files(c, s, errors); },
      [console](std::string_view text) { std::fwrite(text.data(), 1, text.size(), console); });
  // The files stay as the run left them; the status tells that the console
  // did not get its text.
  const std::string lost = stdout_failure(console, "peltrix");
  std::fputs(o.diagnostics.c_str(), errors);
  std::fputs(lost.c_str(), errors);
  const bool told = stderr_ok(errors);
  return lost.empty() && told ? o.status : 2;
}

}  // namespace peltrix
