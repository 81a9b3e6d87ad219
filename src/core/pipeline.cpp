// The conversion's pipeline: the stages in their fixed order. The conductor
// list is read once from the first track chunk; tempo reaches the first
// output track only. A list that would overflow is given more room and the
// channel converted again (capacity_retry.h); the warnings' words are in
// warnings.cpp and label_check.cpp, the places they name in places.cpp.
#include "core/pipeline.h"

#include "driver/commands.h"


#include "asm/song_writer.h"
#include "core/capacity_retry.h"
#include "midi/channel_settings.h"
#include "core/diagnostics.h"
#include "core/label_check.h"
#include "events/performance.h"
#include "core/places.h"
#include "core/report_data.h"
#include "core/warnings.h"
#include "events/passes.h"
#include "midi/conductor.h"

namespace peltrix {

namespace {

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
  // Notes of no length the shaping took out, and notes the pedal holds (--sustain).
  Dropped no_length;
  Dropped held;
  // The settings of chunks without notes on a channel that the options merge in.
  const ForeignSettings* foreign = nullptr;
  // The channel's notes as read, for the report.
  ReportScratch scratch;
};

// The channel's own events as read (`buf.lbuf1`: ticks, file order, notes
// with their lengths, the room of `buf.work_capacity`; the track's end in
// its EV_END), before the conductor list is merged in: where the extensions
// that reshape a channel's performance data do so, for the converter and for
// every early stop alike, and where what the driver drops is told, once per
// channel, unless the option that keeps it is on.
void shape_channel(MidiInput& in, Buffers& buf, const Settings& settings, PipelineRun& run, ChannelStep& step) {
  const Extensions& ext = settings.extensions;
  std::vector<uint8_t> merged;
  if (step.foreign && step.foreign->any) {
    merge_settings(buf.lbuf1, buf.lbuf2, buf.work_capacity, *step.foreign, step.chunk, run.conv.channel, merged);
  }
  PerformanceFindings found;
  shape_performance(buf.lbuf1, buf.lbuf2, ext, Clocks{settings.options.tbs, settings.options.exg, in.division}, found,
                    &merged);
  drop_unwritten(buf.lbuf1, merged, ext, ext.expression && found.expression.count > 0);
  step.warnings += performance_warnings(in, run.conv, song_place(step.chunk, run.conv.channel), found, ext);
  step.no_length = found.no_length;
  step.held = found.sustain;
}

// What the assembler or the linker would refuse in the track just made, from
// its list in clocks; the block markers, the same in every track, once.
void check_labels(MidiInput& in, Buffers& buf, const Options& opt, PipelineRun& run, ChannelStep& step) {
  TrackLabels labels;
  follow_labels(buf.lbuf1, labels);
  Conversion& conv = run.conv;
  if (const ChannelScan* c = buf.channels->channel[conv.channel]) {
    find_replaced(c->events, c->count, opt.tbs, in.division, labels);
  }
  const SongTimeOf at = [&](const Event& e) { return song_time(in, conv, tick_of(in, buf, conv, opt.tbs, e)); };
  const std::string where = song_place(step.chunk, conv.channel);
  step.warnings += replaced_warnings(labels, in.name, where, [&](int32_t tick) { return song_time(in, conv, tick); });
  step.warnings += label_warnings(labels, in.name, where, at);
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
  shape_channel(in, buf, settings, run, step);
  if (run.report) report_read(buf.lbuf1, settings.extensions.sustain, step.scratch);
  if (run.stop == Stop::kAfterReading) {
    hand_over(run, conv, step, buf.lbuf1);
    return true;
  }
  step.stage = Stage::kWorkList;
  merge_lists(buf.lbuf1, buf.sbuf1, buf.lbuf2, cap);
  run.console += "Track" + std::to_string(conv.track_no) + " = Midi-Ch." + std::to_string(conv.channel + 1) + "\n";
  scale_events(buf.lbuf2, in.division, opt, in.name, settings.extensions.keep_ends);
  if (run.report) {
    TrackReport& t = run.report->tracks.emplace_back();
    t.track = conv.track_no;
    t.chunk = step.chunk;
    t.channel = conv.channel + 1;
    t.name = printable(buf.channels->name);
    ChannelRead read;
    read.scan = buf.channels->channel[conv.channel];
    read.no_length = step.no_length;
    if (settings.extensions.sustain) read.held_to_pedal = &step.held;
    read.end_time = buf.channels->end_time;
    read.keep_ends = settings.extensions.keep_ends;
    report_scaled(buf.lbuf2, step.scratch, read, in, conv, opt.tbs, t);
  }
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

// The conductor list of the first track chunk, in `buf.sbuf1`.
void read_conductor_list(MidiInput& in, Buffers& buf, const Options& opt, Conversion& conv) {
  in.next_chunk_pos = in.first_chunk_pos;
  try {
    next_track(in);
  } catch (Error& e) {
    e.where = "looking for track chunk 1";
    throw;
  }
  for (;;) {
    int32_t blk_count = conv.blk_count;
    try {
      read_conductor(in, buf.sbuf1, buf.conductor_capacity, opt.tbs, blk_count, conv.meters, &conv.text_markers);
      conv.blk_count = blk_count;
      return;
    } catch (Error& e) {
      if (too_many(e) && grow_conductor_list(buf)) continue;
      e.where = "track chunk 1 (tempo, time signatures and block markers)";
      if (too_many(e)) e.what = too_many_conductor_words(buf.conductor_capacity);
      throw;
    }
  }
}

// Reads every track chunk for the settings of its channels without notes
// that the options merge in. A chunk that cannot be read ends the reading:
// the conversion itself meets it and tells of it.
void gather_settings(MidiInput& in, Buffers& buf, const Extensions& ext, ForeignSettings& foreign) {
  in.next_chunk_pos = in.first_chunk_pos;
  for (int t = 1; t <= in.num_tracks; ++t) {
    try {
      next_track(in);
    } catch (const Error&) {
      break;
    }
    decode_track(in, *buf.channels);
    gather_chunk(*buf.channels, t, ext, foreign);
  }
  in.next_chunk_pos = in.first_chunk_pos;
}

// Every channel of every track chunk, in file and channel order, until 16
// output tracks are made.
void convert_tracks(MidiInput& in, Buffers& buf, SongWriter* w, const Settings& settings, const Options& opt,
                    PipelineRun& run) {
  Conversion& conv = run.conv;
  in.next_chunk_pos = in.first_chunk_pos;
  conv.track_no = 1;
  buf.channels->close_notes = settings.extensions.close_notes;
  buf.channels->keep_held = settings.extensions.sustain;
  // The settings of chunks without notes on a channel, for the options that
  // merge them into the channel's tracks: read in a pass of their own first.
  ForeignSettings foreign;
  if (merges_settings(settings.extensions)) gather_settings(in, buf, settings.extensions, foreign);
  ChannelSettingsLog log;
  log.tbs = opt.tbs;
  log.division = in.division;
  // The first chunk's tempo, which every other chunk's tempo changes are held
  // against: the list itself loses it once the first track is made.
  std::vector<Event>& conductor_tempos = conv.tempos;
  conductor_tempos.clear();
  // The time signatures outside it that bars do not follow, told once.
  MetersElsewhere meters;
  auto tell_meters = [&] {
    run.diagnostics += meters_elsewhere_warning(in, conv, meters);
    if (run.report) report_meters_elsewhere(in, conv, meters, *run.report);
  };
  for (const Event* e = buf.sbuf1; !is_end(*e); ++e) {
    if (e->kind == EV_TEMPO) conductor_tempos.push_back(*e);
  }
  // The tempo reaches the first output track only, the blocks every track:
  // told once the first is made.
  const std::string tempos = tempo_warnings(in, conv, buf.sbuf1, opt.tbs) +
                             block_warnings(in, conv, buf.sbuf1, opt.blk == 1) +
                             text_marker_warnings(in, conv, settings.names.lbl);
  if (run.report) report_tempo(in, conv, buf.sbuf1, opt.tbs, *run.report);

  for (int t = 1; t <= in.num_tracks; ++t) {
    try {
      next_track(in);
    } catch (Error& e) {
      e.where = "looking for track chunk " + std::to_string(t);
      throw;
    }
    decode_track(in, *buf.channels);
    log_chunk(*buf.channels, t, log);
    if (t > 1) {
      const std::vector<Event> not_played = tempos_not_played(conductor_tempos, buf.channels->tempos);
      run.diagnostics += tempo_elsewhere_warning(in, conv, conductor_tempos, not_played, t);
      if (run.report) report_tempo_elsewhere(in, conv, conductor_tempos, not_played, t, *run.report);
      note_meters_elsewhere(conv.meters, buf.channels->meters, t, meters);
    }
    if (run.report) report_sysex(in, conv, buf.channels->sysex, t, *run.report);
    for (int ch = 0; ch < 16; ++ch) {
      conv.channel = static_cast<uint8_t>(ch);
      const size_t mark = run.console.size();
      ChannelStep step;
      step.chunk = t;
      step.foreign = &foreign;
      bool made = false;
      const size_t reported = run.report ? run.report->tracks.size() : 0;
      for (;;) {
        try {
          made = convert_channel(in, buf, w, settings, opt, run, step);
          break;
        } catch (Error& e) {
          if (too_many(e) && grow_work_lists(buf)) {
            run.console.resize(mark);
            step.warnings.clear();
            if (run.report) run.report->tracks.resize(reported);
            continue;
          }
          // Damage found while the track was read belongs to the track, not
          // to the channel that happened to be read first.
          if (e.where.empty()) e.where = e.offset >= 0 ? "track chunk " + std::to_string(t) : song_place(t, ch);
          if (too_many(e)) e.what = too_many_words(step.stage == Stage::kWorkList, buf.work_capacity);
          if (e.msg == Msg::kKeyOff && e.note_key >= 0) {
            e.what = never_released_words(in, conv, e.note_key, e.note_time);
          }
          throw;
        }
      }
      run.diagnostics += channel_warnings(in, *buf.channels, conv, t, step.no_length, settings.extensions.sustain);
      run.diagnostics += step.warnings;
      if (!made) {
        // Notes that all had no length make no track: the channel is lost.
        const ChannelScan* c = buf.channels->channel[ch];
        if (run.report && c) report_no_length_channel(t, ch + 1, *c, in, conv, *run.report);
        continue;
      }
      if (conv.track_no == 1) run.diagnostics += tempos;

      if (++conv.track_no > kMaxTracks) {
        conv.stop_track = t;
        conv.stop_channel = ch;
        tell_meters();
        run.diagnostics += channel_settings_warnings(in, conv, log, settings.extensions, run.report);
        return;
      }
    }
  }
  tell_meters();
  run.diagnostics += channel_settings_warnings(in, conv, log, settings.extensions, run.report);
}

}  // namespace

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
  w.keep_ends = settings.extensions.keep_ends;
  put_symbols(w);
  read_conductor_list(in, buf, opt, run.conv);
  convert_tracks(in, buf, &w, settings, opt, run);
  put_song(w, run.conv.track_no, run.conv.blk_count);
}

void warn_left_out(MidiInput& in, Buffers& buf, const Conversion& conv, std::string& diagnostics, Report* report) {
  if (conv.stop_track == 0) return;
  auto warn_track = [&](int t, int first_channel) {
    for (int ch = first_channel; ch < 16; ++ch) {
      if (!has_notes(buf.channels->channel[ch])) continue;
      diagnostics += left_out_warning(in, t, ch);
      if (report) {
        report_channel(SongChangeKind::kTrackLeftOut, t, ch + 1, notes_read(*buf.channels->channel[ch]), nullptr,
                       nullptr, in, conv, *report);
      }
    }
  };
  warn_track(conv.stop_track, conv.stop_channel + 1);
  for (int t = conv.stop_track + 1; t <= in.num_tracks; ++t) {
    try {
      next_track(in);
    } catch (const Error&) {
      return;  // no further track to look at
    }
    decode_track(in, *buf.channels);  // keeps any error to itself
    warn_track(t, 0);
  }
}

}  // namespace peltrix
