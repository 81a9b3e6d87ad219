#include "edit/edited.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>

#include "base/option_table.h"
#include "driver/controllers.h"
#include "driver/lengths.h"
#include "driver/note_names.h"
#include "driver/tempo.h"
#include "edit/export.h"
#include "edit/model.h"
#include "events/event.h"
#include "midi/midi_writer.h"
#include "midi/smf_read.h"
#include "midi/time_map.h"
#include "text/lexing.h"
#include "text/song.h"

namespace peltrix::render {
namespace {

// A tempo this close to the text's, in beats per minute, is the text's: a
// sequencer that keeps tempos as beats per minute with two or three decimals
// saves the export's 555,555 microseconds (108 beats per minute) as 555,556.
constexpr double kTempoMargin = 0.01;

// A file whose bars differ from the text's in more than half of those its
// tracks play, and in this many at least, is taken for another song's: an
// edit, however wide, leaves most bars of a song of any length as they were.
constexpr int64_t kForeignBars = 8;

uint8_t byte_at(const MidiEvent& e, size_t i) { return i < e.bytes.size() ? static_cast<uint8_t>(e.bytes[i]) : 0; }

// The bar lines of the text, in ticks of the matched file; past the last
// one, bars go on at the length of the last whole bar.
class Grid {
 public:
  Grid(std::vector<int64_t> bars, int64_t ticks_per_clock, int32_t tbs)
      : bars_(std::move(bars)), tpc_(ticks_per_clock), tbs_(tbs) {
    if (bars_.empty() || bars_.front() != 0) bars_.insert(bars_.begin(), 0);
    length_ = bars_.size() > 1 ? bars_.back() - bars_[bars_.size() - 2] : int64_t{kClocksPerWhole} * tbs;
    if (length_ < 1) length_ = int64_t{kClocksPerWhole} * tbs;
  }
  int64_t clock(int64_t tick) const { return tick / tpc_; }
  int64_t bar_of(int64_t tick) const {
    const int64_t c = clock(tick);
    const size_t i = static_cast<size_t>(std::upper_bound(bars_.begin(), bars_.end(), c) - bars_.begin()) - 1;
    if (i + 1 < bars_.size()) return static_cast<int64_t>(i);
    return static_cast<int64_t>(i) + (c - bars_.back()) / length_;
  }
  int64_t start(int64_t bar) const {
    const int64_t n = static_cast<int64_t>(bars_.size());
    return (bar < n ? bars_[static_cast<size_t>(bar)] : bars_.back() + (bar - n + 1) * length_) * tpc_;
  }
  // The first bar line after `tick`, and the first at or after it.
  int64_t line_after(int64_t tick) const { return start(bar_of(tick) + 1); }
  int64_t line_from(int64_t tick) const { return start(bar_of(tick)) == tick ? tick : line_after(tick); }
  std::string place(int64_t tick) const {
    std::vector<int64_t> lines = bars_;
    for (int64_t b = static_cast<int64_t>(lines.size()); b <= bar_of(tick); ++b) lines.push_back(start(b) / tpc_);
    return place_words(lines, clock(tick), tbs_);
  }

