// The warnings' words, in terms a musician reads: the controllers by
// number, the notes by name, the places by bar and beat.
#include "core/warnings.h"

#include <algorithm>
#include <vector>

#include "base/option_table.h"
#include "core/diagnostics.h"
#include "core/places.h"
#include "core/report_data.h"
#include "driver/controllers.h"
#include "driver/labels.h"
#include "driver/tempo.h"

namespace peltrix {
namespace {

// Writes a controller by number only, as "controller 7".
std::string controller(int number) { return "controller " + std::to_string(number); }

}  // namespace

std::string performance_warnings(const MidiInput& in, const Conversion& conv, const std::string& place,
                                 const PerformanceFindings& found, const Extensions& ext) {
  std::string out;
  // A kind of dropped event is warned about only when it occurred and the option that carries it
  // is off.
  auto warn = [&](const Dropped& d, bool kept, const std::string& what) {
    if (d.count == 0 || kept) return;
    out += warning_line(in.name, place + ": " + what);
  };
  // The place of the first dropped event, in song time.
  auto at = [&](const Dropped& d) { return song_time(in, conv, d.first.time); };
  const std::string pedal = controller(cc::kPedal);
  const std::string bendr = controller(controller_of(DriverCmd::kBendr));
  const Dropped& held = found.sustain;
  // The event's kind less EV_NOTE gives the key that is named. The singular or plural wording
  // follows the count.
  warn(held, ext.sustain,
       std::to_string(held.count) + (held.count == 1 ? " note" : " notes") +
           " that the sustain pedal (" + pedal + ") holds past the note-off " + (held.count == 1 ? "ends" : "end") +
           " at the note-off: the driver has no pedal; the first " + note_name(held.first.kind - EV_NOTE) +
           " at " + at(held) + "; " + option_flag(OptionId::kSustain) + " holds such notes to the pedal's release");
  const Dropped& range = found.bend_range;
  // Suppressed when the bend range option is on, since that option writes the range as BENDR.
  warn(range, ext.bend_range,
       "the bend range is set through registered parameter " + std::to_string(kRpnBendRange) + " (controllers " +
           std::to_string(cc::kRpnCoarse) + " and " + std::to_string(cc::kRpnFine) + " at 0, then " +
           std::to_string(cc::kDataEntry) + "), which the driver ignores: it takes the range from " + bendr +
           " only, so the pitch bends play with its own range; " +
           std::to_string(range.count) + (range.count == 1 ? " setting" : " settings") + ", the first " +
           std::to_string(range.first.value) + " semitones at " + at(range) +
           "; " + option_flag(OptionId::kBendRange) + " writes it as " + bendr + " (BENDR)");
  const Dropped& expr = found.expression;
  warn(expr, ext.expression,
       std::to_string(expr.count) + " expression " + (expr.count == 1 ? "change" : "changes") +
           " (" + controller(cc::kExpression) + " other than 127) " + (expr.count == 1 ? "is" : "are") +
           " not played: the driver has volume only; the first, " + std::to_string(expr.first.value) + ", at " +
           at(expr) + "; " + option_flag(OptionId::kExpression) + " folds expression into the volume (" +
           controller(cc::kVolume) + ")");
  // The parameters the driver has nothing for: no option keeps them.
  auto times = [](const Dropped& d, const char* one, const char* many) {
    return std::to_string(d.count) + " " + (d.count == 1 ? one : many);
  };
  const std::string rpn =
      "which controllers " + std::to_string(cc::kRpnCoarse) + " and " + std::to_string(cc::kRpnFine) + " select";
  const Dropped& cents = found.bend_cents;
  // Passing false for the option means these parameters are warned about whenever they occur,
  // because no option keeps them.
  warn(cents, false,
       "the bend range's cents (" + controller(cc::kDataEntryFine) + " after registered parameter " +
           std::to_string(kRpnBendRange) + ") are not played: the driver's bend range is whole semitones; " +
           times(cents, "setting", "settings") + ", the first " + std::to_string(cents.first.value) + " cents at " +
           at(cents));
  const Dropped& fine = found.fine_tuning;
  warn(fine, false,
       "fine tuning (registered parameter " + std::to_string(kRpnFineTuning) + ", " + rpn +
           ") is not played: the driver tunes with " + controller(controller_of(DriverCmd::kTune)) +
           " (TUNE) only; " + times(fine, "setting", "settings") + ", the first at " + at(fine));
  const Dropped& coarse = found.coarse_tuning;
  warn(coarse, false,
       "coarse tuning (registered parameter " + std::to_string(kRpnCoarseTuning) + ", " + rpn +
           ") is not played: the driver has no transposition of a channel; " +
           times(coarse, "setting", "settings") + ", the first at " + at(coarse));
  const Dropped& steps = found.data_steps;
  warn(steps, false,
       "data increment and decrement (" + std::string("controllers ") + std::to_string(cc::kDataIncrement) +
           " and " + std::to_string(cc::kDataDecrement) + ") are not played: the driver takes no step of a "
           "parameter; " + times(steps, "step", "steps") + ", the first at " + at(steps));
  const Dropped& nrpn = found.nonregistered;
  warn(nrpn, false,
       "non-registered parameters (selected by controllers " + std::to_string(cc::kNrpnCoarse) + " and " +
           std::to_string(cc::kNrpnFine) + ") are not played: the driver has none; " +
           times(nrpn, "setting", "settings") + ", the first at " + at(nrpn));
  return out;
}

std::string channel_warnings(const MidiInput& in, const TrackChannels& track, const Conversion& conv, int chunk,
                             const Dropped& no_length, bool sustain) {
  std::string diagnostics;
  const ChannelScan* c = track.channel[conv.channel];
  // A channel with no scan for this track has nothing to warn about.
  if (!c) return diagnostics;
  const std::string place = song_place(chunk, conv.channel);
  // Notes dropped while scanning and notes found to have no length are reported together as one
  // count.
  const int32_t dropped = c->dropped + no_length.count;
  if (dropped > 0) {
    // Names whichever source's first note is earlier. It falls back to the no-length note when the
    // channel dropped none, and otherwise to the channel's own note.
    const Event& e =
        c->dropped == 0 || (no_length.count > 0 && no_length.first.time < c->first_dropped.time) ? no_length.first
                                                                                                  : c->first_dropped;
    std::string held;
    // Notes under the pedal are pointed out only while sustain is off, because with it on they are
    // held instead.
    if (c->dropped_held > 0 && !sustain) {
      held = "; " + std::to_string(c->dropped_held) + (c->dropped_held == 1 ? " of them starts" : " of them start") +
             " under the sustain pedal, which " + option_flag(OptionId::kSustain) + " holds to the pedal's release";
    }
    diagnostics += warning_line(
        in.name, place + ": " + std::to_string(dropped) + (dropped == 1 ? " note" : " notes") +
                     " of no length (note-off at the time of the note-on) left out, " +
                     (dropped == 1 ? "" : "the first ") + note_name(e.kind - EV_NOTE) + " at " +
                     song_time(in, conv, e.time) + held);
  }
  if (c->doubled > 0) {
    const Event& e = c->first_doubled;
    const std::string key = note_name(e.kind - EV_NOTE);
    diagnostics += warning_line(
        in.name, place + ": " +
                     (c->doubled == 1
                          ? "a second note-on of " + key + " at the same tick, " + song_time(in, conv, e.time) +
                                ", is played as one note with the first"
                          : std::to_string(c->doubled) +
                                " second note-ons of a key at the same tick are played as one note with the "
                                "first; the first of them " + key + " at " + song_time(in, conv, e.time)));
  }
  // The notes never released, one line for the channel: the first of them,
  // and those that start at the end of the track, which have no length there.
  if (c->closed > 0) {
    // The single-note wording uses the first stored note. The loop below finds the earliest by
    // time and counts the notes that start exactly at the track's end.
    const Event& e = c->closed_notes[0];
    int32_t at_end = 0;
    const Event* first_at_end = nullptr;
    const Event* first = &e;
    for (int i = 0; i < c->closed; ++i) {
      const Event& n = c->closed_notes[i];
      if (n.time < first->time) first = &n;
      if (n.time != track.end_time) continue;
      // first_at_end is the first such note in storage order, which may differ from the earliest.
      if (at_end++ == 0) first_at_end = &n;
    }
    const std::string option = option_flag(OptionId::kCloseNotes);
    const std::string end = song_time(in, conv, track.end_time);
    std::string what;
    // One note: if it starts at the end of its track the option leaves it out; otherwise the
    // option ends it there.
    if (c->closed == 1) {
      what = "note " + note_name(e.kind - EV_NOTE) + " at " + song_time(in, conv, e.time) + " is never released; " +
             option + " " +
             (at_end == 0 ? "ends it at the end of its track, " + end
                          : std::string("leaves it out: it starts at the end of its track"));
    } else {
      what = std::to_string(c->closed) + " notes are never released, the first " + note_name(first->kind - EV_NOTE) +
             " at " + song_time(in, conv, first->time) + "; " + option + " ends them at the end of their track, " + end;
      // With several notes, those starting at the track's end are named apart, because the option
      // leaves them out rather than ending them.
      if (at_end > 0) {
        what += (at_end == 1 ? ", and leaves out the one (" : ", and leaves out the " + std::to_string(at_end) +
                                                                   " (the first ") +
                note_name(first_at_end->kind - EV_NOTE) + ") that " + (at_end == 1 ? "starts" : "start") + " there";
      }
    }
    diagnostics += warning_line(in.name, place + ": " + what);
  }
  return diagnostics;
}

std::string meters_elsewhere_warning(const MidiInput& in, const Conversion& conv, const MetersElsewhere& found) {
  // No signatures outside chunk 1 means no warning.
  if (found.count == 0) return "";
  std::string what = "track chunk " + std::to_string(found.chunk) + ": " + song_time(in, conv, found.first.time) +
                     ": a time signature of " + meter_words(found.first) +
                     " outside track chunk 1 is not followed: bars are counted from the time signatures of track "
                     "chunk 1, in the text and in every message";
  // The count is added only when there is more than one.
  if (found.count > 1) what += "; " + std::to_string(found.count) + " such time signatures in the song";
  return warning_line(in.name, what);
}

std::string tempo_elsewhere_warning(const MidiInput& in, const Conversion& conv, const std::vector<Event>& conductor,
                                    const std::vector<Event>& not_played, int chunk) {
  // Empty list, no warning. Otherwise the first change is named, and first_chunk_bpm gives chunk
  // 1's tempo at that tick.
  if (not_played.empty()) return "";
  const Event& e = not_played.front();
  std::string what = "track chunk " + std::to_string(chunk) + ": " + song_time(in, conv, e.time) +
                     ": a tempo change to " + std::to_string(bpm_of(e.value)) +
                     " beats per minute is not played: the tempo is read from track chunk 1 only, which has " +
                     std::to_string(first_chunk_bpm(conductor, e.time)) + " there";
  if (not_played.size() > 1) {
    // With several changes the last one's place is added too, giving the span in this chunk.
    what += "; " + std::to_string(not_played.size()) + " such tempo changes in the chunk, the last at " +
            song_time(in, conv, not_played.back().time);
  }
  return warning_line(in.name, what + "; move them to track chunk 1");
}

std::string tempo_warnings(const MidiInput& in, const Conversion& conv, const Event* conductor, int32_t tbs) {
  // One line for all of them, however many a ramp holds: the first, the
  // number and the range of beats per minute.
  int32_t count = 0;
  const Event* first = nullptr;
  int64_t low = 0, high = 0;
  // Walks the conductor list up to its end event. Non-tempo events and non-positive values are
  // skipped, as are tempos whose operand fits.
  for (const Event* e = conductor; !is_end(*e); ++e) {
    if (e->kind != EV_TEMPO || e->value <= 0) continue;
    const int64_t bpm = bpm_of(e->value);
    if (tempo_fits(bpm, tbs)) continue;
    // The first misfit in list order is the one explained in detail. low and high track the range
    // over all misfits.
    if (count++ == 0) {
      first = e;
      low = high = bpm;
    }
    low = std::min(low, bpm);
    high = std::max(high, bpm);
  }
  if (count == 0) return "";
  const int64_t bpm = bpm_of(first->value);
  // The operand before storing and the byte actually kept are both shown, and the kept byte is
  // given only when the operand exceeds 255.
  const int64_t v = tempo_operand(bpm, tbs);
  const uint8_t b = stored_byte(v);
  std::string what = "track chunk 1: " + song_time(in, conv, first->time) + ": the tempo " + std::to_string(bpm) +
                     " beats per minute does not fit TEMPO's byte (" + std::to_string(bpm) + "*tbs/2 is " +
                     std::to_string(v) + (v > 255 ? ", of which the byte keeps " + std::to_string(b) : "") + "): " +
                     (b == 0 ? std::string("the driver's clock stands still there")
                             : "the driver plays " + std::to_string(played_bpm(b, tbs)) + " beats per minute");
  if (count > 1) {
    what += "; " + std::to_string(count) + " tempo changes do not fit, from " + std::to_string(low) + " to " +
            std::to_string(high) + " beats per minute";
  }
  return warning_line(in.name, what);
}

std::string block_warnings(const MidiInput& in, const Conversion& conv, const Event* conductor, bool table) {
  constexpr int kByte = 256;  // markers a byte numbers
  std::string out;
  int markers = 0;
  // Counts block markers of all four kinds in conductor order, so the count matches their
  // numbering.
  for (const Event* e = conductor; !is_end(*e); ++e) {
    if (e->kind != EV_MARK_LABEL && e->kind != EV_MARK_END && e->kind != EV_MARK_REPEAT && e->kind != EV_MARK_START)
      continue;
    ++markers;
    const std::string at = "track chunk 1: " + song_time(in, conv, e->time) + ": ";
    // Only with the block table (-B): at the 256th marker the header's byte count wraps. For
    // example, 300 blocks assemble as 300 % 256 = 44.
    if (markers == kByte && table) {
      out += warning_line(in.name, at + "the 256th block marker: the song header's block count is a byte, so with "
                                        "-B it assembles as " + std::to_string(conv.blk_count % kByte) + " for the " +
                                        std::to_string(conv.blk_count) + " blocks of the song");
    }
    // The 257th marker is warned about with or without the table, since its number wraps to that
    // of the first.
    if (markers == kByte + 1) {
      out += warning_line(in.name, at + "the 257th block marker is numbered as the first (a marker's number is a "
                                        "byte), so every track writes the label B1 twice; the output will not "
                                        "assemble: keep to 256 block markers");
    }
  }
  return out;
}

std::string text_marker_warnings(const MidiInput& in, const Conversion& conv, const std::string& lbl) {
  std::string out;
  for (const TextMarker& m : conv.text_markers) {
    const char* what = m.type == 2 ? "a copyright notice" : m.type == 3 ? "a track name" : "an instrument name";
    const char* begins = m.kind == EV_MARK_START ? "[" : m.kind == EV_MARK_REPEAT ? "][" : m.kind == EV_MARK_END ? "]" : ":";
    const std::string number = std::to_string(m.block);
    std::string made;
    // Start and label markers open a numbered block with a label in every track. Repeat and end
    // markers make the tracks jump back.
    if (m.kind == EV_MARK_START || m.kind == EV_MARK_LABEL) {
      made = "starts block " + number + ": every track gets the label " + lbl + "_<track>" +
             label_suffix(LabelKind::kBlock, static_cast<uint32_t>(m.block)) + " there (" + lbl + "_1" +
             label_suffix(LabelKind::kBlock, static_cast<uint32_t>(m.block)) +
             " in track 1), and every later block is numbered one higher";
    } else {
      made = "is marker " + number + ": every track jumps back from there";
    }
    out += warning_line(in.name, "track chunk 1: " + song_time(in, conv, m.time) + ": " + what + " (meta event " +
                                     std::to_string(m.type) + ") that begins with '" + begins +
                                     "' is read as a block marker and " + made +
                                     "; if it is no marker, begin it otherwise (block markers are text or marker "
                                     "events)");
  }
  return out;
}

namespace {

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& words) {
  // Separators go before every word but the first, and " and " goes before the last: {a, b, c}
  // gives "a, b and c". An empty list gives "".
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
    out += words[i];
  }
  return out;
}

}  // namespace

