/*
 * Gathers a conversion's report from the lists the pipeline hands over. report_read keeps a
 * channel's notes and left-out controllers in ticks, and report_scaled later pairs them, index by
 * index, with the same notes in clocks, filing each note under one change. The song-wide functions
 * (tempo, meters, sysex, channels left out) each add SongChange entries placed by bar and beat
 * through place_change. total_notes sums the tracks and those entries, so it belongs after them.
 * AssembledBytes sits in the text's path and counts the bytes each track assembles to.
 */
#include "core/report_data.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/places.h"
#include "driver/controllers.h"
#include "driver/lengths.h"
#include "driver/tempo.h"

namespace peltrix {

// The scratch is cleared first, so one scratch serves each channel in turn; report_scaled must get
// it before the next channel's call.
void report_read(const Event* list, bool sustain, ReportScratch& scratch) {
  scratch.notes.clear();
  scratch.controllers.clear();
  for (const Event* e = list; !is_end(*e); ++e) {
    if (is_note(*e)) {
      scratch.notes.push_back(*e);
      continue;
    }
    // The fine byte of a bend, which the driver's bend has no room for.
    int left_out = e->kind == EV_BEND && e->param != 0 ? kBendFineByte : -1;
    // With --sustain the pedal is played, in the notes' lengths.
    if (e->kind == EV_CTRL && controller_role(e->param) == CtrlRole::kNone && !(sustain && e->param == cc::kPedal)) {
      // A controller with no driver role is left out under its own number; here it replaces the
      // bend marker, which only EV_BEND sets.
      left_out = e->param;
    }
    if (left_out == -1) continue;
    // operator[] makes the entry on first sight; only the first occurrence sets the number and
    // tick, later ones just add to the count.
    ControllerLeftOut& c = scratch.controllers[left_out];
    if (c.count++ == 0) {
      c.number = left_out;
      c.first_tick = e->time;
    }
  }
}

// A char of 0x80 or above is '?' whether char is signed or not; " Piano\x01 " becomes "Piano?",
// and an all-space name becomes "".
std::string printable(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) out += ch >= 0x20 && ch < 0x7F ? ch : '?';
  const size_t from = out.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  return out.substr(from, out.find_last_not_of(' ') - from + 1);
}

// Dropped and doubled notes left no event, so they start the count; events still of kind 0 are
// notes never closed.
int32_t notes_read(const ChannelScan& c) {
  int32_t notes = c.dropped + c.doubled;
  for (int32_t i = 0; i < c.count; ++i) {
    // A note that never closes keeps kind 0, its key in `param`.
    if (is_note(c.events[i]) || c.events[i].kind == 0) ++notes;
  }
  return notes;
}

