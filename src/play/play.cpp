// The player. Notes of one key may overlap (a hand-edited file can do that);
// each keeps its own note-off. A tie struck again on a key whose tie still
// sounds ends the earlier one there. Memory grows only with what is played,
// and playing is capped by kMaxSteps, kMaxEvents and kMaxClocks.
#include "play/play.h"

#include "midi/time_map.h"

#include <algorithm>
#include <queue>
#include <string>

#include "driver/controllers.h"
#include "driver/lengths.h"

namespace peltrix::render {
namespace {

// The controllers an XCMD is read back to: the type, then the value.
constexpr int kXcmdTypeController = controller_with_role(CtrlRole::kXcmdType);
constexpr int kXcmdController = controller_with_role(CtrlRole::kXcmd);

class Player {
 public:
  // `midi` null: nothing is written and only the tempo changes are kept.
  Player(const Song& song, const PlayOptions& opt, Performance& perf, MidiWriter* midi)
      : song_(song), opt_(opt), perf_(perf), midi_(midi) {}

  void play_track(const Track& t, int32_t number) {
    scratch_ = PlayedTrack{};
    out_ = midi_ ? &perf_.tracks.emplace_back() : &scratch_;
    out_->number = number;
    out_->channel = t.channel;
    if (midi_) midi_->begin_track(track_chunk_name(number));
    for (size_t pc : touched_) taken_[pc] = 0;
    touched_.clear();
    // The song may hold other commands than for the track before.
    if (opt_.loops > 0 && taken_.size() < song_.commands.size()) taken_.resize(song_.commands.size());
    for (Tie& tie : tie_) tie = Tie{};
    time_ = 0;
    shift_ = 0;
    const Label& label = song_.labels[static_cast<size_t>(t.label)];
    const auto& cmds = song_.commands;
    size_t& pc = pc_;
    pc = index(t.start);
    size_t ret = 0;
    bool in_call = false;
    const int32_t ch = t.channel;
    for (;;) {
      if (pc >= cmds.size())
        render::fail(label.line, "track " + std::to_string(number) + " runs to the end of the file without FINE");
      const Command& c = cmds[pc];
      if (++steps_ > kMaxSteps)
        fail("playing stopped after " + std::to_string(kMaxSteps) + " commands (a jump that never ends?)");
      switch (c.cmd) {
        case Cmd::kWait:
          wait(c.value, number);
          break;
        case Cmd::kNote: {
          const uint8_t k = sounding(c);
          ++out_->note_count;
          if (picture()) out_->notes.push_back(Note{time_, c.extra, k, c.vel});
          if (c.vel > 0 && midi_) {  // a note-on of velocity 0 would read as a note-off
            emit(kNoteOn | ch, k, c.vel);
            offs_.push(Off{time_ + c.extra, seq_++, k});
          }
          out_->end = std::max(out_->end, time_ + c.extra);
          wait(c.value, number);
          break;
        }
        case Cmd::kTie: {
          const uint8_t k = sounding(c);
          end_tie(k);
          ++out_->note_count;
          tie_[k] = Tie{time_, static_cast<int64_t>(out_->notes.size()), c.vel};
          if (picture()) out_->notes.push_back(Note{time_, 0, k, c.vel});
          if (c.vel > 0) emit(kNoteOn | ch, k, c.vel);
          wait(c.value, number);
          break;
        }
        case Cmd::kEot:
          end_tie(sounding(c));
          wait(c.value, number);
          break;
        case Cmd::kVoice:
          change(Change::kProgram, c);
          emit(kProgram | ch, c.value, -1);
          break;
        case Cmd::kVol:
          change(Change::kVolume, c);
          ctrl(controller_of(c.cmd), c);
          break;
        case Cmd::kPan:
          change(Change::kPan, c);
          ctrl(controller_of(c.cmd), c);
          break;
        case Cmd::kBend:
          change(Change::kBend, c);
          emit(kPitchBend | ch, 0, c.value);
          break;
        case Cmd::kBendr:
          change(Change::kBendRange, c);
          // The registered parameter of the bend range.
          emit(kControl | ch, cc::kRpnCoarse, 0);
          emit(kControl | ch, cc::kRpnFine, kRpnBendRange);
          ctrl(cc::kDataEntry, c);
          break;
        case Cmd::kXcmd:
          emit(kControl | ch, kXcmdTypeController, c.extra);
          ctrl(kXcmdController, c);
          break;
        case Cmd::kKeysh: shift_ = c.value; break;
        case Cmd::kTempo:
          if (!midi_) perf_.tempos.push_back(TempoChange{time_, c.value});
          break;
        case Cmd::kGoto:
          if (opt_.loops > 0 && taken_[pc] < opt_.loops) {
            if (taken_[pc]++ == 0) touched_.push_back(pc);
            pc = jump_target(c);
            continue;
          }
          break;
        case Cmd::kPatt:
          if (in_call) fail("a pattern call inside a pattern (patterns do not nest)");
          ret = pc + 1;
          in_call = true;
          if (picture()) out_->calls.push_back(PatternCall{time_, time_, song_.labels[static_cast<size_t>(c.value)].name});
          pc = jump_target(c);
          continue;
        case Cmd::kPend:
          // Met without a call where the pattern is defined: it plays on.
          if (in_call) {
            in_call = false;
            if (picture()) out_->calls.back().end = time_;
            pc = ret;
            continue;
          }
          break;
        case Cmd::kMemacc: break;  // memory is not modelled; no branch is taken
        case Cmd::kBar:
          if (picture()) perf_.bars.push_back(Marker{time_, c.key | c.vel << 8});
          wait(c.value, number);
          break;
        case Cmd::kFine:
          for (int k = 0; k < 128; ++k) end_tie(static_cast<uint8_t>(k));
          flush_offs(INT64_MAX);
          if (in_call && picture()) out_->calls.back().end = time_;
          out_->end = std::max(out_->end, time_);
          if (midi_) midi_->end_track(out_->end);
          perf_.end = std::max(perf_.end, out_->end);
          return;
        case Cmd::kData:
          fail(quoted(song_.exprs[static_cast<size_t>(c.value)]) + " is not a command (track " +
                           std::to_string(number) + ")");
        case Cmd::kWord:
          fail("a .word that follows no jump or call (track " + std::to_string(number) + ")");
        default:
          // The controller the converter takes the command from, so that a
          // preview converted again gives the same commands.
          if (is_driver_command(c.cmd) && controller_of(c.cmd) >= 0) ctrl(controller_of(c.cmd), c);
          break;
      }
      ++pc;
    }
  }

