// The editable export as a Standard MIDI File: format 1, two ticks per clock,
// a conductor chunk with the tempo changes, the time signatures where the bar
// grid changes and the block markers, then one chunk per track on its
// channel.
#include <algorithm>
#include <numeric>
#include <string>

#include "driver/lengths.h"
#include "events/event.h"
#include "driver/tempo.h"
#include "edit/model.h"
#include "midi/conductor.h"
#include "midi/midi_writer.h"

namespace peltrix::render::edit {
namespace {

// The smallest bar the converter can be given that is longer than `clocks`.
int64_t longer_bar(int64_t clocks, int32_t tbs) {
  int nn, dd;
  for (int64_t c = clocks + 1;; ++c)
    if (time_signature(c, tbs, nn, dd)) return c;
}

// The order a chunk holds its events in: by tick, and at one tick by rank
// (note-offs first), else as the model made them. Sorted as indices: the
// events stay where they are.
template <typename Event>
std::vector<uint32_t> file_order(const std::vector<Event>& events) {
  std::vector<uint32_t> order(events.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto before = [&events](uint32_t a, uint32_t b) {
    const Event &x = events[a], &y = events[b];
    return x.tick != y.tick ? x.tick < y.tick : x.rank < y.rank;
  };
  if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
  return order;
}

// A track's chunk is named as the converter of a re-save finds it again,
// whatever order or chunks a sequencer saved it in.
MidiEvent chunk_name(int32_t track) { return {0, 0, meta_event(kMetaTrackName, track_chunk_name(track))}; }

// The conductor chunk's end: its last event.
int64_t conductor_end(const std::vector<MidiEvent>& conductor) {
  int64_t end = 0;
  for (const MidiEvent& e : conductor) end = std::max(end, e.tick);
  return end;
}

}  // namespace

std::vector<MidiEvent> conductor_events(const Model& m, std::vector<Warning>& notes) {
  std::vector<MidiEvent> c;
  // The marker texts by kind, in the converter's order at one clock.
  const char* text_of[4];
  for (const MarkerText& t : kMarkerTexts) text_of[t.kind - EV_MARK_LABEL] = t.text;
  auto at = [](int64_t clock) { return clock * kTicksPerClock; };

  // The bar grid: bar lines where the tracks' bar comments stand, up to the
  // end of the longest track.
  std::vector<int64_t> bars;
  int64_t end = 0;
  for (const EditTrack& t : m.tracks) {
    bars.insert(bars.end(), t.bars.begin(), t.bars.end());
    end = std::max(end, t.end);
  }
  std::sort(bars.begin(), bars.end());
  bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
  int64_t length = static_cast<int64_t>(kClocksPerWhole) * m.tbs;
  int64_t expected = 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    const int64_t b = bars[i];
    const bool off_grid = b != expected;
    int64_t want = length;
    if (i + 1 < bars.size()) {
      want = bars[i + 1] - b;
    } else if (length <= end - b) {
      want = longer_bar(end - b, m.tbs);  // no bar line before the end
    }
    int nn, dd;
    // A shorter bar that no time signature gives ends at the next one, which
    // stands between bar lines.
    const bool cut = !off_grid && want < length && !time_signature(want, m.tbs, nn, dd) && i + 1 < bars.size();
    if (!cut && (off_grid || want != length)) {
      // A bar no time signature gives is ended early by the next one.
      if (!time_signature(want, m.tbs, nn, dd)) want = longer_bar(want, m.tbs);
      time_signature(want, m.tbs, nn, dd);
      c.push_back({at(b), 1, meta_event(kMetaTimeSignature, std::string{char(nn), char(dd), char(24), char(8)})});
      length = want;
    }
    expected = b + length;
  }