// The i-th note as read is taken to be the i-th note after scaling, so scaling must keep the
// notes' order; only the first min(read, scaled) are compared.
void report_scaled(const Event* list, const ReportScratch& scratch, const ChannelRead& read, const MidiInput& in,
                   const Conversion& conv, int32_t tbs, TrackReport& out) {
  const int32_t per_quarter = kClocksPerQuarter * tbs;
  // Clocks back to ticks, rounded down.
  auto ticks_of = [&](int64_t clocks) { return static_cast<int32_t>(clocks * in.division / per_quarter); };
  auto placed = [&](NoteChange c) {
    c.usec = first_chunk_tempo(conv.tempos, c.tick);
    const BarBeat at = bar_beat(in, conv, c.tick);
    c.bar = static_cast<int32_t>(at.bar);
    c.beat = static_cast<int32_t>(at.beat);
    out.changes.push_back(c);
  };
  std::vector<const Event*> scaled;
  for (const Event* e = list; !is_end(*e); ++e) {
    if (is_note(*e)) scaled.push_back(e);
  }
  // Of notes of one key at one clock only the last is written.
  std::map<std::pair<int32_t, int>, size_t> last;
  // Later indices overwrite earlier ones, so each (clock, key) pair keeps only its last note's
  // index; the others are merged and not played.
  for (size_t i = 0; i < scaled.size(); ++i) last[{scaled[i]->time, scaled[i]->kind}] = i;
  // The notes cut short by the next of their key, by start and key.
  std::multiset<std::pair<int32_t, int>> cut;
  if (read.scan) {
    // A multiset, and one entry erased per match, so two cuts at one start and key match two
    // notes, not one twice.
    for (const Event& e : *read.scan->cuts) cut.insert({e.time, e.kind});
  }
  std::vector<int32_t> starts;  // in time order: the notes are
  for (const Event& r : scratch.notes) starts.push_back(r.time);
  int32_t cuts = 0;
  const Event* first_cut = nullptr;
  const Event* last_cut = nullptr;
  const size_t n = std::min(scaled.size(), scratch.notes.size());
  out.notes = static_cast<int32_t>(n);
  out.played = static_cast<int32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    const Event& r = scratch.notes[i];
    const Event& s = *scaled[i];
    const int key = r.kind - EV_NOTE;
    // The checks below run in this order and the first that holds files the note: merged, cut,
    // length, earlier end, moved start, velocity.
    if (last[{s.time, s.kind}] != i) {
      --out.played;
      placed(NoteChange{ChangeKind::kMerged, r.time, 0, 0, key, r.value, 0, 0, 1});
      continue;
    }
    // Cut notes get no entry each; only their count, first and last are kept for one entry after
    // the loop.
    if (const auto it = cut.find({r.time, r.kind}); it != cut.end()) {
      cut.erase(it);
      if (cuts++ == 0) first_cut = &r;
      last_cut = &r;
      continue;
    }
    // The length as the clock has it, before the driver's length table.
    const int64_t end = int64_t{r.time} + r.value;
    // With keep_ends the length is the end's clock less the scaled start; otherwise the read
    // length in ticks is scaled alone.
    const auto clocks = static_cast<int32_t>(read.keep_ends ? ticks_to_clocks(end, tbs, in.division) - s.time
                                                            : ticks_to_clocks(r.value, tbs, in.division));
    // A note that ended where another of its track starts, and now ends before that start.
    const bool gap = std::binary_search(starts.begin(), starts.end(), end) &&
                     int64_t{s.time} + s.value < ticks_to_clocks(end, tbs, in.division);
    // A scaled length of -1 is not compared here or in the earlier-end test.
    if (s.value != -1 && s.value != clocks) {
      const ChangeKind kind = s.value < clocks ? ChangeKind::kShortened : ChangeKind::kLengthened;
      NoteChange c{kind, r.time, 0, 0, key, r.value, ticks_of(s.value), s.value - clocks, 1};
      c.gap = gap;
      c.written = s.value;
      placed(c);
      continue;
    }
    // The end: the start and the length each on the clock before theirs.
    const int64_t earlier = end * per_quarter - (int64_t{s.time} + s.value) * in.division;
    if (s.value != -1 && earlier > 0) {
      NoteChange c{ChangeKind::kEndEarlier, r.time, 0, 0, key, r.value, 0, 0, 1};
      c.earlier = static_cast<int32_t>(earlier);
      c.gap = gap;
      placed(c);
      continue;
    }
    // With a division of 480 and, say, 96 clocks a quarter, a note at tick 487 on clock 97 gives
    // 46752 - 46560 = 192, rounded up to 2 ticks moved.
    const int64_t moved = int64_t{r.time} * per_quarter - int64_t{s.time} * in.division;
    if (moved > 0) {
      ++out.starts_moved;
      const auto ticks = static_cast<int32_t>((moved + per_quarter - 1) / per_quarter);
      out.most_moved = std::max(out.most_moved, ticks);
      continue;
    }
    // Only a note no earlier check filed can show a velocity change.
    if (s.param != r.param) placed(NoteChange{ChangeKind::kVelocity, r.time, 0, 0, key, r.param, s.param, 0, 1});
  }
  // The notes counted as they were met: each first and last.
  auto counted = [&](ChangeKind kind, int32_t count, const Event* first, const Event* last) {
    // With a count of 0 the pointers may be null and are never read.
    if (count == 0) return;
    NoteChange c{kind, first->time, 0, 0, first->kind - EV_NOTE, 0, 0, 0, count};
    const BarBeat at = bar_beat(in, conv, last->time);
    c.last_bar = static_cast<int32_t>(at.bar);
    c.last_beat = static_cast<int32_t>(at.beat);
    placed(c);
  };
  if (read.scan) {
    const ChannelScan& c = *read.scan;
    // Notes of no length, as read and (--sustain) those the pedal let go at once.
    const Dropped& none = read.no_length;
    // The earlier of the two firsts; when no notes were dropped the no-length first is taken even
    // with a count of 0, and counted then adds nothing.
    const Event* first = c.dropped == 0 || (none.count > 0 && none.first.time < c.first_dropped.time) ? &none.first
                                                                                                    : &c.first_dropped;
    const Event* last_none = c.dropped == 0 || (none.count > 0 && none.last.time > c.last_dropped.time) ? &none.last
                                                                                                      : &c.last_dropped;
    counted(ChangeKind::kLeftOut, c.dropped + none.count, first, last_none);
    counted(ChangeKind::kCut, cuts, first_cut, last_cut);
    counted(ChangeKind::kDoubled, c.doubled, &c.first_doubled, &c.last_doubled);
    out.notes += c.dropped + none.count + c.doubled;
    // A note never released that starts at the end of its track has no length there.
    for (int i = 0; i < c.closed; ++i) out.notes += c.closed_notes[i].time == read.end_time ? 1 : 0;
  }
  if (read.held_to_pedal && read.held_to_pedal->count > 0) {
    out.held_to_pedal = read.held_to_pedal->count;
    out.held_tick = read.held_to_pedal->first.time;
    const BarBeat at = bar_beat(in, conv, out.held_tick);
    out.held_bar = static_cast<int32_t>(at.bar);
    out.held_beat = static_cast<int32_t>(at.beat);
  }
  // Pressure goes first under -1, then the map's entries by number, so the bend's fine byte (-2)
  // precedes every controller.
  std::vector<ControllerLeftOut> left = {};
  if (read.scan && read.scan->pressure > 0) {
    left.push_back({-1, read.scan->pressure, read.scan->first_pressure.time, 0, 0});
  }
  for (const auto& [number, c] : scratch.controllers) left.push_back(c);
  for (const ControllerLeftOut& c : left) {
    ControllerLeftOut placed_c = c;
    const BarBeat at = bar_beat(in, conv, c.first_tick);
    placed_c.bar = static_cast<int32_t>(at.bar);
    placed_c.beat = static_cast<int32_t>(at.beat);
    out.controllers.push_back(placed_c);
  }
}

