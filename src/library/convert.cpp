// The conversion as a library call: settings from words or a record, a MIDI
// source in, assembler text out, the outcome and the console lines back.
// Every failure inside arrives as an Error and leaves as an Outcome.
#include <cstring>
#include <new>
#include <string_view>

#include "asm/song_writer.h"
#include "base/checked_text.h"
#include "base/text_out.h"
#include "base/messages.h"
#include "base/option_table.h"
#include "base/options.h"
#include "core/diagnostics.h"
#include "core/pipeline.h"
#include "core/report_data.h"
#include "driver/lengths.h"
#include "edit/edited.h"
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

// A source lent to a conversion that must not end it: closing it does
// nothing, so that its owner can read it again.
class Lent final : public ByteSource {
 public:
  explicit Lent(ByteSource& source) : source_(source) {}
  int64_t size() override { return source_.size(); }
  size_t read_at(int64_t pos, uint8_t* buf, size_t n) override { return source_.read_at(pos, buf, n); }
  const uint8_t* bytes() override { return source_.bytes(); }
  bool failed() const override { return source_.failed(); }
  int error_number() const override { return source_.error_number(); }

 private:
  ByteSource& source_;
};

// Whether the conversion is a re-saved export's, with the text it was
// exported from.
bool edited(const Settings& s) { return !s.extensions.edited.empty() && s.extensions.edited_text.has_value(); }

// Hands a text complete in memory to `out` and closes it, failing as
// writing it while converting would.
void hand_over(std::string_view text, TextSink& out, const char* fn2) {
  if (!out.write(text.data(), text.size()))
    fatal(Msg::kWrite, fn2, system_reason("cannot write the output", out.error_number()));
  if (!out.close()) fatal(Msg::kClose, fn2, system_reason("cannot close the output", out.error_number()));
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
  if (edited(settings)) return convert_edited(midi, settings, out, nullptr);
  return convert(midi, settings, out, nullptr);
}

Outcome Converter::convert(ByteSource& midi, const Settings& settings, TextSink& out, Report& report) {
  if (edited(settings)) return convert_edited(midi, settings, out, &report);
  return convert_counted(midi, settings, out, report);
}

Outcome Converter::convert_counted(ByteSource& midi, const Settings& settings, TextSink& out, Report& report) {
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

// With --edited: a file that converts to the old text as it stands, with
// nothing to warn of, gives the old text and needs no matching (the
// untouched export, and most saves of it). Any other is matched with the
// text's export first (edit/edited.h) and converted as matched, and what in
// it makes the text differ is told after the conversion's own warnings. The
// report's figures are always those of the file as matched.
Outcome Converter::convert_edited(ByteSource& midi, const Settings& settings, TextSink& out, Report* report) {
  const Names& names = settings.names;
  const std::string& old_text = *settings.extensions.edited_text;
  const auto failed = [&](const Error& e, const std::string& before) {
    Outcome f = failure_outcome(e, settings.charset, &names);
    f.diagnostics = before + f.diagnostics;
    return f;
  };
  render::EditedMatch match;
  try {
    const int64_t size = midi.size();
    if (size < 0) fatal(Msg::kSeek, names.fn1.c_str(), "the input cannot be positioned (is it a pipe?)");
    if (!report) {
      CheckedText same(old_text);
      Lent as_is(midi);
      Outcome o = convert(as_is, settings, same, nullptr);
      if (o.status == 0 && same.same() && o.diagnostics == label_warning(names)) {
        try {
          if (!midi.close()) fatal(Msg::kRead, names.fn1.c_str(), "the input cannot be read whole");
          hand_over(old_text, out, names.fn2.c_str());
        } catch (const Error& e) {
          return failed(e, o.diagnostics);
        }
        return o;
      }
    }
    // The file whole, to be matched.
    std::string held;
    std::string_view bytes;
    if (const uint8_t* b = midi.bytes()) {
      bytes = std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(size));
    } else {
      held.resize(static_cast<size_t>(size));
      if (midi.read_at(0, reinterpret_cast<uint8_t*>(held.data()), held.size()) != held.size())
        fatal(Msg::kRead, names.fn1.c_str(), "the input cannot be read whole");
      bytes = held;
    }
    if (!midi.close()) fatal(Msg::kRead, names.fn1.c_str(), "the input cannot be read whole");
    try {
      match = render::match_edited(bytes, old_text, settings.extensions.edited);
    } catch (Error& e) {
      if (e.arg.empty()) e.arg = names.fn1;  // a file that cannot be matched is the input
      throw;
    }
  } catch (const Error& e) {
    return failed(e, "");
  } catch (const std::bad_alloc&) {
    return failed(out_of_memory(), "");
  }
  MemorySource matched(match.midi.data(), match.midi.size());
  StringSink text;
  Outcome o = report ? convert_counted(matched, settings, text, *report) : convert(matched, settings, text, nullptr);
  if (o.status != 0) return o;
  try {
    for (const std::string& note : render::edited_notes(match, old_text, text.text))
      o.diagnostics += warning_line(names.fn1, note);
    hand_over(text.text, out, names.fn2.c_str());
  } catch (const Error& e) {
    return failed(e, o.diagnostics);
  } catch (const std::bad_alloc&) {
    return failed(out_of_memory(), o.diagnostics);
  }
  return o;
}

Outcome Converter::convert(const void* midi, size_t size, const Settings& settings, TextSink& out) {
  MemorySource source(midi, size);
  return convert(source, settings, out);
}

}  // namespace peltrix
