// PELTRIX as a library: converts a Standard MIDI File, held in memory or read
// from any seekable byte source, into the assembler source of one song,
// written to any text sink. Nothing here opens, creates or removes a file;
// the front end that owns the files does that.
//
//   peltrix::Settings settings;
//   peltrix::Outcome outcome = peltrix::settings_from_words({"song.mid", "-X"}, settings);
//   peltrix::Converter converter;        // keeps its buffers for the next song
//   peltrix::StringSink text;
//   if (outcome.status == 0) outcome = converter.convert(bytes.data(), bytes.size(), settings, text);
//   // outcome.status: 0 converted, 1 words not understood, 2 failed (outcome.message says why);
//   // outcome.console: the progress lines; text.text: the source, every line ending in CR LF;
//   // outcome.diagnostics: "peltrix: ..." lines in English, the warnings and what failed.
//
// The settings can be filled as a record instead: `options` holds the
// switches and numbers of the command line, `names.lbl` the label, and
// `names.fn1` and `names.fn2` the input and output names the messages use;
// `extensions` what the long options set (--max-events, --close-notes,
// --sustain, --expression, --bend-range; a `max_events` outside 10,000 to
// 1,000,000 is taken as the nearer end). With --edited, `edited_text` holds
// the bytes of the song text it names, which the caller reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "peltrix/io.h"
#include "peltrix/report.h"
#include "peltrix/settings.h"
#include "peltrix/version.h"

namespace peltrix {

struct Settings {
  Options options;
  Names names;
  Charset charset = Charset::kShiftJis;  // of the error messages in `Outcome`
  Extensions extensions;
};

struct Outcome {
  int status = 0;        // 0 done, 1 the words were not understood, 2 the conversion failed
  std::string message;   // the error message alone, without the console's frame; empty otherwise
  std::string text;      // what the console shows for the failure, byte for byte (or --help, --version)
  std::string console;   // the progress lines the conversion printed, one per output track
  std::string diagnostics;  // "peltrix: ..." lines for standard error: warnings, and what failed
  bool help = false;     // the words asked for --help: `text` holds it, nothing more to do
  bool version = false;  // the words asked for --version: `text` holds it, nothing more to do
};

// The words of a command line after the program name, taken exactly as the
// `peltrix` command takes them: options, the input name (".MID" is added when
// it has no extension), the output name (by default the input's with ".s")
// and the label (by default the output's base name).
Outcome settings_from_words(const std::vector<std::string>& words, Settings& settings);
// The same from an argument vector whose first entry is the program name.
Outcome settings_from_args(int argc, char** argv, Settings& settings);

// The version of this library, "1.0.0" (PELTRIX_VERSION); the programs'
// --version print the same.
const char* version();

class Converter {
 public:
  Converter();
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Allocates the buffers the conversion needs, once; later conversions reuse them.
  Outcome reserve(Charset cs = Charset::kShiftJis);
  // Converts the MIDI bytes of `midi` into `out`. Once the text is complete,
  // `out` and then `midi` are closed; a failure before that leaves both open.
  // With --edited and its text (`extensions.edited`, `edited_text`), `midi`
  // is read whole and closed first, and `out` gets the text only once it is
  // complete.
  Outcome convert(ByteSource& midi, const Settings& settings, TextSink& out);
  Outcome convert(const void* midi, size_t size, const Settings& settings, TextSink& out);
  // The same, and what the conversion changed in `report` (peltrix/report.h):
  // the song is also converted with -N, its text only counted, for the bytes
  // compression saves. The text written is the same as without it.
  Outcome convert(ByteSource& midi, const Settings& settings, TextSink& out, Report& report);

 private:
  Outcome convert(ByteSource& midi, const Settings& settings, TextSink& out, Report* report);
  Outcome convert_counted(ByteSource& midi, const Settings& settings, TextSink& out, Report& report);
  Outcome convert_edited(ByteSource& midi, const Settings& settings, TextSink& out, Report* report);
  struct Workspace;
  std::unique_ptr<Workspace> ws_;
};

}  // namespace peltrix