namespace {

// The change runs from the bar and beat of `first` to those of `last`; `tick` holds only the
// first.
void place_change(SongChange& c, int32_t first, int32_t last, const MidiInput& in, const Conversion& conv) {
  const BarBeat a = bar_beat(in, conv, first);
  const BarBeat b = bar_beat(in, conv, last);
  c.tick = first;
  c.bar = static_cast<int32_t>(a.bar);
  c.beat = static_cast<int32_t>(a.beat);
  c.last_bar = static_cast<int32_t>(b.bar);
  c.last_beat = static_cast<int32_t>(b.beat);
}

}  // namespace

// A tempo is told when the driver's byte cannot hold it, or when the beat it plays is half a beat
// or more off the exact one.
void report_tempo(const MidiInput& in, const Conversion& conv, const Event* conductor, int32_t tbs, Report& out) {
  struct Kind {
    SongChangeKind kind;
    const Event* first = nullptr;
    const Event* last = nullptr;
    int32_t count = 0;
  };
  Kind kinds[] = {{SongChangeKind::kTempoBeyond}, {SongChangeKind::kTempoRounded}, {SongChangeKind::kTempoStep}};
  for (const Event* e = conductor; !is_end(*e); ++e) {
    if (e->kind != EV_TEMPO || e->value <= 0) continue;
    const int64_t bpm = bpm_of(e->value);
    const int32_t played = played_bpm(stored_byte(tempo_operand(bpm, tbs)), tbs);
    // A fraction of a beat per minute below a half is nothing a listener
    // hears: 555,555 microseconds are 108 beats per minute to anyone.
    const int64_t exact_milli = int64_t{kMicrosecondsPerMinute} * 1000 / e->value;
    // Both in thousandths of a beat per minute, so a limit of 500 is half a beat either side.
    const int64_t off = exact_milli - int64_t{played} * 1000;
    if (tempo_fits(bpm, tbs) && off < 500 && off > -500) continue;
    const bool rounded = (exact_milli + 500) / 1000 != bpm;  // the nearest whole beat is not the one written
    // Not fitting wins over rounding, rounding over a plain step.
    Kind* k = !tempo_fits(bpm, tbs) ? &kinds[0] : rounded ? &kinds[1] : &kinds[2];
    if (!k) continue;
    if (k->count++ == 0) k->first = e;
    k->last = e;
  }
  for (const Kind& k : kinds) {
    if (k.count == 0) continue;
    SongChange c;
    c.kind = k.kind;
    c.chunk = 1;
    c.count = k.count;
    place_change(c, k.first->time, k.last->time, in, conv);
    // The entry shows the first tempo of its kind, written and as played.
    c.usec = k.first->value;
    const int64_t bpm = bpm_of(k.first->value);
    c.written = static_cast<int32_t>(bpm);
    c.played = played_bpm(stored_byte(tempo_operand(bpm, tbs)), tbs);
    out.song.push_back(c);
  }
}