 private:
  std::vector<int64_t> bars_;  // clocks
  int64_t tpc_;
  int32_t tbs_;
  int64_t length_;
};

// What of a track the driver plays, in the converter's terms: note starts
// with their key and velocity step, note ends, and the played controllers,
// programs and bends whose value changes. What is equal here converts alike.
struct Played {
  int64_t tick;
  int kind;  // 0 note end, 1 note, 2 controller, 3 program, 4 bend
  int a, b;
  const MidiEvent* event;
  bool operator<(const Played& o) const { return std::tie(tick, kind, a, b) < std::tie(o.tick, o.kind, o.a, o.b); }
  bool operator==(const Played& o) const { return std::tie(tick, kind, a, b) == std::tie(o.tick, o.kind, o.a, o.b); }
};

// A track's events by bar, and what each bar plays.
struct Bars {
  std::map<int64_t, std::vector<const MidiEvent*>> events;
  std::map<int64_t, std::vector<Played>> played;
};

Bars by_bar(const std::vector<MidiEvent>& events, const Grid& g) {
  Bars b;
  std::map<std::pair<int, int>, int> last;  // the value each controller, the program and the bend hold
  const auto changes = [&last](int kind, int number, int value) {
    auto [it, fresh] = last.insert({{kind, number}, value});
    if (!fresh && it->second == value) return false;
    it->second = value;
    return true;
  };
  for (const MidiEvent& e : events) {
    const int64_t bar = g.bar_of(e.tick);
    b.events[bar].push_back(&e);
    const int status = byte_at(e, 0) & 0xF0;
    const int d1 = byte_at(e, 1), d2 = byte_at(e, 2);
    std::vector<Played>& p = b.played[bar];
    if (status == kNoteOn && d2 > 0) {
      p.push_back({e.tick, 1, d1, veltbl[static_cast<size_t>(d2 & 0x7F)], &e});
    } else if (status == kNoteOn || status == kNoteOff) {
      p.push_back({e.tick, 0, d1, 0, &e});
    } else if (status == kControl && read_by_converter(d1)) {
      if (changes(2, d1, d2)) p.push_back({e.tick, 2, d1, d2, &e});
    } else if (status == kProgram) {
      if (changes(3, 0, d1)) p.push_back({e.tick, 3, d1, 0, &e});
    } else if (status == kPitchBend) {
      if (changes(4, 0, d1 | d2 << 7)) p.push_back({e.tick, 4, d1 | d2 << 7, 0, &e});
    }
  }
  for (auto& [bar, p] : b.played) std::sort(p.begin(), p.end());
  return b;
}

// A note's start as a bar plays it: its tick, key and velocity.
struct NoteStart {
  int64_t tick;
  int key;
  int velocity;
  bool operator<(const NoteStart& o) const { return std::tie(tick, key, velocity) < std::tie(o.tick, o.key, o.velocity); }
};

std::vector<NoteStart> note_starts(const std::vector<Played>& played) {
  std::vector<NoteStart> notes;
  for (const Played& p : played)
    if (p.kind == 1) notes.push_back({p.tick, p.a, byte_at(*p.event, 2)});
  std::sort(notes.begin(), notes.end());
  return notes;
}

// The notes of `a` that `b` does not have, as many times as it lacks them.
std::vector<NoteStart> lacking(const std::vector<NoteStart>& a, const std::vector<NoteStart>& b) {
  std::vector<NoteStart> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The edit a bar's notes show, in words that name it: "F3 moved from bar 1
// beat 1 to bar 1 beat 2", "F#3 removed", "E3 is now F#3", "F3's velocity is
// now 90, was 100", "G3 added"; empty when its note starts are the same.
// `tick` is where the edit begins.
std::string note_edit(const std::vector<Played>& ours, const std::vector<Played>& theirs, const Grid& g,
                      int64_t& tick) {
  const std::vector<NoteStart> file = note_starts(ours), text = note_starts(theirs);
  const std::vector<NoteStart> added = lacking(file, text), removed = lacking(text, file);
  if (added.empty() && removed.empty()) return "";
  const bool from_text = !removed.empty() && (added.empty() || removed.front().tick <= added.front().tick);
  const NoteStart& first = from_text ? removed.front() : added.front();
  const std::vector<NoteStart>& others = from_text ? added : removed;
  const auto other = [&others](auto same) { return std::find_if(others.begin(), others.end(), same); };
  const NoteStart* was = from_text ? &first : nullptr;
  const NoteStart* now = from_text ? nullptr : &first;
  const auto pair = [&](const NoteStart& o) { (from_text ? now : was) = &o; };
  if (const auto k = other([&](const NoteStart& o) { return o.key == first.key; }); k != others.end()) {
    pair(*k);
  } else if (const auto t = other([&](const NoteStart& o) { return o.tick == first.tick; }); t != others.end()) {
    pair(*t);
  }
  tick = std::min(was ? was->tick : now->tick, now ? now->tick : was->tick);
  if (!now) return pitch_name(was->key) + " removed";
  if (!was) return pitch_name(now->key) + " added";
  if (was->key != now->key) return pitch_name(was->key) + " is now " + pitch_name(now->key);
  if (was->tick != now->tick) {
    std::string w = pitch_name(now->key) + " moved from " + g.place(was->tick) + " to " + g.place(now->tick);
    if (was->velocity != now->velocity)
      w += ", its velocity now " + std::to_string(now->velocity) + ", was " + std::to_string(was->velocity);
    return w;
  }
  return pitch_name(now->key) + "'s velocity is now " + std::to_string(now->velocity) + ", was " +
         std::to_string(was->velocity);
}

// The first difference of what a bar plays, in words: the edit of its notes
// where they differ, else "the file plays controller 7 at 90 where the old
// text plays controller 7 at 100" and the like.
std::string first_difference(const std::vector<Played>& ours, const std::vector<Played>& theirs, const Grid& g,
                             int64_t& tick) {
  if (std::string edit = note_edit(ours, theirs, g, tick); !edit.empty()) return edit;
  size_t i = 0;
  while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) ++i;
  const Played* n = i < ours.size() ? &ours[i] : nullptr;
  const Played* r = i < theirs.size() ? &theirs[i] : nullptr;
  if (n && r && n->tick == r->tick) {
    tick = n->tick;
    return "the file plays " + event_words(n->event->bytes) + " where the old text plays " +
           event_words(r->event->bytes);
  }
  if (n && (!r || n->tick < r->tick)) {
    tick = n->tick;
    return "the file plays " + event_words(n->event->bytes) + ", which the old text does not play there";
  }
  tick = r ? r->tick : 0;
  return r ? "the old text plays " + event_words(r->event->bytes) + ", which the file does not play there" : "";
}

// What of the first chunk the converter reads: tempos, time signatures and
// the texts that are block markers.
// The block marker a meta text is to the converter, tried in its order; null
// for none.
const MarkerText* marker_of(const MidiEvent& e) {
  const int t = meta_type(e);
  if (t < kMetaFirstText || t > kMetaLastText) return nullptr;
  const std::string_view text = meta_data(e);
  for (const MarkerText& m : kMarkerTexts)
    if (text.substr(0, std::string_view(m.text).size()) == m.text) return &m;
  return nullptr;
}

bool conductor_event(const MidiEvent& e) {
  const int t = meta_type(e);
  return t == kMetaTempo || t == kMetaTimeSignature || marker_of(e);
}

// A conductor event as the converter reads it: its clock, its kind and its value.
std::tuple<int64_t, int, int64_t> conductor_key(const MidiEvent& e, const Grid& g) {
  const int t = meta_type(e);
  const std::string_view d = meta_data(e);
  if (t == kMetaTempo) {
    const uint32_t usec = meta_tempo(e);
    return {g.clock(e.tick), 0, usec ? bpm_of(usec) : -1};
  }
  if (t == kMetaTimeSignature) return {g.clock(e.tick), 1, d.size() >= 2 ? static_cast<uint8_t>(d[0]) << 8 | static_cast<uint8_t>(d[1]) : 0};
  const MarkerText* m = marker_of(e);
  return {g.clock(e.tick), 2, m ? m->kind : -1};
}

std::string conductor_words(const MidiEvent& e) {
  const int t = meta_type(e);
  const std::string_view d = meta_data(e);
  if (t == kMetaTempo) {
    const uint32_t usec = meta_tempo(e);
    return "a tempo of " + std::to_string(usec) + " microseconds a quarter note (TEMPO " +
           std::to_string(usec ? bpm_of(usec) : 0) + ")";
  }
  if (t == kMetaTimeSignature)
    return "a time signature of " + std::to_string(d.size() > 0 ? static_cast<uint8_t>(d[0]) : 0) + "/" +
           std::to_string(1 << (d.size() > 1 ? std::min<int>(static_cast<uint8_t>(d[1]), 16) : 0));
  return "the block marker '" + std::string(d) + "'";
}

// The bar lines a sequencer finds in the file: from its first chunk's time
// signatures, each starting a bar where it stands (in the export's ticks).
// The export's bars and these differ where a time signature cuts a bar short.
TimeMap file_bars(const std::vector<MidiEvent>& conductor, int64_t division) {
  std::vector<Meter> meters;
  for (const MidiEvent& e : conductor) {
    const std::string_view d = meta_data(e);
    if (meta_type(e) != kMetaTimeSignature || d.size() < 2 || static_cast<uint8_t>(d[1]) > 16 || d[0] == 0) continue;
    meters.push_back(Meter{static_cast<int32_t>(e.tick), static_cast<uint8_t>(d[0]), static_cast<uint8_t>(d[1])});
  }
  return TimeMap(meters, static_cast<double>(division));
}

// The end a chunk gets: the text's where the file's lies after the last
// event and no later than the bar line after it (as the text or the file
// sets bars) or the song's end, unless `keep_text` is false (the song got
// shorter: every end follows the file).
int64_t matched_end(int64_t file_end, int64_t text_end, int64_t last, int64_t song_end, const Grid& g,
                    const TimeMap& f, bool keep_text, bool& taken, int64_t& limit) {
  limit = std::max({g.line_after(last), static_cast<int64_t>(std::ceil(f.line_after(static_cast<double>(last)))), song_end});
  taken = keep_text && file_end <= limit && text_end >= last;
  return taken ? text_end : std::max(file_end, last);
}

// A track of the text: its chunk in the export, its number and channel.
struct TextTrack {
  int number = 0;
  int channel = -1;
  const SmfChunk* chunk = nullptr;
};

// What one chunk of the file plays on one channel, and which track of the
// text that is.
constexpr int kNoTrack = -1;
constexpr int kShared = -2;  // several tracks of the text play on the channel
struct Unit {
  size_t chunk;
  int channel;
  std::vector<MidiEvent> events;
  bool notes = false;
  int track = kNoTrack;  // index into the text's tracks, or kNoTrack, kShared
};

// What the text's tracks get from the file: their events, and the latest end
// of the chunks those come from (-1: none).
struct Gathered {
  std::vector<std::vector<MidiEvent>> events;
  std::vector<int64_t> ends;
};

// A file's last event and its latest end of track, in ticks.
struct Extent {
  int64_t last = 0;
  int64_t end = 0;
};

Extent extent_of(const SmfFile& f) {
  Extent x;
  for (const SmfChunk& c : f.chunks) {
    for (const MidiEvent& e : c.events) x.last = std::max(x.last, e.tick);
    x.end = std::max(x.end, c.end);
  }
  return x;
}

void scale(SmfFile& f, int64_t by) {
  for (SmfChunk& c : f.chunks) {
    for (MidiEvent& e : c.events) e.tick *= by;
    c.end *= by;
  }
}

// The text's tracks: the export's chunks after the conductor's.
std::vector<TextTrack> text_tracks(const SmfFile& r) {
  std::vector<TextTrack> text;
  for (size_t i = 1; i < r.chunks.size(); ++i) {
    TextTrack t;
    t.chunk = &r.chunks[i];
    for (const MidiEvent& e : r.chunks[i].events) {
      if (meta_type(e) == kMetaTrackName && !t.number) t.number = track_chunk_number(meta_data(e));
      if (t.channel < 0) t.channel = event_channel(e);
    }
    text.push_back(t);
  }
  return text;
}

// The file's chunks by channel, each matched to a track of the text: by the
// export's name for it, else by the one track of the text on that channel.
std::vector<Unit> file_units(const SmfFile& n, const std::vector<TextTrack>& text) {
  std::vector<Unit> units;
  for (size_t i = 0; i < n.chunks.size(); ++i) {
    int named = 0;
    bool one_name = true;
    for (const MidiEvent& e : n.chunks[i].events) {
      if (meta_type(e) != kMetaTrackName) continue;
      const int k = track_chunk_number(meta_data(e));
      if (k && named && k != named) one_name = false;
      if (k) named = k;
    }
    if (!one_name) named = 0;
    std::map<int, size_t> of_channel;
    for (const MidiEvent& e : n.chunks[i].events) {
      const int ch = event_channel(e);
      if (ch < 0) continue;
      auto [it, fresh] = of_channel.insert({ch, units.size()});
      if (fresh) {
        Unit u{i, ch, {}, false, kNoTrack};
        int match = -1, on_channel = 0, only = -1;
        for (size_t k = 0; k < text.size(); ++k) {
          if (text[k].channel != ch) continue;
          ++on_channel;
          only = static_cast<int>(k);
          if (named && text[k].number == named) match = static_cast<int>(k);
        }
        u.track = match >= 0 ? match : on_channel == 1 ? only : on_channel > 1 ? kShared : kNoTrack;
        units.push_back(std::move(u));
      }
      Unit& u = units[it->second];
      u.events.push_back(e);
      if ((byte_at(e, 0) & 0xF0) == kNoteOn && byte_at(e, 2) > 0) u.notes = true;
    }
  }
  return units;
}

void give(Gathered& g, size_t track, const MidiEvent& e, int64_t chunk_end) {
  g.events[track].push_back(e);
  g.ends[track] = std::max(g.ends[track], chunk_end);
}

// Which tracks of the text have each event of a channel several tracks
// play, once per time each has it: an event of the export is given once,
// whichever chunk of the file it comes in.
using Holders = std::map<std::pair<int64_t, std::string>, std::vector<size_t>>;

Holders holders_of(int channel, const std::vector<TextTrack>& text) {
  Holders holders;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k].channel != channel) continue;
    for (const MidiEvent& e : text[k].chunk->events)
      if (event_channel(e) >= 0) holders[{e.tick, e.bytes}].push_back(k);
  }
  return holders;
}

