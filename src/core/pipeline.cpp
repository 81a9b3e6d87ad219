// The conversion's pipeline. The conductor list is read once from the first
// track chunk; tempo reaches the first output track only.
//
// A list that would overflow while --max-events allows more is given twice
// the room and the channel is converted again from its records: the passes
// themselves keep their fixed capacities and never allocate.
#include "core/pipeline.h"

#include <algorithm>

#include "asm/song_writer.h"
#include "core/diagnostics.h"
#include "core/label_check.h"
#include "core/performance.h"
#include "events/passes.h"
#include "midi/conductor.h"
#include "driver/lengths.h"

namespace peltrix {

namespace {

bool too_many(const RunError& e) { return e.status == 2 && e.msg == Msg::kTooMany; }

// Which list a pass was filling, for the diagnostic of an overflow.
enum class Stage { kChannelList, kWorkList };

// One channel on its way through the pipeline.
struct ChannelStep {
  int chunk = 0;  // the track chunk, from 1
  Stage stage = Stage::kChannelList;
  // Whole warning lines about this channel; they are kept only once the
  // channel went through, so a channel converted again after its lists grew
  // warns once.
  std::string warnings;
};

// The channel's own events as read (`buf.lbuf1`: ticks, file order, notes
// with their lengths, the room of `buf.work_capacity`; the track's end in
// its EV_END), before the conductor list is merged in: where the extensions
// that reshape a channel's performance data do so, for the converter and for
// every early stop alike, and where what the driver drops is told, once per
// channel, unless the option that keeps it is on.
void shape_channel(MidiInput& in, Buffers& buf, const Extensions& ext, PipelineRun& run, ChannelStep& step) {
  PerformanceFindings found;
  shape_performance(buf.lbuf1, buf.lbuf2, ext, found);
  const std::string place = song_place(step.chunk, run.conv.channel);
  auto warn = [&](const Dropped& d, bool kept, const std::string& what) {
    if (d.count == 0 || kept) return;
    step.warnings += warning_line(in.name, place + ": " + what);
  };
  auto at = [&](const Dropped& d) { return song_time(in, run.conv, d.first.time); };
  const Dropped& held = found.sustain;
  warn(held, ext.sustain,
       std::to_string(held.count) + (held.count == 1 ? " note" : " notes") +
           " that the sustain pedal (controller 64) holds past the note-off " + (held.count == 1 ? "ends" : "end") +
           " at the note-off: the driver has no pedal; the first " + note_name(held.first.kind - EV_NOTE) +
           " at " + at(held) + "; --sustain holds such notes to the pedal's release");
  const Dropped& range = found.bend_range;
  warn(range, ext.bend_range,
       "the bend range is set through registered parameter 0 (controllers 101 and 100 at 0, then 6), which the "
       "driver ignores: it takes the range from controller 20 only, so the pitch bends play with its own range; " +
           std::to_string(range.count) + (range.count == 1 ? " setting" : " settings") + ", the first " +
           std::to_string(range.first.value) + " semitones at " + at(range) +
           "; --bend-range writes it as controller 20 (BENDR)");
  const Dropped& expr = found.expression;
  warn(expr, ext.expression,
       std::to_string(expr.count) + " expression " + (expr.count == 1 ? "change" : "changes") +
           " (controller 11 other than 127) " + (expr.count == 1 ? "is" : "are") +
           " not played: the driver has volume only; the first, " + std::to_string(expr.first.value) + ", at " +
           at(expr) + "; --expression folds expression into the volume (controller 7)");
}

// The tick of an event of a track's list in clocks: a controller is found
// among the channel's events as read, a block marker in the conductor list;
// anything else, or a controller the passes merged, is placed at the first
// tick of its clock. The channel's events are in time order by now (scaling
// refuses a list that is not), so the search starts at that first tick.
int32_t tick_of(const MidiInput& in, const Buffers& buf, const Conversion& conv, int32_t tbs, const Event& e) {
  const int64_t per = int64_t{kClocksPerQuarter} * tbs;
  const int32_t first_tick = static_cast<int32_t>((int64_t{e.time} * in.division + per - 1) / per);
  auto matches = [&](const Event& raw) {
    return raw.kind == e.kind && raw.param == e.param && (e.kind != EV_CTRL || raw.value == e.value);
  };
  auto clock = [&](const Event& raw) { return ticks_to_clocks(raw.time, tbs, in.division); };
  const ChannelScan* c = buf.channels->channel[conv.channel];
  if (e.kind == EV_CTRL && c) {
    const Event* end = c->events + c->count;
    const Event* p = std::lower_bound(static_cast<const Event*>(c->events), end, first_tick,
                                      [](const Event& raw, int32_t t) { return raw.time < t; });
    for (; p != end && clock(*p) == e.time; ++p) {
      if (matches(*p)) return p->time;
    }
  } else if (e.kind != EV_CTRL) {
    for (const Event* m = buf.sbuf1; !is_end(*m); ++m) {
      if (matches(*m) && m->time >= 0 && clock(*m) == e.time) return m->time;
    }
  }
  return first_tick;
}

// What the assembler or the linker would refuse in the track just made, from
// its list in clocks; the block markers, the same in every track, once.
void check_labels(MidiInput& in, Buffers& buf, const Options& opt, PipelineRun& run, ChannelStep& step) {
  TrackLabels labels;
  follow_labels(buf.lbuf1, labels);
  Conversion& conv = run.conv;
  const SongTimeOf at = [&](const Event& e) { return song_time(in, conv, tick_of(in, buf, conv, opt.tbs, e)); };
  step.warnings += label_warnings(labels, in.name, song_place(step.chunk, conv.channel), at);
  if (conv.track_no == 1) step.warnings += marker_warning(labels, in.name, at);
}

void hand_over(const PipelineRun& run, const Conversion& conv, const ChannelStep& step, const Event* list) {
  if (run.on_track) run.on_track(TrackList{conv.track_no, step.chunk, conv.channel, list});
}

// The steps of one channel; false when the channel has no note.
bool convert_channel(MidiInput& in, Buffers& buf, SongWriter* w, const Settings& settings, const Options& opt,
                     PipelineRun& run, ChannelStep& step) {
  Conversion& conv = run.conv;
  const int cap = buf.work_capacity;
  ChannelResult keys;
  step.stage = Stage::kChannelList;
  read_channel(*buf.channels, conv.channel, in.name, buf.lbuf1, cap, keys);
  if (keys.key_min == 255) return false;  // no note: no output track
  shape_channel(in, buf, settings.extensions, run, step);
  if (run.stop == Stop::kAfterReading) {
    hand_over(run, conv, step, buf.lbuf1);
    return true;
  }
  step.stage = Stage::kWorkList;
  merge_lists(buf.lbuf1, buf.sbuf1, buf.lbuf2, cap);
  run.console += "Track" + std::to_string(conv.track_no) + " = Midi-Ch." + std::to_string(conv.channel + 1) + "\n";
  scale_events(buf.lbuf2, in.division, opt, in.name);
  insert_bars(buf.lbuf2, buf.lbuf1, cap, conv.track_no, opt.tbs);
  split_long_notes(buf.lbuf1, buf.lbuf2, cap);
  const int32_t key_shift = insert_keysh(buf.lbuf2, buf.lbuf1, cap);
  fill_waits(buf.lbuf1, buf.lbuf2, cap);
  swap_lists(buf.lbuf1, buf.lbuf2);
  check_labels(in, buf, opt, run, step);
  if (run.stop == Stop::kAfterPasses) {
    hand_over(run, conv, step, buf.lbuf1);
  } else {
    w->key_shift = key_shift;
    w->first_wait = make_deltas(buf.lbuf1);
    if (opt.cmp != 0) find_patterns(buf.lbuf1, buf.patterns);
    w->track_no = conv.track_no;
    w->channel = conv.channel;
    put_track(*w, buf.lbuf1);
  }
  // Only the first output track keeps the tempo; its merge is done, and
  // nothing reads the conductor list again before the next track's merge.
  if (conv.track_no == 1) drop_tempo(buf.sbuf1);
  return true;
}

std::string too_many_words(Stage stage, int capacity) {
  const std::string list = stage == Stage::kChannelList ? "the channel's list" : "the track's work list";
  return "more than " + std::to_string(capacity) + " events in " + list +
         (stage == Stage::kWorkList ? " (its events with bar lines, ties and waits added)" : "") +
         (capacity < kMaxEventsLimit ? "; --max-events=N lets each list hold up to N events (at most 1000000)"
                                     : "; no list can hold more");
}

// The warnings of a channel that was read: notes of no length left out,
// notes ended at the end of the track.
void channel_warnings(MidiInput& in, const TrackChannels& track, Conversion& conv, int t, std::string& diagnostics) {
  const ChannelScan* c = track.channel[conv.channel];
  if (!c) return;
  const std::string place = song_place(t, conv.channel);
  if (c->dropped > 0) {
    const Event& e = c->first_dropped;
    diagnostics += warning_line(
        in.name, place + ": " + std::to_string(c->dropped) + (c->dropped == 1 ? " note" : " notes") +
                     " of no length (note-off at the time of the note-on) left out, the first " +
                     note_name(e.kind - EV_NOTE) + " at " + song_time(in, conv, e.time));
  }
  for (int i = 0; i < c->closed; ++i) {
    const Event& e = c->closed_notes[i];
    const bool kept = e.time != track.end_time;
    diagnostics += warning_line(in.name, place + ": note " + note_name(e.kind - EV_NOTE) + " at " +
                                             song_time(in, conv, e.time) +
                                             " is never released; --close-notes " +
                                             (kept ? "ends it at the end of its track, " +
                                                         song_time(in, conv, track.end_time)
                                                   : "leaves it out: it starts at the end of its track"));
  }
}

bool has_notes(const ChannelScan* c) {
  if (!c) return false;
  for (int32_t i = 0; i < c->count; ++i) {
    // Kind 0 marks a note that never closes.
    if (is_note(c->events[i]) || c->events[i].kind == 0) return true;
  }
  return false;
}

// Sets the capacities for a song whose lists may hold up to `max_events`
// (taken within 10,000 to 1,000,000), the conductor list a tenth of that.
void set_capacities(Buffers& buf, int32_t max_events) {
  // A record filled by hand may hold any number: it is taken within the
  // range the long option accepts.
  if (max_events < kWorkCapacity) max_events = kWorkCapacity;
  if (max_events > kMaxEventsLimit) max_events = kMaxEventsLimit;
  buf.work_limit = max_events;
  buf.conductor_limit = max_events / 10;
  buf.work_capacity = std::min(buf.work_allocated, max_events);
  buf.conductor_capacity = std::min(buf.conductor_allocated, buf.conductor_limit);
  buf.lbuf1 = buf.work_store[0].get();
  buf.lbuf2 = buf.work_store[1].get();
  buf.sbuf1 = buf.conductor_store.get();
  buf.channels->capacity = max_events;
}

// Doubles a list's capacity, up to its limit; false when it is there already.
bool grow_work_lists(Buffers& buf) {
  const int32_t limit = buf.work_limit;
  if (buf.work_capacity >= limit) return false;
  const int n = grown_capacity(buf.work_capacity, limit);
  if (n > buf.work_allocated) {
    // Both lists are rebuilt from the channel's records; nothing in them is kept.
    buf.work_store[0].reset();
    buf.work_store[1].reset();
    buf.work_store[0] = allocate<Event>(static_cast<size_t>(n), "lbuf1");
    buf.work_store[1] = allocate<Event>(static_cast<size_t>(n), "lbuf2");
    buf.work_allocated = n;
  }
  buf.work_capacity = n;
  buf.lbuf1 = buf.work_store[0].get();
  buf.lbuf2 = buf.work_store[1].get();
  return true;
}

bool grow_conductor_list(Buffers& buf) {
  const int32_t limit = buf.conductor_limit;
  if (buf.conductor_capacity >= limit) return false;
  const int n = grown_capacity(buf.conductor_capacity, limit);
  if (n > buf.conductor_allocated) {
    buf.conductor_store.reset();
    buf.conductor_store = allocate<Event>(static_cast<size_t>(n), "sbuf1");
    buf.conductor_allocated = n;
  }
  buf.conductor_capacity = n;
  buf.sbuf1 = buf.conductor_store.get();
  return true;
}

// The conductor list of the first track chunk, in `buf.sbuf1`.
void read_conductor_list(MidiInput& in, Buffers& buf, const Options& opt, Conversion& conv) {
  in.next_chunk_pos = in.first_chunk_pos;
  try {
    next_track(in);
  } catch (RunError& e) {
    e.where = "looking for track chunk 1";
    throw;
  }
  for (;;) {
    int32_t blk_count = conv.blk_count;
    try {
      read_conductor(in, buf.sbuf1, buf.conductor_capacity, opt.tbs, blk_count);
      conv.blk_count = blk_count;
      return;
    } catch (RunError& e) {
      if (too_many(e) && grow_conductor_list(buf)) continue;
      e.where = "track chunk 1 (tempo, time signatures and block markers)";
      if (too_many(e)) {
        e.detail = "more than " + std::to_string(buf.conductor_capacity) +
                   " tempo changes, time signatures and block markers in the first track" +
                   (buf.conductor_capacity < kMaxEventsLimit / 10
                        ? "; --max-events=N lets this list hold up to N/10 of them (N at most 1000000)"
                        : "");
      }
      throw;
    }
  }
}

// Every channel of every track chunk, in file and channel order, until 16
// output tracks are made.
void convert_tracks(MidiInput& in, Buffers& buf, SongWriter* w, const Settings& settings, const Options& opt,
                    PipelineRun& run) {
  Conversion& conv = run.conv;
  in.next_chunk_pos = in.first_chunk_pos;
  conv.track_no = 1;
  buf.channels->close_notes = settings.extensions.close_notes;

  for (int t = 1; t <= in.num_tracks; ++t) {
    try {
      next_track(in);
    } catch (RunError& e) {
      e.where = "looking for track chunk " + std::to_string(t);
      throw;
    }
    decode_track(in, *buf.channels);
    for (int ch = 0; ch < 16; ++ch) {
      conv.channel = static_cast<uint8_t>(ch);
      const size_t mark = run.console.size();
      ChannelStep step;
      step.chunk = t;
      bool made = false;
      for (;;) {
        try {
          made = convert_channel(in, buf, w, settings, opt, run, step);
          break;
        } catch (RunError& e) {
          if (too_many(e) && grow_work_lists(buf)) {
            run.console.resize(mark);
            step.warnings.clear();
            continue;
          }
          // Damage found while the track was read belongs to the track, not
          // to the channel that happened to be read first.
          if (e.where.empty()) e.where = e.offset >= 0 ? "track chunk " + std::to_string(t) : song_place(t, ch);
          if (too_many(e)) e.detail = too_many_words(step.stage, buf.work_capacity);
          if (e.msg == Msg::kKeyOff && e.note_key >= 0) {
            e.detail = "note " + note_name(e.note_key) + " at " + song_time(in, conv, e.note_time) +
                       " is never released (no note-off before the end of its track); add the note-off, or "
                       "--close-notes ends such a note at the end of its track";
          }
          throw;
        }
      }
      channel_warnings(in, *buf.channels, conv, t, run.diagnostics);
      run.diagnostics += step.warnings;
      if (!made) continue;
      if (++conv.track_no > 16) {
        conv.stop_track = t;
        conv.stop_channel = ch;
        return;
      }
    }
  }
}

}  // namespace

void reserve_buffers(Buffers& buf) {
  if (buf.channel_store) return;
  buf.work_store[0] = allocate<Event>(kWorkCapacity, "lbuf1");
  buf.work_store[1] = allocate<Event>(kWorkCapacity, "lbuf2");
  buf.conductor_store = allocate<Event>(kConductorCapacity, "sbuf1");
  buf.work_allocated = kWorkCapacity;
  buf.conductor_allocated = kConductorCapacity;
  buf.channel_store = allocate<TrackChannels>(1, "kontbl");
  buf.channels = buf.channel_store.get();
}

void run_pipeline(MidiInput& in, ByteSource& midi, Buffers& buf, const Settings& settings, PipelineRun& run) {
  const Options& opt = settings.options;
  const char* fn1 = settings.names.fn1.c_str();
  in.name = fn1;
  if (!open_input(in, midi)) fatal(Msg::kSeek, fn1, "the input cannot be positioned");
  // File positions are signed 32-bit numbers.
  if (in.size > 0x7FFFFFFF) fatal(Msg::kInvalid, fn1, "the file is 2 GiB or larger");
  reserve_buffers(buf);
  set_capacities(buf, settings.extensions.max_events);
  read_header(in);
  if (run.stop != Stop::kWritten) {
    read_conductor_list(in, buf, opt, run.conv);
    convert_tracks(in, buf, nullptr, settings, opt, run);
    return;
  }
  SongWriter w(*run.text, opt, settings.names.lbl.c_str(), fn1);
  put_symbols(w);
  read_conductor_list(in, buf, opt, run.conv);
  convert_tracks(in, buf, &w, settings, opt, run);
  put_song(w, run.conv.track_no, run.conv.blk_count);
}

void warn_left_out(MidiInput& in, Buffers& buf, const Conversion& conv, std::string& diagnostics) {
  if (conv.stop_track == 0) return;
  auto warn_track = [&](int t, int first_channel) {
    for (int ch = first_channel; ch < 16; ++ch) {
      if (!has_notes(buf.channels->channel[ch])) continue;
      diagnostics += warning_line(in.name, song_place(t, ch) +
                                               ": holds notes but is left out: 16 output tracks, the most a "
                                               "song can have, were already written");
    }
  };
  warn_track(conv.stop_track, conv.stop_channel + 1);
  for (int t = conv.stop_track + 1; t <= in.num_tracks; ++t) {
    try {
      next_track(in);
    } catch (const RunError&) {
      return;  // no further track to look at
    }
    decode_track(in, *buf.channels);  // keeps any error to itself
    warn_track(t, 0);
  }
}

}  // namespace peltrix