// upper_bound finds the first change after `tick`, so a change at exactly `tick` already holds
// there; the list must be in time order.
int32_t first_chunk_tempo(const std::vector<Event>& conductor, int32_t tick) {
  constexpr int32_t kStartTempo = 500000;
  const auto after = std::upper_bound(conductor.begin(), conductor.end(), tick,
                                      [](int32_t t, const Event& e) { return t < e.time; });
  return after == conductor.begin() ? kStartTempo : (after - 1)->value;
}

int64_t first_chunk_bpm(const std::vector<Event>& conductor, int32_t tick) {
  const int32_t usec = first_chunk_tempo(conductor, tick);
  // A tempo of 0 or less gives 0 beats, never a division by it.
  return usec > 0 ? bpm_of(usec) : 0;
}

// Changes of 0 microseconds or less are passed over.
std::vector<Event> tempos_not_played(const std::vector<Event>& conductor, const std::vector<Event>& tempos) {
  std::vector<Event> out;
  for (const Event& e : tempos) {
    if (e.value > 0 && bpm_of(e.value) != first_chunk_bpm(conductor, e.time)) out.push_back(e);
  }
  return out;
}

void report_tempo_elsewhere(const MidiInput& in, const Conversion& conv, const std::vector<Event>& conductor,
                            const std::vector<Event>& not_played, int chunk, Report& out) {
  if (not_played.empty()) return;
  SongChange c;
  c.kind = SongChangeKind::kTempoElsewhere;
  c.chunk = chunk;
  c.count = static_cast<int32_t>(not_played.size());
  place_change(c, not_played.front().time, not_played.back().time, in, conv);
  c.usec = not_played.front().value;
  c.written = static_cast<int32_t>(bpm_of(c.usec));
  c.played = static_cast<int32_t>(first_chunk_bpm(conductor, not_played.front().time));
  out.song.push_back(c);
}

// The first chunk's meter in force is the last one at or before `m`'s time; only numerator and
// denominator power are compared.
void note_meters_elsewhere(const std::vector<Meter>& first_chunk, const std::vector<Meter>& meters, int chunk,
                           MetersElsewhere& found) {
  for (const Meter& m : meters) {
    Meter there{0, 4, 2};  // 4/4 until the first
    for (const Meter& f : first_chunk) {
      if (f.time > m.time) break;
      there = f;
    }
    if (there.nn == m.nn && there.dd == m.dd) continue;
    // Only the song's first differing meter and its chunk are kept; later ones only count.
    if (found.count++ == 0) {
      found.chunk = chunk;
      found.first = m;
    }
  }
}

// The denominator is stored as a power of two: {3, 2} gives "3/4"; a power of 31 or more is
// written as "2^" and the power, never shifted.
std::string meter_words(const Meter& m) {
  return std::to_string(m.nn) + "/" + (m.dd < 31 ? std::to_string(int64_t{1} << m.dd) : "2^" + std::to_string(m.dd));
}

void report_meters_elsewhere(const MidiInput& in, const Conversion& conv, const MetersElsewhere& found, Report& out) {
  if (found.count == 0) return;
  SongChange c;
  c.kind = SongChangeKind::kMeterElsewhere;
  c.chunk = found.chunk;
  c.count = found.count;
  place_change(c, found.first.time, found.first.time, in, conv);
  c.what = meter_words(found.first);
  out.song.push_back(c);
}