// A chunk that holds what several tracks of the text play on one channel (a
// file saved as format 0, a track's controllers or its later bars saved
// apart), shared out: a note's end goes with its note; any other event to a
// track whose export has it at its tick and has not had it yet, the one that
// has most of the chunk's events where several have it (two tracks jumping
// to one label both have its controller); what none has to the track that
// has most of the chunk's events.
void share_out(const Unit& unit, int64_t chunk_end, const std::vector<TextTrack>& text, Holders& holders,
               Gathered& g) {
  std::map<size_t, int> votes;
  for (size_t k = 0; k < text.size(); ++k)
    if (text[k].channel == unit.channel) votes[k] = 0;
  for (const MidiEvent& e : unit.events) {
    const auto h = holders.find({e.tick, e.bytes});
    if (h != holders.end() && !h->second.empty() &&
        std::count(h->second.begin(), h->second.end(), h->second.front()) == static_cast<std::ptrdiff_t>(h->second.size()))
      ++votes[h->second.front()];
  }
  const auto most_of = [&votes](const std::vector<size_t>& among) {
    size_t best = among.front();
    for (size_t k : among)
      if (votes[k] > votes[best]) best = k;
    return best;
  };
  std::vector<size_t> all;
  for (const auto& [k, count] : votes) all.push_back(k);
  const size_t most = most_of(all);
  std::map<int, std::vector<size_t>> sounding;  // by key: the tracks of the notes sounding
  for (const MidiEvent& e : unit.events) {
    const int status = byte_at(e, 0) & 0xF0;
    const int key = byte_at(e, 1);
    const bool on = status == kNoteOn && byte_at(e, 2) > 0;
    const bool off = !on && (status == kNoteOn || status == kNoteOff);
    const auto h = holders.find({e.tick, e.bytes});
    std::vector<size_t> have = h != holders.end() ? h->second : std::vector<size_t>{};
    std::sort(have.begin(), have.end());
    have.erase(std::unique(have.begin(), have.end()), have.end());
    size_t owner = most;
    if (off && !sounding[key].empty()) {
      // The note of a track whose export ends one here, else the one that
      // began first.
      std::vector<size_t>& notes = sounding[key];
      std::erase_if(have, [&notes](size_t k) { return std::find(notes.begin(), notes.end(), k) == notes.end(); });
      owner = have.empty() ? notes.front() : most_of(have);
      notes.erase(std::find(notes.begin(), notes.end(), owner));
    } else if (!have.empty()) {
      owner = most_of(have);
    }
    if (on) sounding[key].push_back(owner);
    if (h != holders.end())
      if (const auto it = std::find(h->second.begin(), h->second.end(), owner); it != h->second.end())
        h->second.erase(it);
    give(g, owner, e, chunk_end);
  }
}