 private:
  // Stops playing with an error on the line of the command being played.
  [[noreturn]] void fail(std::string what) { render::fail(song_.lines.at(pc_), std::move(what)); }

  void wait(int32_t clocks, int32_t number) {
    time_ += clocks;
    if (time_ > kMaxClocks)
      fail("track " + std::to_string(number) + " plays longer than " + std::to_string(kMaxClocks) +
                       " clocks (a jump that never ends?)");
  }

  uint8_t sounding(const Command& c) {
    const int k = c.key + shift_;
    if (k < 0 || k > 127) fail("the key shift puts the note at key " + std::to_string(k) + ", outside 0 to 127");
    return static_cast<uint8_t>(k);
  }

  size_t jump_target(const Command& c) {
    const Label& l = song_.labels[static_cast<size_t>(c.value)];
    if (l.at < 0) fail("jump to an unknown label " + quoted(l.name));
    return index(l.at);
  }

  // Where the command numbered `n` is held.
  size_t index(int32_t n) {
    if (n < song_.first) fail("jump into a track no longer held");
    return static_cast<size_t>(n - song_.first);
  }

  void end_tie(uint8_t k) {
    Tie& t = tie_[k];
    if (t.start < 0) return;  // an EOT with no tie sounding ends nothing
    if (picture()) out_->notes[static_cast<size_t>(t.note)].length = time_ - t.start;
    if (t.vel > 0) emit(kNoteOff | out_->channel, k, 0);
    t.start = -1;
  }