  // The block markers of the first track that has any. A label after a GOTO
  // closes a block ("]" or, opening the next, "]["); one without is a label
  // (":") or opens a block ("["). Which blocks open shows in the GOTOs that
  // jump back to them; and at one clock the converter puts markers in this
  // order (":", "]", "][", "["), which the text shows.
  const std::vector<BlockMark>* marks = nullptr;
  for (const EditTrack& t : m.tracks)
    if (!t.blocks.empty() && !marks) marks = &t.blocks;
  if (marks) {
    const std::vector<BlockMark>& b = *marks;
    enum : uint8_t { kMayOpen = 1, kMustOpen = 2, kMustNot = 4 };
    std::vector<uint8_t> open(b.size(), kMayOpen);
    for (size_t j = 0; j < b.size(); ++j) {
      if (b[j].jumps_to < 0) continue;
      size_t i = j;
      while (i-- > 0 && b[i].number != b[j].jumps_to) open[i] |= kMustNot;
      if (i < j && b[j].jumps_to > 0) open[i] |= kMustOpen;
    }
    // Written in the order the converter numbers them: by clock, then number.
    std::vector<std::pair<std::pair<int64_t, int32_t>, const char*>> written;
    int before = -1;  // the kind of the marker before at the same clock
    for (size_t i = 0; i < b.size(); ++i) {
      if (i > 0 && b[i - 1].clock != b[i].clock) before = -1;
      const bool jumps = b[i].jumps_to >= 0;
      int pick = -1;
      for (int k = 0; k < 4 && pick < 0; ++k) {
        const bool opens = k >= 2;
        if (((k == 1 || k == 2) != jumps) || (opens && (open[i] & kMustNot)) || (!opens && (open[i] & kMustOpen)))
          continue;
        if (k > before) pick = k;
      }
      if (pick < 0) pick = jumps ? 1 : 0;
      before = pick;
      written.push_back({{b[i].clock, b[i].number}, text_of[pick]});
    }
    std::stable_sort(written.begin(), written.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // A number the labels skip was a marker of the kind of the next one at
    // its clock, which the converter takes for one with it and keeps the later.
    int32_t next = 1;
    for (size_t i = 0; i < written.size(); ++i) {
      const auto [clock, number] = written[i].first;
      for (; next < number; ++next, ++i) written.insert(written.begin() + i, {{clock, next}, written[i].second});
      next = number + 1;
    }
    for (const auto& [when, text] : written) c.push_back({at(when.first), 1, meta_event(kMetaMarker, text)});
  }

  // A song without tracks shows its markers only in the block count.
  if (m.tracks.empty())
    for (int32_t i = 0; i < m.blocks; ++i) c.push_back({0, 1, meta_event(kMetaMarker, text_of[0])});

  std::vector<int32_t> told;  // a pattern called again repeats its tempo lines: each is told once
  for (const TempoMark& t : m.tempos) {
    // The most microseconds whose beats per minute the converter writes as
    // `bpm`, within what a MIDI file holds: 3 beats per minute comes back
    // from the slowest tempo a file holds (3.58).
    const int64_t usec = t.bpm > 0 ? std::min<int64_t>(kMicrosecondsPerMinute / t.bpm, kSlowestUsec) : 0;
    if (usec < 1 || bpm_of(usec) != t.bpm) {
      const std::string why = t.bpm > 0 && t.bpm < bpm_of(kSlowestUsec)
                                  ? ": the slowest tempo a MIDI file holds, a quarter note of " +
                                        std::to_string(kSlowestUsec) + " microseconds, is written as " +
                                        std::to_string(bpm_of(kSlowestUsec))
                                  : "";
      if (std::find(told.begin(), told.end(), t.line) == told.end())
        notes.push_back(Warning{t.line, "no MIDI tempo is written as " + std::to_string(t.bpm) +
                                            " beats per minute" + why + "; left out", "", 0});
      told.push_back(t.line);
      continue;
    }
    c.push_back({at(t.clock), 1, meta_event(kMetaTempo, be32(static_cast<uint32_t>(usec)).substr(1))});
  }
  return c;
}

int32_t export_division(const Model& m) { return static_cast<int32_t>(kTicksPerClock * kClocksPerQuarter * m.tbs); }

namespace {

// A writer straight into `bytes`, after what they hold: each chunk's length
// is written over once known.
class WriterInMemory {
 public:
  // Room for `most` more bytes is taken at once, growing at least twofold;
  // only what is written is ever touched.
  WriterInMemory(std::string& bytes, size_t most) : base_(bytes.size()) {
    if (bytes.capacity() < base_ + most) bytes.reserve(std::max(base_ + most, 2 * bytes.capacity()));
    sink_.text = std::move(bytes);
  }
  MidiWriter& out() { return out_; }
  std::string take() { return std::move(sink_.text); }

 private:
  size_t base_;
  StringSink sink_;
  const Patch patch_ = [this](uint64_t at, std::string_view bytes) {
    sink_.text.replace(base_ + static_cast<size_t>(at), bytes.size(), bytes);
    return true;
  };
  MidiWriter out_{&sink_, &patch_};
};

}  // namespace

void write_track_chunk(const EditTrack& t, std::string& tracks) {
  // At most a delta of five bytes and three of message an event.
  WriterInMemory file(tracks, 64 + 8 * t.events.size());
  MidiWriter& out = file.out();
  out.begin_track();
  const MidiEvent name = chunk_name(t.number);
  out.event(name.tick, name.bytes);
  for (uint32_t i : file_order(t.events)) {
    const EditEvent& e = t.events[i];
    out.event(e.tick, uint8_t(e.data[0]), uint8_t(e.data[1]), e.size == 3 ? uint8_t(e.data[2]) : -1);
  }
  out.end_track(t.end_tick);
  tracks = file.take();
}

std::string write_midi_around(const Model& m, std::string_view tracks, std::vector<Warning>& notes) {
  const std::vector<MidiEvent> conductor = conductor_events(m, notes);
  size_t most = 64 + tracks.size();
  for (const MidiEvent& e : conductor) most += 5 + e.bytes.size();
  std::string bytes;
  WriterInMemory file(bytes, most);
  MidiWriter& out = file.out();
  out.header(static_cast<int>(m.tracks.size() + 1), export_division(m));
  out.begin_track();
  for (uint32_t i : file_order(conductor)) out.event(conductor[i].tick, conductor[i].bytes);
  out.end_track(conductor_end(conductor));
  bytes = file.take();
  bytes.append(tracks);
  return bytes;
}

SmfFile export_file(Model&& m, std::vector<Warning>& notes) {
  SmfFile f;
  f.division = export_division(m);
  // A chunk as a reader finds it: its end no earlier than its last event.
  const auto end_of = [](const SmfChunk& c, int64_t end) {
    return std::max(end, c.events.empty() ? 0 : c.events.back().tick);
  };
  std::vector<MidiEvent> conductor = conductor_events(m, notes);
  SmfChunk& first = f.chunks.emplace_back();
  for (uint32_t i : file_order(conductor)) first.events.push_back(std::move(conductor[i]));
  first.end = conductor_end(first.events);
  for (EditTrack& t : m.tracks) {
    SmfChunk& c = f.chunks.emplace_back();
    c.events.reserve(t.events.size() + 1);
    c.events.push_back(chunk_name(t.number));
    for (uint32_t i : file_order(t.events)) {
      const EditEvent& e = t.events[i];
      c.events.push_back({e.tick, e.rank, std::string(e.bytes())});
    }
    c.end = end_of(c, t.end_tick);
    t.events = std::vector<EditEvent>();
  }
  return f;
}

}  // namespace peltrix::render::edit