Gathered gather(const SmfFile& n, const std::vector<Unit>& units, const std::vector<TextTrack>& text) {
  Gathered g{std::vector<std::vector<MidiEvent>>(text.size()), std::vector<int64_t>(text.size(), -1)};
  std::map<int, Holders> holders;  // by channel, shared by the chunks on it
  for (const Unit& u : units) {
    const int64_t end = n.chunks[u.chunk].end;
    if (u.track >= 0) {
      for (const MidiEvent& e : u.events) give(g, static_cast<size_t>(u.track), e, end);
    } else if (u.track == kShared) {
      auto [it, fresh] = holders.try_emplace(u.channel);
      if (fresh) it->second = holders_of(u.channel, text);
      share_out(u, end, text, it->second, g);
    }
  }
  // A track's events come in order from one chunk; only what several
  // chunks gave needs sorting.
  const auto earlier = [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; };
  for (std::vector<MidiEvent>& events : g.events)
    if (!std::is_sorted(events.begin(), events.end(), earlier)) std::stable_sort(events.begin(), events.end(), earlier);
  return g;
}

// The conductor: what the converter reads of the file's first chunk, its
// tempos within the margin of the text's taken from the text; what the two
// conductors still differ in is told where it is.
std::vector<MidiEvent> match_conductor(const SmfChunk& first, const SmfChunk& text_conductor, const Grid& g,
                                      std::vector<std::string>& notes) {
  std::vector<MidiEvent> conductor;
  for (const MidiEvent& e : first.events)
    if (conductor_event(e)) conductor.push_back(e);
  const std::vector<MidiEvent>& theirs = text_conductor.events;
  std::vector<bool> used(theirs.size(), false);
  for (MidiEvent& e : conductor) {
    if (!meta_tempo(e)) continue;
    for (size_t k = 0; k < theirs.size(); ++k) {
      const MidiEvent& t = theirs[k];
      if (used[k] || g.clock(t.tick) != g.clock(e.tick) || !meta_tempo(t)) continue;
      used[k] = true;
      if (std::fabs(60e6 / meta_tempo(e) - 60e6 / meta_tempo(t)) <= kTempoMargin) e.bytes = t.bytes;
      break;
    }
  }
  std::multimap<std::tuple<int64_t, int, int64_t>, const MidiEvent*> file_has, text_has;
  for (const MidiEvent& e : conductor) file_has.insert({conductor_key(e, g), &e});
  for (const MidiEvent& e : theirs) text_has.insert({conductor_key(e, g), &e});
  std::vector<std::pair<int64_t, std::string>> told;
  for (const auto& [key, e] : file_has) {
    const auto m = text_has.find(key);
    if (m != text_has.end()) {
      text_has.erase(m);
      continue;
    }
    told.push_back({e->tick, "at " + g.place(e->tick) + " the file has " + conductor_words(*e) +
                                 ", which the old text does not have: converted as the file has it"});
  }
  for (const auto& [key, e] : text_has)
    told.push_back({e->tick, "at " + g.place(e->tick) + " the old text has " + conductor_words(*e) +
                                 ", which the file does not have: left out"});
  std::stable_sort(told.begin(), told.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& t : told) notes.push_back(std::move(t.second));
  return conductor;
}

