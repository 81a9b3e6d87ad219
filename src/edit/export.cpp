#include "edit/export.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/checked_text.h"
#include "base/option_table.h"
#include "driver/commands.h"
#include "driver/controllers.h"
#include "driver/lengths.h"
#include "driver/note_names.h"
#include "midi/conductor.h"
#include "midi/midi_writer.h"
#include "midi/time_map.h"
#include "peltrix/peltrix.h"
#include "text/lexing.h"

namespace peltrix::render {
namespace {

using edit::Extras;
using edit::Model;
using edit::SongSettings;

// A bar gets at most this many added controllers: two already make any bar
// worth a pattern call, more are for bars that keep meeting their like.
constexpr int32_t kMostExtras = 6;
constexpr int kMostRounds = 200;

// A line that is a bar comment alone, as the model counts bars.
bool is_bar_comment(std::string_view line) {
  std::string_view code, comment;
  split_comment(line, code, comment);
  return trim(code).empty() && !bar_comment_digits(comment).empty();
}

// A line that is the command `c` written plainly: "\t.byte\tFINE".
bool is_plain(std::string_view line, DriverCmd c) {
  const std::string_view t = trim(line);
  return starts_with(t, ".byte\t") && t.substr(6) == mnemonic(driver_command(c));
}

// A text cut where its tracks begin and end: the part before the first
// track, each track from its label to its FINE, and the rest. Sections are
// compared one by one, so a difference in one track does not hide the rest.
struct Section {
  int32_t track = 0;  // 0: no track
  size_t from = 0, to = 0;  // line indices
};

std::vector<Section> sections(const std::vector<std::string_view>& lines, const std::string& lbl) {
  std::vector<Section> s;
  Section cur;
  const std::string prefix = lbl + "_";
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    if (cur.track == 0 && l.size() > prefix.size() + 1 && l.back() == ':' && starts_with(l, prefix)) {
      int t = 0;
      if (small_number(l.substr(prefix.size(), l.size() - prefix.size() - 1), 2, t)) {
        cur.to = i;
        s.push_back(cur);
        cur = Section{t, i, i};
      }
    } else if (cur.track != 0 && is_plain(l, DriverCmd::kFine)) {
      cur.to = i + 1;
      s.push_back(cur);
      cur = Section{0, i + 1, i + 1};
    }
  }
  cur.to = lines.size();
  s.push_back(cur);
  return s;
}

struct Difference {
  int32_t track;
  size_t line;          // index into the original's lines
  std::string back;     // what comes back there; empty when nothing does
  bool missing;         // nothing comes back there
  bool after = false;   // the line is the section's last, and more comes back after it
  int32_t bar = -1;     // the bar of the track it falls in
  bool call = false;    // that bar is a pattern call in the original
};

std::vector<Difference> differences(std::string_view original, std::string_view back, const std::string& lbl) {
  const std::vector<std::string_view> a = lines_of(original), b = lines_of(back);
  const std::vector<Section> sa = sections(a, lbl), sb = sections(b, lbl);
  std::vector<Difference> d;
  for (size_t k = 0; k < sa.size(); ++k) {
    const Section& x = sa[k];
    const Section* y = k < sb.size() ? &sb[k] : nullptr;
    if (y && y->track != x.track) y = nullptr;
    size_t i = 0;
    const size_t na = x.to - x.from, nb = y ? y->to - y->from : 0;
    while (i < na && i < nb && a[x.from + i] == b[y->from + i]) ++i;
    if (i == na && i == nb) continue;
    Difference diff{x.track, i < na ? x.from + i : x.to - 1, "", false};
    if (i < nb) diff.back = std::string(b[y->from + i]);
    diff.missing = i >= nb;
    diff.after = i >= na;
    for (size_t j = x.from; j <= diff.line && j < x.to; ++j) {
      if (!is_bar_comment(a[j])) continue;
      ++diff.bar;
      diff.call = j + 1 < x.to && is_plain(a[j + 1], DriverCmd::kPatt);
    }
    d.push_back(diff);
  }
  return d;
}

// What the library made of the export: its status, whether its text is
// the song's, the text where it is not, and its message.
struct ConvertedBack {
  int status = 0;
  bool same = false;
  std::string text;
  std::string message;
};

ConvertedBack convert_back(const std::string& midi, const std::vector<std::string>& words, std::string_view song) {
  Settings settings;
  Outcome o = settings_from_words(words, settings);
  if (o.status != 0) return {o.status, false, "", o.message.empty() ? o.text : o.message};
  settings.charset = Charset::kUtf8;
  Converter converter;
  CheckedText out(song);
  o = converter.convert(midi.data(), midi.size(), settings, out);
  return {o.status, out.same(), out.same() ? "" : out.text(), o.message};
}

}  // namespace

