#include "render/render_run.h"

#include <cerrno>
#include <cstring>

#include <new>

#include "base/messages.h"
#include "base/suggest.h"
#include "peltrix/io.h"
#include "peltrix/version.h"

namespace peltrix::render {
namespace {

// The usage text: the two forms of the command and what it does, then one
// line or more per option, from the option table.
std::string usage_text() {
  return "usage: peltrix-render INPUT.s [-o OUTPUT.mid] [--svg PICTURE.svg] [--compare ORIGINAL.mid [--sustain]]\n"
         "                      [--loops N]\n"
         "       peltrix-render INPUT.s --edit EDIT.mid\n"
         "\n"
         "Plays an assembler song file as the sound driver plays it and writes what it\n"
         "plays as a Standard MIDI File (by default INPUT with the extension .preview.mid)\n"
         "and, with --svg, as a piano-roll picture.\n"
         "\n" +
         render_option_lines();
}

const char kVersion[] = "peltrix-render " PELTRIX_VERSION " (" PELTRIX_FORMAT ")\n";
[[noreturn]] void usage_error(const std::string& what) {
  Error e;
  e.status = 1;
  e.what = what;
  throw e;
}

}  // namespace

const char kOutOfMemory[] = "peltrix-render: out of memory\n";

[[noreturn]] void file_error(const std::string& file, const std::string& what) {
  Error e;
  e.what = what;
  e.file = file;
  throw e;
}

[[noreturn]] void cannot_read(const std::string& file, const char* what, int error) {
  file_error(file, std::string("cannot read ") + what + ": " + std::strerror(error != 0 ? error : EIO));
}

std::string error_text(const Error& e) {
  if (e.status == 1) return "peltrix-render: " + e.what + "\n" + usage_text();
  std::string where = e.file;
  if (e.line > 0) where += ":" + std::to_string(e.line);
  return "peltrix-render: " + where + ": " + error_words(e) + "\n";
}

namespace {

// "; did you mean --svg?" for a long option mistyped; else "".
std::string did_you_mean(const std::string& word) {
  if (word.rfind("--", 0) != 0) return "";
  std::vector<std::string_view> names;
  for (const RenderOptionRow& row : kRenderOptionTable)
    if (!row.name.empty()) names.push_back(row.name);
  const std::string_view meant = closest_name(std::string_view(word).substr(2), names);
  return meant.empty() ? "" : "; did you mean --" + std::string(meant) + "?";
}

}  // namespace

int parse_request(int argc, char** argv, Request& req, std::string& printed) {
  bool counted[std::size(kRenderOptionTable)] = {};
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
    auto take = [&]() {
      if (has_value) return value;
      if (i + 1 >= argc) usage_error(a + " needs a value");
      return std::string(argv[++i]);
    };
    const RenderOptionRow* row = render_option_spelled(a);
    if (row && row->arg == OptionArg::kNone && has_value) row = nullptr;  // a switch takes no value
    if (!row) {
      if (a.size() > 1 && a[0] == '-') usage_error("unknown option " + a + did_you_mean(a));
      if (!req.input.empty()) usage_error("only one input file is read");
      req.input = a;
      continue;
    }
    switch (row->arg) {
      case OptionArg::kFile: {
        std::string& file = req.*(row->file);
        if (!file.empty()) usage_error(a + " is given twice");
        file = take();
        if (file.empty()) usage_error(a + " needs a file name");
        break;
      }
      case OptionArg::kCount: {
        const std::string v = take();
        bool& seen = counted[row - kRenderOptionTable];
        if (seen) usage_error(a + " is given twice");
        seen = true;
        const bool digits = !v.empty() && v.size() <= std::to_string(row->hi).size() &&
                            v.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(v) < row->lo || std::stoi(v) > row->hi)
          usage_error(a + " takes a number from " + std::to_string(row->lo) + " to " + std::to_string(row->hi));
        req.*(row->count) = std::stoi(v);
        break;
      }
      default:
        if (row->id == RenderOptionId::kHelp) {
          printed = usage_text();
          return -1;
        }
        if (row->id == RenderOptionId::kVersion) {
          printed = kVersion;
          return -1;
        }
        if (req.*(row->flag)) usage_error(a + " is given twice");
        req.*(row->flag) = true;
        break;
    }
  }
  const auto flag = [](RenderOptionId id) { return render_option_flag(render_option(id)); };
  if (req.input.empty()) usage_error("no input file");
  const bool loops = counted[&render_option(RenderOptionId::kLoops) - kRenderOptionTable];
  if (!req.edit.empty() && (!req.output.empty() || !req.svg.empty() || !req.compare.empty() || loops))
    usage_error(flag(RenderOptionId::kEdit) + " writes the editable MIDI file alone; " +
                flag(RenderOptionId::kOutput) + ", " + flag(RenderOptionId::kSvg) + ", " +
                flag(RenderOptionId::kCompare) + " and " + flag(RenderOptionId::kLoops) + " are for the preview");
  if (req.sustain && req.compare.empty())
    usage_error(flag(RenderOptionId::kSustain) + " applies to the notes of " + flag(RenderOptionId::kCompare) +
                ", which is not given");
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