// A track's events bar by bar: the export's bar where the file's plays the
// same, else the file's, told with what it plays otherwise.
// How many bars the tracks play, and how many of those differ.
struct BarCount {
  int64_t played = 0;
  int64_t differ = 0;
};

std::vector<MidiEvent> match_bars(const std::vector<MidiEvent>& events, const TextTrack& t, const Grid& g,
                                 const std::string& name, std::vector<std::string>& notes, BarCount& count) {
  const Bars ours = by_bar(events, g);
  const Bars theirs = by_bar(t.chunk->events, g);
  std::vector<int64_t> bars;
  for (const auto& [bar, e] : ours.events) bars.push_back(bar);
  for (const auto& [bar, e] : theirs.events) bars.push_back(bar);
  std::sort(bars.begin(), bars.end());
  bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
  std::vector<MidiEvent> kept;
  const std::vector<Played> no_played;
  const std::vector<const MidiEvent*> no_events;
  for (int64_t bar : bars) {
    const auto find = [bar](const auto& m, const auto& none) -> const auto& {
      const auto it = m.find(bar);
      return it == m.end() ? none : it->second;
    };
    const std::vector<Played>& p = find(ours.played, no_played);
    const std::vector<Played>& q = find(theirs.played, no_played);
    const bool same = p == q;
    for (const MidiEvent* e : find(same ? theirs.events : ours.events, no_events)) kept.push_back(*e);
    if (!p.empty() || !q.empty()) ++count.played;
    if (same) continue;
    ++count.differ;
    int64_t at = 0;
    const std::string what = first_difference(p, q, g, at);
    notes.push_back(name + ", " + g.place(at) + ": " + what + "; the bar is converted as the file plays it");
  }
  return kept;
}

