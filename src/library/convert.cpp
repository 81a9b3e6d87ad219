// The conversion as a library call: settings from words or a record, a MIDI
// source in, assembler text out, the outcome and the console lines back.
// Every failure inside arrives as an Error and leaves as an Outcome.
#include <cstring>
#include <new>

#include "asm/song_writer.h"
#include "base/text_out.h"
#include "base/messages.h"
#include "base/option_table.h"
#include "base/options.h"
#include "core/diagnostics.h"
#include "core/pipeline.h"
#include "core/report_data.h"
#include "driver/lengths.h"
#include "midi/midi_input.h"
#include "peltrix/peltrix.h"

namespace peltrix {

namespace {

// "cannot write the output: No space left on device", as far as the system said why.
std::string system_reason(const char* what, int error_number) {
  return error_number != 0 ? std::string(what) + ": " + std::strerror(error_number) : std::string(what);
}

// Memory that could not be had outside the run's buffers, which name
// themselves: the records, texts and tables the conversion builds as it goes.
// Ends as the same out-of-memory message, naming the converter's workspace.
Error out_of_memory() {
  Error e;
  e.msg = Msg::kAlloc;
  e.arg = "work";
  e.what = "no memory left for the conversion's own records";
  return e;
}

}  // namespace

struct Converter::Workspace {
  Buffers buf;
  MidiInput in;
  TextOut text;
};

Outcome settings_from_args(int argc, char** argv, Settings& settings) {
  Args args;
  auto warned = [&args](Outcome o) {
    o.diagnostics = args.warnings + o.diagnostics;
    return o;
  };
  try {
    parse_args(argc, argv, settings.options, args, &settings.extensions);
    if (args.help || args.version) {
      Outcome o;
      o.help = args.help;
      o.version = args.version;
      if (args.help) {
        o.text = "\n";
        o.text += usage_text();
        o.text += option_help();
      } else {
        o.text = kVersion;
      }
      return o;
    }
    derive_names(args, settings.names);
  } catch (const Error& e) {
    return warned(failure_outcome(e, settings.charset, &settings.names));
  } catch (const std::bad_alloc&) {
    return warned(failure_outcome(out_of_memory(), settings.charset, &settings.names));
  }
  return warned({});
}

const char* version() { return PELTRIX_VERSION; }

Outcome settings_from_words(const std::vector<std::string>& words, Settings& settings) {
  std::vector<std::string> copies;
  std::vector<char*> argv;
  try {
    copies.reserve(words.size() + 1);
    copies.emplace_back("peltrix");
    copies.insert(copies.end(), words.begin(), words.end());
    argv.reserve(copies.size() + 1);
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return failure_outcome(out_of_memory(), settings.charset, &settings.names);
  }
  return settings_from_args(static_cast<int>(copies.size()), argv.data(), settings);
}

Converter::Converter() = default;
Converter::~Converter() = default;

Outcome Converter::reserve(Charset cs) {
  if (ws_) return {};
  try {
    auto ws = std::make_unique<Workspace>();
    reserve_buffers(ws->buf);
    ws_ = std::move(ws);
  } catch (const Error& e) {
    const Names none;  // the diagnostic names the buffer
    return failure_outcome(e, cs, &none);
  } catch (const std::bad_alloc&) {
    const Names none;
    return failure_outcome(out_of_memory(), cs, &none);
  }
  return {};
}

Outcome Converter::convert(ByteSource& midi, const Settings& settings, TextSink& out) {
  return convert(midi, settings, out, nullptr);
}

Outcome Converter::convert(ByteSource& midi, const Settings& settings, TextSink& out, Report& report) {
  report = Report{};
  Outcome o = reserve(settings.charset);
  if (o.status != 0) return o;
  // First the same song without compression, counted only: a failure there
  // is the conversion's own, which the conversion itself then tells.
  std::vector<int64_t> uncompressed;
  int64_t song_uncompressed = 0;
  try {
    Settings plain = settings;
    plain.options.cmp = 0;
    AssembledBytes counted(nullptr, settings.names.lbl);
    ws_->text.attach(&counted);
    PipelineRun run;
    run.text = &ws_->text;
    run_pipeline(ws_->in, midi, ws_->buf, plain, run);
    ws_->text.flush();
    for (int t = 1; t < run.conv.track_no; ++t) uncompressed.push_back(counted.track(t));
    song_uncompressed = counted.song();
  } catch (const Error&) {
  } catch (const std::bad_alloc&) {
  }
  AssembledBytes counted(&out, settings.names.lbl);
  o = convert(midi, settings, counted, &report);
  if (o.status != 0) return o;
  report.bytes = counted.song();
  report.bytes_uncompressed = song_uncompressed;
  total_notes(report);
  for (TrackReport& t : report.tracks) {
    t.bytes = counted.track(t.track);
    if (t.track >= 1 && t.track <= static_cast<int>(uncompressed.size()))
      t.bytes_uncompressed = uncompressed[static_cast<size_t>(t.track - 1)];
  }
  return o;
}

Outcome Converter::convert(ByteSource& midi, const Settings& settings, TextSink& out, Report* report) {
  Outcome o = reserve(settings.charset);
  if (o.status != 0) return o;
  Workspace& ws = *ws_;
  const char* fn1 = settings.names.fn1.c_str();
  const char* fn2 = settings.names.fn2.c_str();
  PipelineRun run;
  auto failed = [&](const Error& e) {
    Outcome f = failure_outcome(e, settings.charset, &settings.names);
    f.diagnostics = o.diagnostics + run.diagnostics + f.diagnostics;
    f.console = std::move(run.console);
    return f;
  };
  try {
    o.diagnostics = label_warning(settings.names);
    ws.text.attach(&out);
    run.text = &ws.text;
    run.report = report;
    if (report) {
      report->ends_kept = settings.extensions.keep_ends;
      report->division = 0;
      report->clocks_per_quarter = kClocksPerQuarter * settings.options.tbs;
    }
    run_pipeline(ws.in, midi, ws.buf, settings, run);
    if (report) report->division = ws.in.division;

    if (!ws.text.flush()) fatal(Msg::kWrite, fn2, system_reason("cannot write the output", out.error_number()));
    // From here on the output counts as closed, whether or not closing worked.
    if (!out.close()) fatal(Msg::kClose, fn2, system_reason("cannot close the output", out.error_number()));
    if (midi.failed()) fatal(Msg::kRead, fn1, system_reason("cannot read the input", midi.error_number()));
    // Every read that decides the outcome is done: the rest of the file is
    // looked at for the warnings only.
    warn_left_out(ws.in, ws.buf, run.conv, run.diagnostics, report);
    if (!midi.close()) fatal(Msg::kClose, fn1, system_reason("cannot close the input", midi.error_number()));
  } catch (const Error& e) {
    return failed(e);
  } catch (const std::bad_alloc&) {
    return failed(out_of_memory());
  }
  o.diagnostics += run.diagnostics;
  o.console = std::move(run.console);
  return o;
}

Outcome Converter::convert(const void* midi, size_t size, const Settings& settings, TextSink& out) {
  MemorySource source(midi, size);
  return convert(source, settings, out);
}

}  // namespace peltrix