std::string event_words(std::string_view bytes) {
  const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0; };
  const int status = byte(0) & 0xF0;
  switch (status) {
    case kNoteOn:
      return "note " + pitch_name(byte(1)) + " (velocity " + std::to_string(byte(2)) + ")";
    case kNoteOff:
      return "the end of note " + pitch_name(byte(1));
    case kControl:
      return "controller " + std::to_string(byte(1)) + " at " + std::to_string(byte(2));
    case kProgram:
      return "program " + std::to_string(byte(1));
    case kPitchBend:
      return "a bend of " + std::to_string(byte(2));
    default:
      return "an event";
  }
}

std::string place_words(const std::vector<int64_t>& bars, int64_t clock, int32_t tbs) {
  // Each bar's beat as the export's time signature for it has it.
  const auto beat_of = [tbs](int64_t length) { return static_cast<double>(beat_of_bar(length, tbs)); };
  const Place at = TimeMap::from_bar_lines(bars, kClocksPerQuarter * tbs, beat_of).place(static_cast<double>(clock));
  std::string w = "bar " + std::to_string(at.bar) + " beat " + std::to_string(at.beat);
  if (at.into > 0) w += " (clock " + std::to_string(static_cast<int64_t>(at.into)) + " of the beat)";
  return w;
}

namespace {

// The events a track plays, with the controllers the export adds only to
// wait left aside: they are how the export writes the text, not what it plays.
std::vector<const edit::EditEvent*> played_events(const edit::EditTrack& t) {
  std::vector<const edit::EditEvent*> played;
  for (const edit::EditEvent& e : t.events) {
    const bool spare = e.size == 3 && (static_cast<uint8_t>(e.data[0]) & 0xF0) == kControl &&
                       std::find(std::begin(kSpareControllers), std::end(kSpareControllers),
                                 static_cast<uint8_t>(e.data[1])) != std::end(kSpareControllers);
    if (!spare) played.push_back(&e);
  }
  std::stable_sort(played.begin(), played.end(), [](const edit::EditEvent* a, const edit::EditEvent* b) {
    return std::make_tuple(a->tick, a->rank, a->bytes()) < std::make_tuple(b->tick, b->rank, b->bytes());
  });
  return played;
}

// What made a track come back otherwise: the first event the text plays
// that the text converted back plays otherwise, or does not play; empty
// when both play the same and only their writing differs.
std::string cause_in_track(const Model& song, const Model& back, int32_t number) {
  const auto find = [number](const Model& m) -> const edit::EditTrack* {
    for (const edit::EditTrack& t : m.tracks)
      if (t.number == number) return &t;
    return nullptr;
  };
  const edit::EditTrack* a = find(song);
  const edit::EditTrack* b = find(back);
  if (!a) return "";
  if (!b) return "track " + std::to_string(number) + " does not come back at all";
  // The clock of the first difference and the words for it.
  int64_t at = INT64_MAX;
  std::string what;
  const std::vector<const edit::EditEvent*> x = played_events(*a), y = played_events(*b);
  size_t i = 0;
  while (i < x.size() && i < y.size() && x[i]->tick == y[i]->tick && x[i]->bytes() == y[i]->bytes()) ++i;
  if (i < x.size() || i < y.size()) {
    const edit::EditEvent* ours = i < x.size() ? x[i] : nullptr;
    const edit::EditEvent* theirs = i < y.size() ? y[i] : nullptr;
    const edit::EditEvent* first = !theirs || (ours && ours->tick <= theirs->tick) ? ours : theirs;
    at = first->tick / edit::kTicksPerClock;
    if (ours && theirs && ours->tick == theirs->tick)
      what = "the song plays " + event_words(ours->bytes()) + " and the export converted back plays " + event_words(theirs->bytes());
    else if (first == ours)
      what = "the song plays " + event_words(ours->bytes()) + ", which the export converted back does not play there";
    else
      what = "the export converted back plays " + event_words(theirs->bytes()) + ", which the song does not play there";
  }
  // The tempos are the first track's.
  if (number == (song.tracks.empty() ? 0 : song.tracks.front().number)) {
    size_t k = 0;
    while (k < song.tempos.size() && k < back.tempos.size() && song.tempos[k].clock == back.tempos[k].clock &&
           song.tempos[k].bpm == back.tempos[k].bpm)
      ++k;
    if (k < song.tempos.size() || k < back.tempos.size()) {
      const edit::TempoMark* ours = k < song.tempos.size() ? &song.tempos[k] : nullptr;
      const edit::TempoMark* theirs = k < back.tempos.size() ? &back.tempos[k] : nullptr;
      const int64_t when = std::min(ours ? ours->clock : INT64_MAX, theirs ? theirs->clock : INT64_MAX);
      if (when < at) {
        at = when;
        if (ours && ours->clock == when)
          what = "the song plays TEMPO " + std::to_string(ours->bpm) + (theirs && theirs->clock == when
                     ? " and the export converted back plays TEMPO " + std::to_string(theirs->bpm)
                     : ", which the export converted back does not play there");
        else
          what = "the export converted back plays TEMPO " + std::to_string(theirs->bpm) +
                 ", which the song does not play there";
      }
    }
  }
  if (what.empty()) return "";
  return "at " + place_words(a->bars, at, song.tbs) + " of track " + std::to_string(number) + ", " + what;
}

std::string max_events_word(int32_t n) { return option_flag(OptionId::kMaxEvents) + "=" + std::to_string(n); }

}  // namespace

