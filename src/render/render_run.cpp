/*
 * Reads the renderer's command line into a Request and runs it on a song the caller holds in
 * memory. parse_request reads the words through the option table and refuses option combinations
 * it does not take. check_outputs then refuses output names that clash with the files read. Any
 * Error thrown during a run is caught by guarded, which empties the result and keeps only the
 * status and the text from error_text. in_file puts the file name on errors from each step, and
 * render_in_memory reads the song, then the original, and then plays it.
 */
#include "render/render_run.h"

#include <cerrno>
#include <cstring>

#include <new>

#include "base/messages.h"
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
// Status 1 is the value error_text looks for to follow the message with the usage text.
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

// An error of 0 is reported as EIO, so the message always ends with a system reason.
[[noreturn]] void cannot_read(const std::string& file, const char* what, int error) {
  file_error(file, std::string("cannot read ") + what + ": " + std::strerror(error != 0 ? error : EIO));
}

// Errors other than usage errors name their file, adding the line only when it is positive, as in
// song.s:12.
std::string error_text(const Error& e) {
  if (e.status == 1) return "peltrix-render: " + e.what + "\n" + usage_text();
  std::string where = e.file;
  if (e.line > 0) where += ":" + std::to_string(e.line);
  return "peltrix-render: " + where + ": " + error_words(e) + "\n";
}

// The rows are built over `req` itself, so parsing the words fills the request's fields directly.
int parse_request(int argc, char** argv, Request& req, std::string& printed) {
  const std::vector<Option> rows = render_options(req);
  ParsedWords words;
  parse_words(rows, render_rules(), argc, argv, words);
  if (words.stopped) {
    printed = words.stopped->id == static_cast<uint8_t>(RenderOptionId::kHelp) ? usage_text() : kVersion;
    return -1;
  }
  req.input = words.operands[0];
  if (req.input.empty()) usage_error("no input file");
  const auto flag = render_option_flag;
  // --loops is judged by whether it was given, not by its value, since 0 is both its default and a
  // value that can be written.
  const bool loops = given(words, rows, static_cast<uint8_t>(RenderOptionId::kLoops));
  // --edit writes only the editable file, so every preview option given with it is a usage error.
  if (!req.edit.empty() && (!req.output.empty() || !req.svg.empty() || !req.compare.empty() || loops))
    usage_error(flag(RenderOptionId::kEdit) + " writes the editable MIDI file alone; " +
                flag(RenderOptionId::kOutput) + ", " + flag(RenderOptionId::kSvg) + ", " +
                flag(RenderOptionId::kCompare) + " and " + flag(RenderOptionId::kLoops) + " are for the preview");
  // --sustain only changes how the --compare notes are read.
  if (req.sustain && req.compare.empty())
    usage_error(flag(RenderOptionId::kSustain) + " applies to the notes of " + flag(RenderOptionId::kCompare) +
                ", which is not given");
  return 0;
}

// INPUT's name with its extension (if any) replaced by ".preview.mid".
std::string preview_name(const std::string& input) {
  const size_t slash = input.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A dot counts only after the last slash: "song.s" gives "song.preview.mid", while "dir.v/song"
  // gives "dir.v/song.preview.mid".
  const size_t dot = input.find_last_of('.');
  if (dot != std::string::npos && dot > base) return input.substr(0, dot) + ".preview.mid";
  return input + ".preview.mid";
}

void check_outputs(const Request& req, const std::string& output,
                   const std::function<bool(const std::string&, const std::string&)>& same) {
  // `output` is passed on its own because the default preview name never appears in req.output.
  for (const std::string* o : {&output, &req.svg, &req.edit}) {
    if (o->empty()) continue;
    if (same(*o, req.input)) file_error(*o, "is the input file; name another output");
    if (!req.compare.empty() && same(*o, req.compare))
      file_error(*o, "is the file given to " + render_option_flag(RenderOptionId::kCompare) +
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
    // For example, a warning with more = 3 of kind "later values above 127" ends with "; later
    // values above 127: 3".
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
  // The note counts are summed in long long so that many tracks cannot overflow the total.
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
    // Resetting the result drops any MIDI or picture text made before the error, so a failed run
    // carries only its diagnostics.
    r = Result{};
    r.status = e.status;
    r.diagnostics = error_text(e);
  } catch (const std::bad_alloc&) {
    r = Result{};
    // A failed allocation has no Error record, so it gets the status of a file that could not be
    // played.
    r.status = 2;
    r.diagnostics = kOutOfMemory;
  }
  return r;
}

MemoryRender render_in_memory(int argc, char** argv, std::string_view text, const std::string_view* original) {
  return guarded<MemoryRender>([&](MemoryRender& r) {
    std::string printed;
    // After --help or --version the printed text is dropped and the run stays empty with status 0.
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
      // A null `original` is reported as a missing file.
      if (!original) cannot_read(req.compare, kTheOriginal, ENOENT);
      in_file(req.compare, [&] { read_original(*original, song.tbs, req.sustain, r.original); });
    }
    StringSink midi;
    in_file(req.input, [&] { play_song(song, PlayOptions{req.loops, true}, r.perf, &midi); });
    r.midi = std::move(midi.text);
    // The --compare notes are drawn only when that option was given.
    if (!req.svg.empty()) r.svg = piano_roll_svg(r.perf, req.compare.empty() ? nullptr : &r.original);
    r.diagnostics = warning_lines(req, r.perf);
  });
}

MemoryEdit edit_in_memory(int argc, char** argv, std::string_view text) {
  return guarded<MemoryEdit>([&](MemoryEdit& r) {
    Request req;
    std::string printed;
    if (parse_request(argc, argv, req, printed) < 0) return;
    if (req.edit.empty()) usage_error(render_option_flag(RenderOptionId::kEdit) + " is not given");
    // An empty output name is skipped, so only the edit file is checked against the input and
    // --compare.
    check_outputs(req, "", [](const std::string& a, const std::string& b) { return a == b; });
    EditExport e;
    // Errors raised by the export are reported with the song's file name.
    in_file(req.input, [&] { e = export_for_editing(text, req.input, req.edit); });
    r.output = req.edit;
    r.midi = std::move(e.midi);
    r.command = std::move(e.command);
    r.words = std::move(e.words);
    r.diagnostics = edit_warning_lines(req, e);
  });
}

}  // namespace peltrix::render
