// The library and the renderer as the page calls them: plain C functions
// over the module's memory. Each call leaves its results in fields, byte
// strings the page copies out by number before the next call; lists of
// numbers are fields of doubles, a fixed number per entry.
#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peltrix/io.h"
#include "base/json.h"
#include "base/option_table.h"
#include "core/console_run.h"
#include "core/report_text.h"
#include "driver/note_names.h"
#include "peltrix/peltrix.h"
#include "peltrix/report.h"
#include "driver/lengths.h"
#include "edit/export.h"
#include "edit/model.h"
#include "midi/conductor.h"
#include "midi/midi_writer.h"
#include "midi/smf_read.h"
#include "midi/time_map.h"
#include "render/render_run.h"

namespace {

using namespace peltrix;

// The numbers of the fields, as web/peltrix.js reads them.
enum Field {
  kOutput,       // the assembler text, or the preview MIDI file
  kOutputName,
  kConsole,
  kMessage,
  kDiagnostics,
  kSvg,
  kNotes,        // per note: kNoteFields doubles
  kChanges,      // per change: tick, second, kind, value
  kTempos,       // tick, second, beats per minute
  kBars,         // tick, second, bar number (from 1), beat in clocks
  kCalls,        // track, start, end, label (index into kCallLabels' lines)
  kCallLabels,
  kOriginal,     // track, key, velocity, start, end
  kTracks,       // number, channel, end
  kSong,         // clocks per quarter note, end in ticks, end in seconds
  kReport,       // what the conversion changed, as JSON
  kWords,        // command-line words, a NUL after each
  kChangeList,   // the report's note changes: kChangeFields doubles each
  kChangeWords,  // their words, a line each
  kReportFile,   // the report as --report=FILE writes it
  kFieldCount,
};

std::string fields[kFieldCount];
bool present[kFieldCount];

void set(Field f, std::string bytes) {
  fields[f] = std::move(bytes);
  present[f] = true;
}

void add(std::string& field, std::initializer_list<double> values) {
  for (double v : values) field.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void clear() {
  for (int i = 0; i < kFieldCount; ++i) {
    fields[i].clear();
    present[i] = false;
  }
}

// "a\0b\0" -> {"peltrix", "a", "b"}: the words as an argument vector.
struct WordArgs {
  WordArgs(const char* program, const char* words, int size) {
    copies.emplace_back(program);
    std::string_view all(words, static_cast<size_t>(size));
    while (!all.empty()) {
      const size_t end = all.find('\0');
      copies.emplace_back(all.substr(0, end));
      all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    }
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(copies.size()); }
  std::vector<std::string> copies;
  std::vector<char*> argv;
};

std::string word_field(const std::vector<std::string>& words) {
  std::string all;
  for (const std::string& w : words) all.append(w).push_back('\0');
  return all;
}

// The files a run may name besides the song, as the page hands them over:
// per file its name, a NUL, its size as four bytes (lowest first) and its
// bytes.
class NamedFiles {
 public:
  NamedFiles(const uint8_t* data, int size) : all_(reinterpret_cast<const char*>(data), data ? static_cast<size_t>(size) : 0) {}
  // The bytes of the file named `name`, or null when none is.
  std::optional<std::string_view> find(std::string_view name) const {
    std::string_view rest = all_;
    while (!rest.empty()) {
      const size_t end = rest.find('\0');
      if (end == std::string_view::npos || rest.size() - end - 1 < 4) break;
      const auto* n = reinterpret_cast<const uint8_t*>(rest.data() + end + 1);
      const size_t size = n[0] | n[1] << 8 | n[2] << 16 | static_cast<size_t>(n[3]) << 24;
      if (rest.size() - end - 5 < size) break;
      if (rest.substr(0, end) == name) return rest.substr(end + 5, size);
      rest = rest.substr(end + 5 + size);
    }
    return std::nullopt;
  }

 private:
  std::string_view all_;
};

// Ticks to seconds with the tempo changes the preview holds (120 beats per
// minute until the first), as any player of the MIDI file times them.
class Clock {
 public:
  Clock(const std::vector<peltrix::TempoChange>& tempos, int32_t tbs) : division_(24.0 * tbs) {
    int64_t at = 0;
    double sec = 0, usec = 500000;
    for (const peltrix::TempoChange& t : tempos) {
      sec += static_cast<double>(t.time - at) * usec / 1e6 / division_;
      at = t.time;
      usec = peltrix::tempo_usec(t.bpm);
      marks_.push_back(Mark{at, sec, usec});
    }
    if (marks_.empty() || marks_.front().tick > 0) marks_.insert(marks_.begin(), Mark{0, 0, 500000});
  }
  double seconds(int64_t tick) const {
    auto it = std::upper_bound(marks_.begin(), marks_.end(), tick, [](int64_t t, const Mark& m) { return t < m.tick; });
    const Mark& m = it == marks_.begin() ? marks_.front() : *(it - 1);
    return m.sec + static_cast<double>(tick - m.tick) * m.usec / 1e6 / division_;
  }

 private:
  struct Mark {
    int64_t tick;
    double sec;
    double usec;
  };
  double division_;
  std::vector<Mark> marks_;
};

constexpr size_t kMaxChangesPerNote = 512;
constexpr size_t kNoteFields = 15;

// The notes with the sound of their channel when they start and the
// changes while they sound; a synthesiser needs nothing more.
void notes_field(const render::Performance& perf, const Clock& clock) {
  std::string notes, changes;
  size_t note_count = 0;
  for (const render::PlayedTrack& t : perf.tracks) note_count += t.notes.size();
  notes.reserve(note_count * kNoteFields * sizeof(double));
  size_t change_count = 0;
  for (const render::PlayedTrack& t : perf.tracks) {
    double state[5] = {0, 100, 64, 64, 2};  // program, volume, pan, bend, bend range: as a MIDI player starts
    size_t next = 0;
    for (size_t i = 0; i < t.notes.size(); ++i) {
      const render::Note& n = t.notes[i];
      while (next < t.controls.size() && t.controls[next].before <= static_cast<int64_t>(i)) {
        state[static_cast<int>(t.controls[next].what)] = t.controls[next].value;
        ++next;
      }
      const int64_t end = n.start + n.length;
      const size_t first = change_count;
      for (size_t j = next; j < t.controls.size() && t.controls[j].time < end; ++j) {
        const render::Control& c = t.controls[j];
        if (c.what == render::Change::kProgram) continue;
        if (change_count - first == kMaxChangesPerNote) break;
        add(changes, {static_cast<double>(c.time), clock.seconds(c.time), static_cast<double>(c.what),
                      static_cast<double>(c.value)});
        ++change_count;
      }
      add(notes, {static_cast<double>(t.number), static_cast<double>(t.channel), static_cast<double>(n.key),
                  static_cast<double>(n.vel), state[0], static_cast<double>(n.start), static_cast<double>(end),
                  clock.seconds(n.start), clock.seconds(end), state[1], state[2], state[3], state[4],
                  static_cast<double>(first), static_cast<double>(change_count - first)});
    }
  }
  set(kNotes, std::move(notes));
  set(kChanges, std::move(changes));
}

// A JSON string.

const char* change_kind(ChangeKind k) {
  switch (k) {
    case ChangeKind::kShortened: return "shortened";
    case ChangeKind::kLengthened: return "lengthened";
    case ChangeKind::kVelocity: return "velocity";
    case ChangeKind::kLeftOut: return "leftOut";
    case ChangeKind::kMerged: return "merged";
    case ChangeKind::kCut: return "cut";
    case ChangeKind::kDoubled: return "doubled";
    case ChangeKind::kEndEarlier: return "endEarlier";
  }
  return "";
}

// The report's note changes, by far its largest part (a large song has a
// hundred thousand), as numbers and lines rather than JSON: per change its
// track's index in the report, kind, tick, bar, beat, key, before, after,
// clocks, count and gap (0 or 1). A kind is its number in ChangeKind, whose
// names the report's "kinds" lists in that order.
constexpr int kChangeKindCount = static_cast<int>(ChangeKind::kEndEarlier) + 1;
void change_fields(const Report& r) {
  std::string list, words;
  size_t count = 0;
  for (const TrackReport& t : r.tracks) count += t.changes.size();
  list.reserve(count * 11 * sizeof(double));
  words.reserve(count * 64);
  for (size_t i = 0; i < r.tracks.size(); ++i) {
    for (const NoteChange& c : r.tracks[i].changes) {
      add(list, {static_cast<double>(i), static_cast<double>(c.kind), static_cast<double>(c.tick), static_cast<double>(c.bar),
                 static_cast<double>(c.beat), static_cast<double>(c.key), static_cast<double>(c.before),
                 static_cast<double>(c.after), static_cast<double>(c.clocks), static_cast<double>(c.count),
                 c.gap ? 1.0 : 0.0});
      words.append(change_words(c, r)).push_back('\n');
    }
  }
  set(kChangeList, std::move(list));
  set(kChangeWords, std::move(words));
}

// The report as JSON, in the names of peltrix/report.h, but for the note
// changes (change_fields); with the kinds' names in the order they number
// them and the names of the 128 keys.
std::string report_json(const Report& r) {
  auto n = [](int64_t v) { return std::to_string(v); };
  std::string j = "{\"noteNaming\":" + json_string(kNoteNaming) + ",\"notes\":" + n(r.notes) + ",\"played\":" +
                  n(r.played) + ",\"notesWords\":" + json_string(notes_words(r)) + ",\"division\":" + n(r.division) + ",\"clocksPerQuarter\":" + n(r.clocks_per_quarter) +
                  ",\"bytes\":" + n(r.bytes) + ",\"bytesUncompressed\":" + n(r.bytes_uncompressed) + ",\"tracks\":[";
  for (size_t i = 0; i < r.tracks.size(); ++i) {
    const TrackReport& t = r.tracks[i];
    if (i) j += ',';
    j += "{\"track\":" + n(t.track) + ",\"chunk\":" + n(t.chunk) + ",\"channel\":" + n(t.channel) +
         ",\"name\":" + json_string(t.name) +
         ",\"bytes\":" + n(t.bytes) + ",\"bytesUncompressed\":" + n(t.bytes_uncompressed) +
         ",\"notes\":" + n(t.notes) + ",\"played\":" + n(t.played) +
         ",\"startsMoved\":" + n(t.starts_moved) + ",\"mostMoved\":" + n(t.most_moved) +
         ",\"heldToPedal\":" + (t.held_to_pedal > 0 ? json_string(held_to_pedal_words(t)) : std::string("null")) +
         ",\"controllers\":[";
    for (size_t k = 0; k < t.controllers.size(); ++k) {
      const ControllerLeftOut& c = t.controllers[k];
      if (k) j += ',';
      j += "{\"number\":" + n(c.number) + ",\"count\":" + n(c.count) + ",\"tick\":" + n(c.first_tick) +
           ",\"bar\":" + n(c.bar) + ",\"beat\":" + n(c.beat) +
           ",\"words\":" + json_string(controller_left_out_words(c)) + "}";
    }
    j += "]}";
  }
  // The report's sections, as --report writes them: headings and lines.
  j += "],\"sections\":[";
  const std::vector<ReportSection> sections = report_sections(r);
  for (size_t k = 0; k < sections.size(); ++k) {
    if (k) j += ',';
    j += "{\"title\":" + json_string(sections[k].title) + ",\"lines\":[";
    for (size_t i = 0; i < sections[k].lines.size(); ++i) {
      const ReportLine& l = sections[k].lines[i];
      if (i) j += ',';
      j += "{\"words\":" + json_string(l.words) + ",\"tick\":" + n(l.tick) + ",\"track\":" + n(l.track) +
           ",\"heading\":" + (l.heading ? "true" : "false") + ",\"kind\":" +
           (l.kind ? json_string(change_kind(*l.kind)) : std::string("null")) + "}";
    }
    j += "]}";
  }
  j += "],\"song\":[";
  for (size_t k = 0; k < r.song.size(); ++k) {
    const SongChange& c = r.song[k];
    if (k) j += ',';
    j += "{\"chunk\":" + n(c.chunk) + ",\"channel\":" + n(c.channel) + ",\"count\":" + n(c.count) +
         ",\"tick\":" + n(c.tick) + ",\"bar\":" + n(c.bar) + ",\"beat\":" + n(c.beat) +
         ",\"words\":" + json_string(song_change_words(c)) + "}";
  }
  j += "],\"kinds\":[";
  for (int k = 0; k < kChangeKindCount; ++k) j += (k ? ",\"" : "\"") + std::string(change_kind(static_cast<ChangeKind>(k))) + "\"";
  return j + "]}";
}

}  // namespace

extern "C" {

// The option table as JSON in the output field.
int pt_options() {
  clear();
  set(kOutput, options_json(converter_table(), converter_rules()));
  return 0;
}

// The names of the 128 keys as the driver names them, as a JSON list in the
// output field.
int pt_key_names() {
  clear();
  std::string j = "[";
  for (int key = 0; key < 128; ++key) j += (key ? "," : "") + json_string(pitch_name(key));
  set(kOutput, j + "]");
  return 0;
}

// The renderer's option table as JSON in the output field.
int pt_render_options() {
  clear();
  set(kOutput, options_json(render::render_table(), render::render_rules()));
  return 0;
}

const char* pt_field(int f) { return f >= 0 && f < kFieldCount ? fields[f].data() : nullptr; }
int pt_field_size(int f) { return f >= 0 && f < kFieldCount && present[f] ? static_cast<int>(fields[f].size()) : -1; }

// Converts `size` bytes of MIDI with the command's words (NUL after each);
// `files` holds the other files the words may name (NamedFiles): the song
// text --edited names. Returns the status; fields: output (absent unless
// converted), output name, console, message, diagnostics.
int pt_convert(const uint8_t* midi, int size, const char* words, int words_size, const uint8_t* files,
               int files_size) {
  clear();
  WordArgs args("peltrix", words, words_size);
  const NamedFiles named(files, files_size);
  Settings settings;
  Converter converter;
  std::string console, text;
  Report report;
  auto convert = [&](Converter& c, const Settings& given) {
    Settings s = given;
    if (!s.extensions.edited.empty()) {
      const std::optional<std::string_view> old = named.find(s.extensions.edited);
      if (!old) cannot_read_edited(s.extensions.edited, ENOENT);
      s.extensions.edited_text.emplace(*old);
    }
    StringSink sink;
    MemorySource source(midi, static_cast<size_t>(size));
    Outcome o = c.convert(source, s, sink, report);
    if (o.status == 0) text = std::move(sink.text);
    return o;
  };
  const Outcome o = run_console(args.argc(), args.argv.data(), Charset::kUtf8, converter, settings, convert,
                                [&](std::string_view piece) { console.append(piece); });
  std::string diagnostics = o.diagnostics;
  if (o.status == 0 && !o.help && !o.version) {
    set(kOutput, std::move(text));
    set(kReport, report_json(report));
    change_fields(report);
    // --report as the command writes it: after the run's warnings on
    // standard error, or as the file it names.
    const std::string& to = settings.extensions.report;
    if (to == "-") diagnostics += report_text(report, settings);
    else if (!to.empty()) set(kReportFile, report_text(report, settings));
  }
  if (!settings.names.fn2.empty()) set(kOutputName, settings.names.fn2);
  set(kConsole, std::move(console));
  set(kMessage, o.message);
  set(kDiagnostics, std::move(diagnostics));
  return o.status;
}

// Plays `size` bytes of assembler text with the renderer's words (NUL after
// each); `original` (null when absent) is the file --compare names. Returns
// the status; fields: the MIDI file, the picture when asked for, the
// diagnostics and what was played.
int pt_render(const char* text, int size, const char* words, int words_size, const char* original, int original_size) {
  clear();
  WordArgs args("peltrix-render", words, words_size);
  const std::string_view orig(original, original ? static_cast<size_t>(original_size) : 0);
  render::MemoryRender r = render::render_in_memory(args.argc(), args.argv.data(),
                                                    std::string_view(text, static_cast<size_t>(size)),
                                                    original ? &orig : nullptr);
  set(kDiagnostics, std::move(r.diagnostics));
  if (r.status != 0 || r.request.input.empty()) return r.status;
  set(kOutput, std::move(r.midi));
  set(kOutputName, r.output);
  if (!r.request.svg.empty()) set(kSvg, std::move(r.svg));
  const render::Performance& perf = r.perf;
  const Clock clock(perf.tempos, perf.tbs);
  notes_field(perf, clock);
  std::string tempos, bars, calls, labels, tracks, orig_notes, song;
  for (const peltrix::TempoChange& t : perf.tempos)
    add(tempos, {static_cast<double>(t.time), clock.seconds(t.time), static_cast<double>(t.bpm)});
  // Each bar as a sequencer counts it, from 1, with its beat (clocks) as
  // its length gives it in a time signature (a quarter note when none does).
  const std::vector<render::Marker> shown = render::shown_bars(perf);
  for (size_t i = 0; i < shown.size(); ++i) {
    const render::Marker& b = shown[i];
    const int64_t length = i + 1 < shown.size() ? shown[i + 1].time - b.time
                           : i > 0              ? b.time - shown[i - 1].time
                                                : 0;
    const int64_t beat = beat_of_bar(length, perf.tbs);
    add(bars, {static_cast<double>(b.time), clock.seconds(b.time), static_cast<double>(b.value),
               static_cast<double>(beat)});
  }
  double label_count = 0;
  for (const render::PlayedTrack& t : perf.tracks) {
    add(tracks, {static_cast<double>(t.number), static_cast<double>(t.channel), static_cast<double>(t.end)});
    for (const render::PatternCall& c : t.calls) {
      add(calls, {static_cast<double>(t.number), static_cast<double>(c.start), static_cast<double>(c.end), label_count++});
      labels.append(c.label).push_back('\n');
    }
  }
  for (size_t i = 0; i < r.original.size(); ++i) {
    for (const render::Note& n : r.original[i])
      add(orig_notes, {static_cast<double>(i + 1), static_cast<double>(n.key), static_cast<double>(n.vel),
                       static_cast<double>(n.start), static_cast<double>(n.start + n.length)});
  }
  add(song, {24.0 * perf.tbs, static_cast<double>(perf.end), clock.seconds(perf.end)});
  set(kTempos, std::move(tempos));
  set(kBars, std::move(bars));
  set(kCalls, std::move(calls));
  set(kCallLabels, std::move(labels));
  set(kTracks, std::move(tracks));
  set(kOriginal, std::move(orig_notes));
  set(kSong, std::move(song));
  return 0;
}

// The song as a MIDI file to edit: `words` as the renderer takes them, with
// --edit. Fields: the MIDI file and its name, the command that converts it
// back (kMessage) and the diagnostics.
int pt_edit(const char* text, int size, const char* words, int words_size) {
  clear();
  WordArgs args("peltrix-render", words, words_size);
  render::MemoryEdit r = render::edit_in_memory(args.argc(), args.argv.data(),
                                                std::string_view(text, static_cast<size_t>(size)));
  set(kDiagnostics, std::move(r.diagnostics));
  if (r.status != 0) return r.status;
  set(kOutput, std::move(r.midi));
  set(kOutputName, r.output);
  set(kMessage, std::move(r.command));
  set(kWords, word_field(r.words));
  return 0;
}

// The settings a song text records, as the words of the command that gives
// them (after the file names): status 0 with kWords, 2 when its symbol
// block cannot be read.
int pt_text_words(const char* text, int size) {
  clear();
  try {
    render::Song song;
    render::read_song_as_written(std::string_view(text, static_cast<size_t>(size)), song);
    set(kWords, word_field(render::edit::read_settings(song).words));
    return 0;
  } catch (...) {
    return 2;
  }
}

// The words (NUL after each) as one command line in the output field,
// quoted for the Windows prompt when `windows` is 1, for sh otherwise.
int pt_command_line(const char* words, int words_size, int windows) {
  clear();
  WordArgs args("", words, words_size);
  const std::vector<std::string> line(args.copies.begin() + 1, args.copies.end());
  set(kOutput, render::command_line(line, windows ? render::Shell::kWindowsPrompt : render::Shell::kSh));
  return 0;
}

// A MIDI file's own time, as the page plays it with a sound font: the
// output field holds {"division":…,"tempos":[[tick,microseconds],…]}; the
// status is 1 when the bytes hold no header with ticks per quarter note.
int pt_tempo_map(const uint8_t* midi, int size) {
  clear();
  TempoMap map;
  if (!read_tempo_map(std::string_view(reinterpret_cast<const char*>(midi), static_cast<size_t>(size)), map)) return 1;
  std::string json = "{\"division\":" + std::to_string(map.division) + ",\"tempos\":[";
  for (size_t i = 0; i < map.tempos.size(); ++i) {
    if (i) json += ',';
    json += "[" + std::to_string(map.tempos[i].first) + "," + std::to_string(map.tempos[i].second) + "]";
  }
  set(kOutput, json + "]}");
  return 0;
}

}  // extern "C"