bool quote_word(const std::string& word, std::string& quoted) {
  auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '.' || c == '/' ||
           c == ':' || c == '+' || c == ',' || c == '=' || c == '-';
  };
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) {
    quoted = word;
    return true;
  }
  // Within double quotes both shells take every character as it stands but
  // these: sh expands $ and ` and takes \ before them, the prompt expands %.
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '$' || c == '`' || c == '%' || c == '!') return false;
    if (c == '\\' && (i + 1 == word.size() || word[i + 1] == '\\')) return false;
  }
  quoted = "\"" + word + "\"";
  return true;
}

std::string quote_for(const std::string& word, Shell shell) {
  std::string q;
  if (quote_word(word, q)) return q;
  if (shell == Shell::kSh) {
    q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  // A program on Windows splits its command line as its C library does:
  // backslashes count only before a quote, which they must then escape.
  q = "\"";
  size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    q.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    q += c;
  }
  q.append(2 * slashes, '\\');
  return q + "\"";
}

std::string command_line(const std::vector<std::string>& words, Shell shell) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line += quote_for(w, shell);
  }
  return line;
}

EditExport check_export(std::string_view text, const std::string& song_name, const std::string& midi_name,
                        edit::Model* model) {
  EditExport r;
  Song song;
  read_song_as_written(text, song);
  const SongSettings settings = edit::read_settings(song);
  std::vector<std::string> words = {midi_name, song_name};
  words.insert(words.end(), settings.words.begin(), settings.words.end());

  Extras extras;
  int32_t max_events = kMaxEventsDefault;
  std::vector<Warning> left_out;
  std::vector<Difference> diffs;
  std::string failed;
  std::string back_text;
  Model played;  // what the export plays, as the last round that converted back wrote it
  Extras played_extras;
  Model last;    // the last round's, which the file holds
  // Each track's chunk is written as soon as the track is read. Its events
  // are let go unless the caller asks for the model: the file holds them, and
  // what made a track differ is rare enough to read them again for.
  std::string tracks;
  const edit::TrackDone write_chunk = [&tracks, model](edit::EditTrack& t) {
    edit::write_track_chunk(t, tracks);
    if (!model) t.events = std::vector<edit::EditEvent>();
  };
  // Room a song's chunks rarely outgrow, taken once: only what is written is
  // ever touched, and what outgrows it is copied once more.
  tracks.reserve(32 * song.commands.size());
  for (int round = 0; round < kMostRounds; ++round) {
    tracks.clear();
    Model m = edit::read_model(song, settings, extras, &write_chunk);
    left_out = m.left_out;
    r.midi = edit::write_midi_around(m, tracks, left_out);
    std::vector<std::string> w = words;
    if (max_events != kMaxEventsDefault) w.push_back(max_events_word(max_events));
    ConvertedBack back = convert_back(r.midi, w, text);
    if (back.status == 2 && max_events < kMaxEventsLimit) {
      // The lists of the song outgrow the converter's default.
      max_events = std::min(max_events * 2, kMaxEventsLimit);
      --round;
      continue;
    }
    r.words = w;
    if (back.status != 0) {
      failed = back.message;
      last = std::move(m);
      break;
    }
    diffs = back.same ? std::vector<Difference>{} : differences(text, back.text, settings.label);
    back_text = std::move(back.text);
    played = std::move(m);
    played_extras = extras;
    bool fixed = false;
    for (const Difference& d : diffs) {
      if (d.track == 0 || d.bar < 0 || d.call) continue;
      int32_t& n = extras[{d.track, d.bar}];
      if (n >= kMostExtras) continue;
      ++n;
      fixed = true;
    }
    if (!fixed) break;
  }

  // The command names the text the export came from, so that the converter
  // takes from it what a sequencer changes on its own when it saves.
  r.words.push_back(option_flag(OptionId::kEdited) + "=" + song_name);
  r.warnings = left_out;
  r.warnings.insert(r.warnings.end(), settings.unsettable.begin(), settings.unsettable.end());
  if (!failed.empty()) r.warnings.push_back(Warning{0, "the export does not convert back: " + failed, "", 0});
  // What the text converted back plays, to name what made each track differ.
  Model back_played;
  if (!diffs.empty()) {
    if (!model) played = edit::read_model(song, settings, played_extras);
    try {
      Song back_song;
      read_song_as_written(back_text, back_song);
      back_played = edit::read_model(back_song, edit::read_settings(back_song), {});
    } catch (const Error&) {
      back_played = Model{};
    }
  }
  std::vector<int32_t> caused;  // the tracks whose cause is told
  for (const Difference& d : diffs) {
    std::string cause;
    if (d.track > 0 && std::find(caused.begin(), caused.end(), d.track) == caused.end()) {
      caused.push_back(d.track);
      cause = cause_in_track(played, back_played, d.track);
      if (!cause.empty()) cause = "; the cause: " + cause;
    }
    const std::string after = d.track > 0 ? " (and maybe the lines after it in track " + std::to_string(d.track) + ")"
                                          : "";
    const std::string what = d.after     ? "is followed by " + quoted(d.back) + " when it comes back"
                             : d.missing ? "does not come back"
                                         : "comes back as " + quoted(d.back);
    r.warnings.push_back(Warning{static_cast<int32_t>(d.line + 1), what + after + cause, "", 0});
  }
  r.same = failed.empty() && diffs.empty();
  // A run that did not convert back kept no round's model: the bars are the
  // text's all the same.
  const Model grid = played.tracks.empty() ? edit::read_model(song, settings, extras) : Model{};
  const Model& with_bars = played.tracks.empty() ? grid : played;
  r.tbs = with_bars.tbs;
  for (const edit::EditTrack& t : with_bars.tracks) r.bars.insert(r.bars.end(), t.bars.begin(), t.bars.end());
  std::sort(r.bars.begin(), r.bars.end());
  r.bars.erase(std::unique(r.bars.begin(), r.bars.end()), r.bars.end());
  if (r.same && text.find("\r\n") == std::string_view::npos && !text.empty())
    r.warnings.push_back(Warning{0, "the lines come back ending in CR LF", "", 0}), r.same = false;
  if (model) *model = failed.empty() ? std::move(played) : std::move(last);
  return r;
}

EditExport export_for_editing(std::string_view text, const std::string& song_name, const std::string& midi_name) {
  EditExport r = check_export(text, song_name, midi_name, nullptr);

  for (const std::string& w : r.words) {
    std::string q;
    if (!quote_word(w, q))
      r.warnings.push_back(Warning{0, "the name " + quoted(w) + " cannot be quoted for sh and the Windows command "
                                      "prompt alike; the command quotes it for sh", "", 0});
  }
  r.command = "peltrix " + command_line(r.words, Shell::kSh);
  return r;
}

}  // namespace peltrix::render