// The file is refused: `why` it cannot be matched with the text; `damaged`
// where saving it again may mend it.
[[noreturn]] void refuse(const std::string& old_name, const std::string& why, bool damaged) {
  Error e;
  e.what = "it cannot be matched with " + old_name + ": " + why;
  e.damaged = damaged;
  throw e;
}

// The text's own export, as the file is compared with it: its self-check's
// verdict, and its file in memory (`file`). A text that does not read is the
// text's fault, not the file's.
EditExport export_of(std::string_view old_text, const std::string& old_name, SmfFile& file) {
  edit::Model model;
  EditExport ref;
  try {
    ref = check_export(old_text, old_name, "edited.mid", &model);
  } catch (Error& e) {
    e.msg = Msg::kRead;
    e.arg = old_name;
    e.what += "; the song text the MIDI file was exported from must read as the renderer reads it";
    throw;
  }
  std::vector<Warning> told;  // already among the export's warnings
  file = edit::export_file(std::move(model), told);
  // What no file holds as it stands is compared as a reader finds it.
  if (!reads_back_as_is(file)) {
    try {
      file = read_smf(ref.midi);
    } catch (const Error& e) {
      refuse(old_name, "the export of " + old_name + " cannot be read back: " + e.what, true);
    }
  }
  ref.midi.clear();
  return ref;
}

}  // namespace