  void change(Change what, const Command& c) {
    if (picture())
      out_->controls.push_back(Control{time_, static_cast<int64_t>(out_->notes.size()), what, c.value});
  }

  void ctrl(int num, const Command& c) { emit(kControl | out_->channel, num, c.value); }

  // Writes one event at the current time, after every note-off due by then:
  // at one time the notes that end go before anything else.
  void emit(int status, int d1, int d2) {
    flush_offs(time_);
    write(time_, status, d1, d2);
  }
  void flush_offs(int64_t until) {
    while (!offs_.empty() && offs_.top().end <= until) {
      const Off o = offs_.top();
      offs_.pop();
      write(o.end, kNoteOff | out_->channel, o.key, 0);
    }
  }
  void write(int64_t tick, int status, int d1, int d2) {
    if (!midi_) return;
    if (++events_ > kMaxEvents)
      fail("the preview would hold more than " + std::to_string(kMaxEvents) + " MIDI events");
    midi_->event(tick, status, d1, d2);
  }
  bool picture() const { return midi_ && opt_.picture; }

  struct Off {
    int64_t end;
    uint32_t seq;
    uint8_t key;
    bool operator<(const Off& o) const { return end != o.end ? end > o.end : seq > o.seq; }  // earliest on top
  };
  struct Tie {
    int64_t start = -1;  // -1: no tie sounds on the key
    int64_t note = 0;    // its entry in the note list
    uint8_t vel = 0;
  };

  const Song& song_;
  const PlayOptions& opt_;
  Performance& perf_;
  MidiWriter* midi_;
  PlayedTrack scratch_;  // the track while only the tempo changes are gathered
  std::vector<int32_t> taken_;  // per command: how often this GOTO was taken in this track
  std::vector<size_t> touched_;  // the GOTOs taken in this track
  PlayedTrack* out_ = nullptr;
  Tie tie_[128];  // per sounding key
  std::priority_queue<Off> offs_;  // note-offs still to come
  size_t pc_ = 0;  // the command being played
  int64_t time_ = 0;
  int32_t shift_ = 0;
  int64_t steps_ = 0;
  int64_t events_ = 0;
  uint32_t seq_ = 0;
};

// Whether playing the track can meet a TEMPO: one in its text up to its
// FINE, or a jump or call that leaves that text.
bool may_change_tempo(const Song& song, const Track& t) {
  const auto& cmds = song.commands;
  const auto start = static_cast<size_t>(t.start - song.first);
  size_t end = start;
  while (end < cmds.size() && cmds[end].cmd != Cmd::kFine) ++end;
  for (size_t i = start; i < end; ++i) {
    const Command& c = cmds[i];
    if (c.cmd == Cmd::kTempo) return true;
    if (c.cmd == Cmd::kGoto || c.cmd == Cmd::kPatt) {
      const int32_t at = song.labels[static_cast<size_t>(c.value)].at;
      if (at < t.start || at - song.first > static_cast<int64_t>(end)) return true;
    }
  }
  return false;
}

// The tempo changes come first in the file but are met while the tracks
// play: a first pass that writes nothing gathers them, in time order.
void gather_tempos(const Song& song, const PlayOptions& opt, Performance& perf, const std::vector<Track>& tracks) {
  Player gather(song, opt, perf, nullptr);
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (may_change_tempo(song, tracks[i])) gather.play_track(tracks[i], static_cast<int32_t>(i + 1));
  }
  std::stable_sort(perf.tempos.begin(), perf.tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.time < b.time; });
}

}  // namespace