std::string channel_settings_warnings(const MidiInput& in, const Conversion& conv, const ChannelSettingsLog& log,
                                      const Extensions& ext, Report* report) {
  // What the option that keeps a group of settings says it does; a group an
  // option already carries is not missing (with --channel-settings the
  // pedal, expression and parameters are copied, and the performance
  // warnings tell what becomes of them).
  struct Group {
    OptionId option;
    bool on;
    const char* advice;  // after the option's spelling
  };
  // The channel-settings group is on only with its own option. The other three are also on when
  // channel settings are copied, so they are not warned about twice.
  const Group groups[] = {
      {OptionId::kChannelSettings, ext.channel_settings, " writes them into every track of the channel"},
      {OptionId::kSustain, ext.sustain || ext.channel_settings,
       " holds the notes of every track of the channel to the pedal"},
      {OptionId::kExpression, ext.expression || ext.channel_settings,
       " folds it into the volume of every track of the channel"},
      {OptionId::kBendRange, ext.bend_range || ext.channel_settings,
       " writes the bend range as BENDR into every track of the channel"},
  };
  std::string out;
  // For each chunk that sets a channel but holds no notes on it, lists the settings no track
  // received, one warning per group whose option is off.
  for (const ChunkSettings& n : log.note_less) {
    const std::vector<LostSetting> lost = lost_settings(log, n);
    for (const Group& g : groups) {
      if (g.on) continue;
      std::vector<std::string> words;
      std::vector<int> chunks;
      const Event* first = nullptr;
      for (const LostSetting& l : lost) {
        OptionId id;
        // A lost setting belongs to this group only when option_keeping names this group's option.
        if (!option_keeping(l.kind, id) || id != g.option) continue;
        // Kind -1 is the program and -2 is pitch bend; other kinds are named by setting_words.
        const std::string w = l.kind == -1 ? "the program" : l.kind == -2 ? "pitch bend" : setting_words(l.kind);
        // Words and chunk numbers are deduplicated, so a setting lost in several chunks is named
        // once.
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
        for (const int c : l.chunks) {
          if (std::find(chunks.begin(), chunks.end(), c) == chunks.end()) chunks.push_back(c);
        }
        // Keeps the earliest first event across the group's settings, and that event places the
        // warning.
        if (!first || l.first.time < first->time) first = &l.first;
      }
      // Skipping empty groups here also guarantees first is set below.
      if (words.empty()) continue;
      // Chunks are sorted so they are listed in ascending order.
      std::sort(chunks.begin(), chunks.end());
      std::vector<std::string> chunk_names;
      for (const int c : chunks) chunk_names.push_back(std::to_string(c));
      const bool one = words.size() == 1;
      const std::string chunk_words = (chunks.size() == 1 ? "track chunk " : "track chunks ") + joined(chunk_names);
      const std::string what = song_time(in, conv, first->time) + ": " + joined(words) + (one ? " is" : " are") +
                               " set in a chunk without notes on the channel, so no output track has " +
                               (one ? "it" : "them") + ", and the notes of " + chunk_words +
                               " on the channel play without " + (one ? "it" : "them") + "; " + option_flag(g.option) + g.advice;
      out += warning_line(in.name, song_place(n.chunk, n.channel) + ": " + what);
      if (report) {
        SongChange c;
        c.kind = SongChangeKind::kSettingsLost;
        c.chunk = n.chunk;
        // The report's channel is stored one higher than the value passed to song_place in the
        // warning above.
        c.channel = n.channel + 1;
        c.count = static_cast<int32_t>(words.size());
        c.tick = first->time;
        const BarBeat at = bar_beat(in, conv, first->time);
        // A lost setting has a single place, so the first and last bar and beat are the same.
        c.bar = c.last_bar = static_cast<int32_t>(at.bar);
        c.beat = c.last_beat = static_cast<int32_t>(at.beat);
        // The report line reuses the warning's own words, and song_change_words prints them after
        // the place.
        c.what = what;
        report->song.push_back(c);
      }
    }
  }
  return out;
}

std::string left_out_warning(const MidiInput& in, int chunk, int channel) {
  return warning_line(in.name, song_place(chunk, channel) +
                                   ": holds notes but is left out: " + std::to_string(kMaxTracks) +
                                   " output tracks, the most a song can have, were already written");
}

std::string never_released_words(const MidiInput& in, const Conversion& conv, int key, int32_t tick) {
  return "note " + note_name(key) + " at " + song_time(in, conv, tick) +
         " is never released (no note-off before the end of its track); add the note-off, or " +
         option_flag(OptionId::kCloseNotes) + " ends such a note at the end of its track";
}

}  // namespace peltrix