EditedMatch match_edited(std::string_view midi, std::string_view old_text, const std::string& old_name) {
  EditedMatch out;
  SmfFile n;
  try {
    n = read_smf(midi);
  } catch (const Error& e) {
    refuse(old_name, e.what, true);
  }
  if (n.format > 1 || n.chunks.empty()) {
    // No export is saved so; the converter says what it makes of the file.
    out.midi = std::string(midi);
    out.matched = false;
    return out;
  }
  SmfFile r;
  const EditExport ref = export_of(old_text, old_name, r);
  for (const Warning& w : ref.warnings)
    if (w.line > 0) out.unkept.emplace(w.line, w.what);  // the first word on a line
  if (r.chunks.empty()) refuse(old_name, "the export of " + old_name + " cannot be read back: it has no chunk", true);

  // Both files in ticks of one division, which keeps every clock the
  // converter finds in either.
  const int64_t division = std::lcm<int64_t>(n.division, r.division);
  if (division > 0x7FFF) {
    refuse(old_name,
           "its division of " + std::to_string(n.division) + " ticks a quarter note and the export's " +
               std::to_string(r.division) + " have no common multiple a MIDI file holds",
           false);
  }
  scale(n, division / n.division);
  scale(r, division / r.division);
  const int64_t per_quarter = int64_t{kClocksPerQuarter} * ref.tbs;
  const Extent file_extent = extent_of(n);
  const int64_t song_last = file_extent.last;
  if (std::max(song_last, file_extent.end) > std::numeric_limits<int32_t>::max() / per_quarter) {
    refuse(old_name, "its times, in the export's ticks, run past what the converter counts", false);
  }
  const Grid g(ref.bars, division / per_quarter, ref.tbs);
  const int64_t song_end = g.line_from(song_last);
  const Extent text_extent = extent_of(r);
  const int64_t text_end = text_extent.end;
  // Bars taken off the song's end (its last event a bar line or more before
  // the text's): every end follows the file, and the song's new end is told.
  const bool shorter = song_end < g.line_from(text_extent.last);
  const TimeMap bars_of_file = file_bars(n.chunks[0].events, division);

  const std::vector<TextTrack> text = text_tracks(r);
  std::vector<Unit> units = file_units(n, text);
  // From here on the file's track chunks are their units' events, and the
  // units of a track of the text are its gathered events: what is held
  // twice is let go, as a long song's events are many.
  for (size_t i = 1; i < n.chunks.size(); ++i) std::vector<MidiEvent>().swap(n.chunks[i].events);
  const Gathered gathered = gather(n, units, text);
  for (Unit& u : units)
    if (u.track != kNoTrack) std::vector<MidiEvent>().swap(u.events);
  std::vector<MidiEvent> conductor = match_conductor(n.chunks[0], r.chunks[0], g, out.notes);

  std::vector<std::pair<std::vector<MidiEvent>, int64_t>> chunks;  // events and end, after the conductor's
  BarCount bars;
  for (size_t k = 0; k < text.size(); ++k) {
    const TextTrack& t = text[k];
    const int64_t file_end = gathered.ends[k];
    const std::string name = "track " + std::to_string(t.number);
    if (file_end < 0) {
      out.notes.push_back(name + " (channel " + std::to_string(t.channel + 1) +
                          ") of the old text has no events in the file: it is left out");
      continue;
    }
    std::vector<MidiEvent> kept = match_bars(gathered.events[k], t, g, name, out.notes, bars);
    const int64_t last = kept.empty() ? 0 : kept.back().tick;
    bool taken = false;
    int64_t limit = 0;
    const int64_t end = matched_end(file_end, t.chunk->end, last, song_end, g, bars_of_file, !shorter, taken, limit);
    const std::vector<MidiEvent>& played = gathered.events[k];
    const int64_t file_last = played.empty() ? 0 : played.back().tick;
    const int64_t old_last = t.chunk->events.empty() ? 0 : t.chunk->events.back().tick;
    if (!shorter && taken && g.line_from(file_last) < g.line_from(old_last)) {
      out.notes.push_back(name + " now plays nothing after " + g.place(file_last) + ", where the old text played until " +
                          g.place(old_last) + ": it keeps its end at " + g.place(end) +
                          " and waits in silence until then, as the song plays on");
    }
    if (!shorter && !taken && file_end > limit && g.clock(end) != g.clock(t.chunk->end)) {
      const int64_t later = g.clock(end) - g.clock(t.chunk->end);
      out.notes.push_back(name + " now ends at " + g.place(end) + ", " + std::to_string(std::llabs(later)) +
                          " clocks " + (later > 0 ? "after" : "before") + " the old text's end at " +
                          g.place(t.chunk->end) + " and " + std::to_string(g.clock(end) - g.clock(last)) +
                          " after its last event: the text waits that much " + (later > 0 ? "longer" : "less") +
                          " at its end. A track that ends no later than " + g.place(limit) +
                          " keeps the old end; an event where it ends keeps the new one");
    }
    chunks.push_back({std::move(kept), end});
  }
  // A file that is no export of the text: most of its bars differ, or none
  // of its chunks pairs with a track of the text.
  const bool paired = std::any_of(units.begin(), units.end(), [](const Unit& u) { return u.track != kNoTrack; });
  if ((!text.empty() && !units.empty() && !paired) || (bars.differ >= kForeignBars && 2 * bars.differ > bars.played)) {
    refuse(old_name,
           "it is not an export of " + old_name + ": " +
               (paired ? std::to_string(bars.differ) + " of the " + std::to_string(bars.played) +
                             " bars its tracks play differ from the text's"
                       : std::string("none of its chunks plays on a channel of the text's tracks")) +
               "; to convert it as a song of its own, convert without --edited",
           false);
  }

  // What matches no track of the text becomes tracks of its own, after them.
  for (const Unit& unit : units) {
    if (unit.track != kNoTrack) continue;
    if (unit.notes)
      out.notes.push_back("chunk " + std::to_string(unit.chunk + 1) + ", channel " + std::to_string(unit.channel + 1) +
                          ", matches no track of the old text, which plays nothing on that channel: it is converted "
                          "as a track of its own, after the old text's tracks");
    chunks.push_back({unit.events, n.chunks[unit.chunk].end});
  }

  // The conductor's end, as a track's.
  const int64_t conductor_last = conductor.empty() ? 0 : conductor.back().tick;
  bool taken = false;
  int64_t limit = 0;
  const int64_t conductor_end = matched_end(n.chunks[0].end, r.chunks[0].end, conductor_last, song_end, g,
                                            bars_of_file, !shorter, taken, limit);
  int64_t tracks_end = 0;
  for (const auto& c : chunks) tracks_end = std::max(tracks_end, c.second);
  const int64_t new_end = std::max(tracks_end, conductor_end);
  if (shorter && g.clock(new_end) < g.clock(text_end)) {
    const int64_t bars_less = g.bar_of(text_end) - g.bar_of(new_end);
    out.notes.push_back("the song now ends at " + g.place(new_end) + ", " +
                        (bars_less > 0 ? std::to_string(bars_less) + (bars_less == 1 ? " bar" : " bars")
                                       : std::to_string(g.clock(text_end) - g.clock(new_end)) + " clocks") +
                        " earlier than the old text's end at " + g.place(text_end) +
                        ": its last bars are gone from every track, and each track ends where the file ends it");
  }
  if (!shorter && !taken && g.clock(conductor_end) > g.clock(tracks_end))
    out.notes.push_back("the first chunk now ends at " + g.place(conductor_end) +
                        ", after every track: each track's text waits until then; to keep the old end, end the "
                        "first chunk no later than " + g.place(limit));

  SmfFile matched;
  matched.division = static_cast<int>(division);
  matched.chunks.push_back(SmfChunk{std::move(conductor), conductor_end});
  for (auto& [events, end] : chunks) matched.chunks.push_back(SmfChunk{std::move(events), end});
  out.midi = write_smf(matched);
  return out;
}