// Each kind found gets one entry, in this fixed order; an event's kind is held in its `param`.
void report_sysex(const MidiInput& in, const Conversion& conv, const std::vector<Event>& sysex, int chunk,
                  Report& out) {
  for (const SysexKind kind : {SysexKind::kMasterVolume, SysexKind::kGmReset, SysexKind::kGsReset,
                               SysexKind::kXgReset, SysexKind::kOther}) {
    const Event* first = nullptr;
    const Event* last = nullptr;
    int32_t count = 0;
    for (const Event& e : sysex) {
      if (static_cast<SysexKind>(e.param) != kind) continue;
      if (count++ == 0) first = &e;
      last = &e;
    }
    if (count == 0) continue;
    SongChange c;
    c.kind = SongChangeKind::kSysex;
    c.chunk = chunk;
    c.count = count;
    c.sysex = kind;
    place_change(c, first->time, last->time, in, conv);
    out.song.push_back(c);
  }
}

// Recounted from zero on each call; channels that make no track add to the notes but not to those
// played.
void total_notes(Report& report) {
  report.notes = 0;
  report.played = 0;
  for (const TrackReport& t : report.tracks) {
    report.notes += t.notes;
    report.played += t.played;
  }
  for (const SongChange& c : report.song) {
    if (c.kind == SongChangeKind::kTrackLeftOut || c.kind == SongChangeKind::kNoLengthOnly) report.notes += c.count;
  }
}

void report_channel(SongChangeKind kind, int chunk, int channel, int32_t count, const Event* first,
                    const Event* last, const MidiInput& in, const Conversion& conv, Report& out) {
  SongChange c;
  c.kind = kind;
  c.chunk = chunk;
  c.channel = channel;
  c.count = count;
  if (first && last) place_change(c, first->time, last->time, in, conv);
  out.song.push_back(c);
}

// A channel with neither dropped nor doubled notes adds nothing.
void report_no_length_channel(int chunk, int channel, const ChannelScan& c, const MidiInput& in,
                              const Conversion& conv, Report& out) {
  if (c.dropped + c.doubled == 0) return;
  // The earlier and the later of the two kinds' firsts and lasts.
  const Event* first = c.dropped == 0 ? &c.first_doubled : &c.first_dropped;
  const Event* last = c.dropped == 0 ? &c.last_doubled : &c.last_dropped;
  if (c.dropped > 0 && c.doubled > 0) {
    if (c.first_doubled.time < first->time) first = &c.first_doubled;
    if (c.last_doubled.time > last->time) last = &c.last_doubled;
  }
  report_channel(SongChangeKind::kNoLengthOnly, chunk, channel, c.dropped + c.doubled, first, last, in, conv, out);
}

// Lines are counted as they close; a last line with no newline stays in pending_ and is never
// counted. All bytes, carriage returns included, go on to next_ unchanged.
bool AssembledBytes::write(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (data[i] == '\n') {
      line(pending_);
      pending_.clear();
    } else if (data[i] != '\r') {
      pending_ += data[i];
    }
  }
  return next_ ? next_->write(data, n) : true;
}

// With label "song", "song:" opens the header and "song_3:" a new track; tracks are counted in the
// order their labels come, whatever their numbers.
void AssembledBytes::line(const std::string& l) {
  // "<label>_<n>:" starts track n; "<label>:" the song header.
  if (!l.empty() && l.back() == ':' && l.compare(0, label_.size(), label_) == 0) {
    const std::string rest = l.substr(label_.size(), l.size() - label_.size() - 1);
    if (rest.empty()) {
      in_header_ = true;
      return;
    }
    if (rest.size() > 1 && rest[0] == '_' && rest.find_first_not_of("0123456789", 1) == std::string::npos) {
      tracks_.push_back(0);
      return;
    }
  }
  // Any other line counts 0 bytes, and bytes before the first label count nowhere.
  int64_t bytes = 0;
  if (l.rfind("\t.byte\t", 0) == 0) {
    // One byte an operand, the operands separated by commas.
    bytes = 1 + std::count(l.begin(), l.end(), ',');
  } else if (l.rfind("\t .word\t", 0) == 0 || l.rfind("\t.word\t", 0) == 0) {
    bytes = 4;
  }
  if (in_header_) {
    header_ += bytes;
  } else if (!tracks_.empty()) {
    tracks_.back() += bytes;
  }
}

// Tracks of 13 and 6 bytes make 19, padded to 20, and the header is added after.
int64_t AssembledBytes::song() const {
  int64_t all = 0;
  for (const int64_t t : tracks_) all += t;
  // The song header is aligned to 4 bytes after the tracks.
  return (all + 3) / 4 * 4 + header_;
}

}  // namespace peltrix