void check_outputs(const Request& req, const std::string& output,
                   const std::function<bool(const std::string&, const std::string&)>& same) {
  for (const std::string* o : {&output, &req.svg, &req.edit}) {
    if (o->empty()) continue;
    if (same(*o, req.input)) file_error(*o, "is the input file; name another output");
    if (!req.compare.empty() && same(*o, req.compare))
      file_error(*o, "is the file given to " + render_option_flag(render_option(RenderOptionId::kCompare)) +
                         "; name another output");
  }
  if (!req.svg.empty() && same(req.svg, output)) file_error(req.svg, "is also the MIDI output; name another picture");
}

namespace {

// "peltrix-render: song.s:12: warning: ...", without the line number for a
// warning of the whole file, with the count of the later ones of its kind.
std::string lines_of_warnings(const std::string& input, const std::vector<Warning>& warnings) {
  std::string lines;
  for (const Warning& w : warnings) {
    const std::string where = w.line > 0 ? input + ":" + std::to_string(w.line) : input;
    std::string more;
    if (w.more > 0) more = "; " + w.kind + ": " + std::to_string(w.more);
    lines += "peltrix-render: " + where + ": warning: " + w.what + more + "\n";
  }
  return lines;
}

}  // namespace

std::string warning_lines(const Request& req, const Performance& perf) {
  return lines_of_warnings(req.input, perf.warnings);
}

std::string edit_warning_lines(const Request& req, const EditExport& e) { return lines_of_warnings(req.input, e.warnings); }

std::string summary_line(const std::string& output, const Performance& perf) {
  long long notes = 0;
  for (const PlayedTrack& t : perf.tracks) notes += t.note_count;
  return "peltrix-render: " + output + ": " + std::to_string(perf.tracks.size()) + " tracks, " + std::to_string(notes) +
         " notes, " + std::to_string(static_cast<long long>(perf.end)) + " clocks\n";
}

// Runs `body` on a fresh result; an error leaves the result holding only
// the status and what the run says of it.
template <typename Result, typename Body>
Result guarded(Body body) {
  Result r;
  try {
    body(r);
  } catch (const Error& e) {
    r = Result{};
    r.status = e.status;
    r.diagnostics = error_text(e);
  } catch (const std::bad_alloc&) {
    r = Result{};
    r.status = 2;
    r.diagnostics = kOutOfMemory;
  }
  return r;
}

MemoryRender render_in_memory(int argc, char** argv, std::string_view text, const std::string_view* original) {
  return guarded<MemoryRender>([&](MemoryRender& r) {
    std::string printed;
    if (parse_request(argc, argv, r.request, printed) < 0) return;
    const Request& req = r.request;
    r.output = req.output.empty() ? preview_name(req.input) : req.output;
    // No files here: one name is one file.
    check_outputs(req, r.output, [](const std::string& a, const std::string& b) { return a == b; });
    // The order of the checks is that of play_whole: the song, the original, the playing.
    r.song = std::make_shared<Song>();
    Song& song = *r.song;
    in_file(req.input, [&] { read_song(text, song); });
    if (!req.compare.empty()) {
      if (!original) cannot_read(req.compare, kTheOriginal, ENOENT);
      in_file(req.compare, [&] { read_original(*original, song.tbs, req.sustain, r.original); });
    }
    StringSink midi;
    in_file(req.input, [&] { play_song(song, PlayOptions{req.loops, true}, r.perf, &midi); });
    r.midi = std::move(midi.text);
    if (!req.svg.empty()) r.svg = piano_roll_svg(r.perf, req.compare.empty() ? nullptr : &r.original);
    r.diagnostics = warning_lines(req, r.perf);
  });
}

MemoryEdit edit_in_memory(int argc, char** argv, std::string_view text) {
  return guarded<MemoryEdit>([&](MemoryEdit& r) {
    Request req;
    std::string printed;
    if (parse_request(argc, argv, req, printed) < 0) return;
    if (req.edit.empty()) usage_error(render_option_flag(render_option(RenderOptionId::kEdit)) + " is not given");
    check_outputs(req, "", [](const std::string& a, const std::string& b) { return a == b; });
    EditExport e;
    in_file(req.input, [&] { e = export_for_editing(text, req.input, req.edit); });
    r.output = req.edit;
    r.midi = std::move(e.midi);
    r.command = std::move(e.command);
    r.diagnostics = edit_warning_lines(req, e);
  });
}

}  // namespace peltrix::render