namespace {

// The options of `a` that `b` lacks, joined for a sentence.
std::string options_lacking(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  for (const std::string& o : a)
    if (std::find(b.begin(), b.end(), o) == b.end()) out += (out.empty() ? "" : ", ") + o;
  return out;
}

// A text as the renderer reads it as written, or false when it does not read.
bool read_text(std::string_view text, Song& song) {
  try {
    read_song_as_written(text, song);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// The options a text records, each with its value as the command gives it:
// "-L song", "-V 100", "-X".
std::vector<std::string> recorded_options(const Song& song) {
  std::vector<std::string> options;
  try {
    const std::vector<std::string> words = edit::read_settings(song).words;
    for (size_t i = 0; i < words.size(); ++i) {
      const Option* row = words[i].size() == 2 ? option_by_letter(words[i][1]) : nullptr;
      options.push_back(words[i]);
      if (row && row->arg != OptionArg::kNone && i + 1 < words.size()) options.back() += " " + words[++i];
    }
  } catch (const Error&) {
    options.clear();
  }
  return options;
}

// The options a run gave, where they are not those the old text was made
// with: one line naming them; empty where they are the same.
std::string options_note(const Song& old_song, const Song& new_song) {
  const std::vector<std::string> was = recorded_options(old_song), now = recorded_options(new_song);
  if (was.empty() || now.empty() || was == now) return "";
  const std::string lost = options_lacking(was, now), gained = options_lacking(now, was);
  std::string w = "the options are not those the old text was made with:";
  if (!lost.empty()) w += " it was made with " + lost;
  if (!lost.empty() && !gained.empty()) w += ",";
  if (!gained.empty()) w += " this run gives " + gained;
  return w + "; every line they shape comes out otherwise: convert with the options the export printed";
}

// The lines of the old text set by hand, which no MIDI file carries: each
// told with what its own export made of it.
void hand_set_notes(const EditedMatch& match, const std::vector<std::string_view>& old_lines,
                    std::vector<std::string>& notes) {
  for (const auto& [line, what] : match.unkept) {
    const size_t i = static_cast<size_t>(line - 1);
    std::string text = i < old_lines.size() ? std::string(old_lines[i]) : "";
    std::replace(text.begin(), text.end(), '\t', ' ');
    text.erase(0, text.find_first_not_of(' '));
    notes.push_back("line " + std::to_string(line) + " of the old text, '" + text +
                    "', was set by hand and no MIDI file carries it (" + what + "): set it again in the new text");
  }
}

}  // namespace

std::vector<std::string> edited_notes(const EditedMatch& match, std::string_view old_text,
                                      std::string_view new_text) {
  if (old_text == new_text) return {};
  const std::vector<std::string_view> a = lines_of(old_text), b = lines_of(new_text);
  if (a == b) return {};  // only the line ends differ: the new text has the converter's
  std::vector<std::string> notes;
  Song old_song, new_song;
  if (read_text(old_text, old_song) && read_text(new_text, new_song)) {
    if (std::string options = options_note(old_song, new_song); !options.empty()) notes.push_back(std::move(options));
  }
  hand_set_notes(match, a, notes);
  notes.insert(notes.end(), match.notes.begin(), match.notes.end());
  if (!notes.empty()) return notes;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::string was = i < a.size() ? "'" + std::string(a[i]) + "'" : "the end of the text";
  const std::string now = i < b.size() ? "'" + std::string(b[i]) + "'" : "the end of the text";
  return {"line " + std::to_string(i + 1) + " of the old text, " + was + ", comes out as " + now +
          ", and nothing in the file was found to make it"};
}

}  // namespace peltrix::render