void play_song(const Song& song, const PlayOptions& opt, Performance& perf, TextSink* midi, const Patch* patch) {
  perf = Performance{};
  perf.tbs = song.tbs;
  perf.tracks.reserve(song.tracks.size());
  gather_tempos(song, opt, perf, song.tracks);
  MidiWriter writer(midi, patch);
  writer.header(static_cast<int>(song.tracks.size()) + 1, kClocksPerQuarter * song.tbs);
  writer.tempo_track(perf.tempos);
  Player player(song, opt, perf, &writer);
  for (size_t i = 0; i < song.tracks.size(); ++i) player.play_track(song.tracks[i], static_cast<int32_t>(i + 1));
  std::stable_sort(perf.bars.begin(), perf.bars.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
  perf.bars.erase(std::unique(perf.bars.begin(), perf.bars.end(),
                              [](const Marker& a, const Marker& b) { return a.time == b.time; }),
                  perf.bars.end());
  perf.warnings = song.warnings;
}

namespace {

class TrackByTrack {
 public:
  TrackByTrack(const Song& song, const PlayOptions& opt, Performance& perf, TextSink& midi, const Patch* patch)
      : song_(song), opt_(opt), perf_(perf), writer_(&midi, patch), player_(song, opt_, perf, &writer_) {}

  // Plays the track the song holds now, just read up to its FINE; false
  // when it cannot be played as it is read, and the song must be read whole.
  bool play() {
    // The track starts at its label, the first one since the track before.
    if (song_.first_label < 0) return false;
    const Label& start = song_.labels[static_cast<size_t>(song_.first_label)];
    const auto number = static_cast<int32_t>(labels_.size());
    if (start.at != song_.first || number == kMaxTracks) return false;
    const Track track{song_.first_label, song_.first, start.channel >= 0 ? start.channel : number % 16};
    if (number == 0) {
      definitions_ = song_.definitions;
      perf_.tbs = song_.tbs;
      gather_tempos(song_, opt_, perf_, {track});
      writer_.header(-1, kClocksPerQuarter * song_.tbs);  // the track count is set at the end
      writer_.tempo_track(perf_.tempos);
    } else if (may_change_tempo(song_, track)) {
      return false;  // its tempo changes belong in the tempo track, already written
    }
    player_.play_track(track, number + 1);
    labels_.push_back(track.label);
    return true;
  }

  // Once the whole song is read: whether its header lists the tracks played,
  // and no symbol was defined after the first track's operands were read.
  bool finish() {
    if (labels_.empty() || song_.definitions != definitions_ || song_.tracks.size() != labels_.size()) return false;
    for (size_t i = 0; i < labels_.size(); ++i) {
      if (song_.tracks[i].label != labels_[i]) return false;
    }
    writer_.track_count(static_cast<int>(labels_.size()) + 1);
    return true;
  }

 private:
  const Song& song_;
  const PlayOptions opt_;  // the players keep a reference to it
  Performance& perf_;
  MidiWriter writer_;
  Player player_;
  std::vector<int32_t> labels_;  // where each track played starts
  int32_t definitions_ = 0;      // Song::definitions when the first track was played
};

}  // namespace

bool play_as_read(const std::function<bool(SongReader&, Song&)>& read, const PlayOptions& opt, Performance& perf,
                  TextSink& midi, const Patch* patch) {
  perf = Performance{};
  try {
    Song song;
    SongReader reader(song);
    TrackByTrack tracks(song, opt, perf, midi, patch);
    reader.on_fine([&] {
      if (!tracks.play()) return false;
      reader.let_go();
      return true;
    });
    if (!read(reader, song) || reader.stopped()) return false;
    reader.finish();
    if (!tracks.finish()) return false;
    perf.warnings = std::move(song.warnings);
    return true;
  } catch (const Error&) {
    // Reading the song whole finds the first error in the file and reports it.
  }
  return false;
}

std::vector<Marker> shown_bars(const Performance& perf) {
  // The bar lines are one per clock, the first of a time kept: a text bar
  // number passed over is a bar of no length, which a sequencer never shows.
  std::vector<Marker> out;
  int32_t empty = 0;
  for (size_t i = 0; i < perf.bars.size(); ++i) {
    const Marker& b = perf.bars[i];
    if (i > 0 && b.value > perf.bars[i - 1].value + 1) empty += b.value - perf.bars[i - 1].value - 1;
    out.push_back(Marker{b.time, static_cast<int32_t>(shown_bar(b.value)) - empty});
  }
  return out;
}

}  // namespace peltrix::render
