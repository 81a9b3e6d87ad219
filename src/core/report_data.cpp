#include "core/report_data.h"

#include <algorithm>
#include <cstring>

#include "core/places.h"
#include "driver/controllers.h"
#include "driver/lengths.h"
#include "driver/tempo.h"

namespace peltrix {

void report_read(const Event* list, ReportScratch& scratch) {
  scratch.notes.clear();
  scratch.controllers.clear();
  for (const Event* e = list; !is_end(*e); ++e) {
    if (is_note(*e)) {
      scratch.notes.push_back(*e);
    } else if (e->kind == EV_CTRL && controller_role(e->param) == CtrlRole::kNone) {
      ControllerLeftOut& c = scratch.controllers[e->param];
      if (c.count++ == 0) {
        c.number = e->param;
        c.first_tick = e->time;
      }
    }
  }
}

void report_scaled(const Event* list, const ReportScratch& scratch, const ChannelScan* read, const MidiInput& in,
                   const Conversion& conv, int32_t tbs, TrackReport& out) {
  const int32_t per_quarter = kClocksPerQuarter * tbs;
  auto ticks_of = [&](int64_t clocks) { return static_cast<int32_t>(clocks * in.division / per_quarter); };
  auto placed = [&](NoteChange c) {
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
  for (size_t i = 0; i < scaled.size(); ++i) last[{scaled[i]->time, scaled[i]->kind}] = i;
  const size_t n = std::min(scaled.size(), scratch.notes.size());
  for (size_t i = 0; i < n; ++i) {
    const Event& r = scratch.notes[i];
    const Event& s = *scaled[i];
    const int key = r.kind - EV_NOTE;
    // The start: the clock before it, by less than a clock.
    const int64_t moved = int64_t{r.time} * per_quarter - int64_t{s.time} * in.division;
    if (moved > 0) {
      ++out.starts_moved;
      const auto ticks = static_cast<int32_t>((moved + per_quarter - 1) / per_quarter);
      out.most_moved = std::max(out.most_moved, ticks);
    }
    if (last[{s.time, s.kind}] != i) {
      placed(NoteChange{ChangeKind::kMerged, r.time, 0, 0, key, r.value, 0, 0, 1});
      continue;
    }
    const auto clocks = static_cast<int32_t>(ticks_to_clocks(r.value, tbs, in.division));
    if (s.value != -1 && s.value != clocks) {
      const ChangeKind kind = s.value < clocks ? ChangeKind::kShortened : ChangeKind::kLengthened;
      placed(NoteChange{kind, r.time, 0, 0, key, r.value, ticks_of(s.value), s.value - clocks, 1});
    }
    if (s.param != r.param) placed(NoteChange{ChangeKind::kVelocity, r.time, 0, 0, key, r.param, s.param, 0, 1});
  }
  // The notes the reading itself changed, counted as it met them.
  auto counted = [&](ChangeKind kind, int32_t count, const Event& first, const Event& last) {
    if (count == 0) return;
    NoteChange c{kind, first.time, 0, 0, first.kind - EV_NOTE, 0, 0, 0, count};
    const BarBeat at = bar_beat(in, conv, last.time);
    c.last_bar = static_cast<int32_t>(at.bar);
    c.last_beat = static_cast<int32_t>(at.beat);
    placed(c);
  };
  if (read) {
    counted(ChangeKind::kLeftOut, read->dropped, read->first_dropped, read->last_dropped);
    counted(ChangeKind::kCut, read->cut, read->first_cut, read->last_cut);
    counted(ChangeKind::kDoubled, read->doubled, read->first_doubled, read->last_doubled);
  }
  std::vector<ControllerLeftOut> left = {};
  if (read && read->pressure > 0) left.push_back({-1, read->pressure, read->first_pressure.time, 0, 0});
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
    const int64_t off = exact_milli - int64_t{played} * 1000;
    if (tempo_fits(bpm, tbs) && off < 500 && off > -500) continue;
    const bool rounded = (exact_milli + 500) / 1000 != bpm;  // the nearest whole beat is not the one written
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
    c.usec = k.first->value;
    const int64_t bpm = bpm_of(k.first->value);
    c.written = static_cast<int32_t>(bpm);
    c.played = played_bpm(stored_byte(tempo_operand(bpm, tbs)), tbs);
    out.song.push_back(c);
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

int64_t AssembledBytes::song() const {
  int64_t all = 0;
  for (const int64_t t : tracks_) all += t;
  // The song header is aligned to 4 bytes after the tracks.
  return (all + 3) / 4 * 4 + header_;
}

}  // namespace peltrix
