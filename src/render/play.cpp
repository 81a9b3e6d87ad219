// The player. Notes of one key may overlap (a hand-edited file can do that);
// each keeps its own note-off. A tie struck again on a key whose tie still
// sounds ends the earlier one there. Memory grows only with what is played,
// and playing is capped by kMaxSteps, kMaxEvents and kMaxClocks.
#include "render/play.h"

#include <algorithm>
#include <string>

namespace peltrix::render {
namespace {

[[noreturn]] void fail(int32_t line, std::string what) { throw RenderError{line, std::move(what)}; }

// Plays the tracks one after another; steps_, events_ and seq_ carry on from track to track, so
// the limits and the event order span the whole song, while the state of one track is reset in
// play_track.
class Player {
 public:
  Player(const Song& song, const PlayOptions& opt, Performance& perf)
      : song_(song), opt_(opt), perf_(perf), taken_(song.commands.size()) {}

  void play_track(const Track& t, int32_t number) {
    perf_.tracks.push_back(PlayedTrack{number, t.channel, {}, {}, {}, 0});
    out_ = &perf_.tracks.back();
    // Each track's GOTOs are taken opt_.loops times afresh, and no tie carries over from the
    // previous track.
    std::fill(taken_.begin(), taken_.end(), 0);
    for (int k = 0; k < 128; ++k) tie_[k] = -1;
    time_ = 0;
    shift_ = 0;
    const Label& label = song_.labels[static_cast<size_t>(t.label)];
    const auto& cmds = song_.commands;
    size_t pc = static_cast<size_t>(t.start);
    // One return address: a pattern call may not be made from inside a pattern.
    size_t ret = 0;
    bool in_call = false;
    const int32_t ch = t.channel;
    for (;;) {
      if (pc >= cmds.size())
        fail(label.line, "track " + std::to_string(number) + " runs to the end of the file without FINE");
      const Command& c = cmds[pc];
      if (++steps_ > kMaxSteps)
        fail(c.line, "playing stopped after " + std::to_string(kMaxSteps) + " commands (a jump that never ends?)");
      switch (c.cmd) {
        case Cmd::kWait:
          time_ += c.value;
          // time_ is 64 bits, so one wait can pass kMaxClocks before this check without
          // overflowing.
          if (time_ > kMaxClocks)
            fail(c.line, "track " + std::to_string(number) + " plays longer than " + std::to_string(kMaxClocks) +
                             " clocks (a jump that never ends?)");
          break;
        case Cmd::kNote: {
          const uint8_t k = sounding(c);
          out_->notes.push_back(Note{time_, c.value, k, c.vel});
          if (c.vel > 0) {  // a note-on of velocity 0 would read as a note-off
            emit(time_, 1, 0x90 | ch, k, c.vel, c.line);
            // The note-off goes in at class 0: a note of 24 clocks at 0 ends at order 48, before
            // the order-49 note-on of a note of the same key struck at 24.
            emit(time_ + c.value, 0, 0x80 | ch, k, 0, c.line);
          }
          out_->end = std::max(out_->end, time_ + c.value);
          break;
        }
        case Cmd::kTie: {
          const uint8_t k = sounding(c);
          end_tie(k, c.line);
          // An index, not a pointer: notes may reallocate while the tie sounds.
          tie_[k] = static_cast<int64_t>(out_->notes.size());
          // Length 0 until end_tie, or FINE, sets it.
          out_->notes.push_back(Note{time_, 0, k, c.vel});
          if (c.vel > 0) emit(time_, 1, 0x90 | ch, k, c.vel, c.line);
          break;
        }
        case Cmd::kEot:
          end_tie(sounding(c), c.line);
          break;
        // A program change has one data byte, so d2 is -1.
        case Cmd::kVoice: emit(time_, 1, 0xC0 | ch, c.value, -1, c.line); break;
        case Cmd::kVol: ctrl(7, c); break;
        case Cmd::kPan: ctrl(10, c); break;
        // The first data byte, the low seven bits of the bend, is 0; the value goes in the high
        // byte.
        case Cmd::kBend: emit(time_, 1, 0xE0 | ch, 0, c.value, c.line); break;
        case Cmd::kBendr:
          // Registered parameter 0, the bend range.
          emit(time_, 1, 0xB0 | ch, 101, 0, c.line);
          emit(time_, 1, 0xB0 | ch, 100, 0, c.line);
          ctrl(6, c);
          break;
        case Cmd::kMod: ctrl(1, c); break;
        // The controllers the converter takes these commands from, so that a
        // preview converted again gives the same commands.
        case Cmd::kLfos: ctrl(21, c); break;
        case Cmd::kModt: ctrl(22, c); break;
        case Cmd::kTune: ctrl(24, c); break;
        case Cmd::kLfodl: ctrl(26, c); break;
        case Cmd::kPrio: ctrl(33, c); break;
        case Cmd::kXcmd:
          emit(time_, 1, 0xB0 | ch, 30, c.extra, c.line);
          ctrl(29, c);
          break;
        case Cmd::kKeysh: shift_ = c.value; break;
        case Cmd::kTempo: perf_.tempos.push_back(Marker{time_, c.value}); break;
        case Cmd::kGoto:
          // With loops 0 a GOTO is never taken and play goes on past it; with 2 it jumps twice and
          // is passed over the third time.
          if (taken_[pc] < opt_.loops) {
            ++taken_[pc];
            pc = jump_target(c);
            continue;
          }
          break;
        case Cmd::kPatt:
          if (in_call) fail(c.line, "a pattern call inside a pattern (patterns do not nest)");
          ret = pc + 1;
          in_call = true;
          // Both ends start at the call's clock; PEND, or FINE inside the call, sets the end.
          out_->calls.push_back(PatternCall{time_, time_, song_.labels[static_cast<size_t>(c.label)].name});
          pc = jump_target(c);
          continue;
        case Cmd::kPend:
          // Met without a call where the pattern is defined: it plays on.
          if (in_call) {
            in_call = false;
            out_->calls.back().end = time_;
            pc = ret;
            continue;
          }
          break;
        case Cmd::kMemacc: break;  // memory is not modelled; no branch is taken
        case Cmd::kBar: perf_.bars.push_back(Marker{time_, c.value}); break;
        case Cmd::kFine:
          // Ties still sounding end at FINE's clock.
          for (int k = 0; k < 128; ++k) end_tie(static_cast<uint8_t>(k), c.line);
          if (in_call) out_->calls.back().end = time_;
          out_->end = std::max(out_->end, time_);
          perf_.end = std::max(perf_.end, out_->end);
          return;
        case Cmd::kData:
        case Cmd::kWord:
          fail(c.line, "track " + std::to_string(number) + " runs into data that is no command");
      }
      // Jumps, calls and returns continue above and skip this.
      ++pc;
    }
  }

 private:
  uint8_t sounding(const Command& c) {
    const int k = c.key + shift_;
    // The current key shift applies as the note is played, so a KEYSH affects only what follows it
    // in playing order.
    if (k < 0 || k > 127) fail(c.line, "the key shift puts the note at key " + std::to_string(k) + ", outside 0 to 127");
    return static_cast<uint8_t>(k);
  }

  size_t jump_target(const Command& c) {
    if (c.target < 0) fail(c.line, "jump to an unknown label '" + std::string(song_.labels[static_cast<size_t>(c.label)].name) + "'");
    return static_cast<size_t>(c.target);
  }

  void end_tie(uint8_t k, int32_t line) {
    if (tie_[k] < 0) return;  // an EOT with no tie sounding ends nothing
    Note& n = out_->notes[static_cast<size_t>(tie_[k])];
    n.length = time_ - n.start;
    // A tie of velocity 0 had no note-on, so it gets no note-off.
    if (n.vel > 0) emit(time_, 0, 0x80 | out_->channel, k, 0, line);
    tie_[k] = -1;
  }

  void ctrl(int num, const Command& c) { emit(time_, 1, 0xB0 | out_->channel, num, c.value, c.line); }

  void emit(int64_t tick, int cls, int status, int d1, int d2, int32_t line) {
    if (++events_ > kMaxEvents)
      fail(line, "the preview would hold more than " + std::to_string(kMaxEvents) + " MIDI events");
    // order = tick * 2 + cls: at tick 10 a note-off has 20 and any other event 21; seq keeps
    // emission order within one order.
    MidiEvent e{static_cast<uint64_t>(tick) * 2 + static_cast<uint64_t>(cls), seq_++, 3,
                {static_cast<uint8_t>(status), static_cast<uint8_t>(d1), static_cast<uint8_t>(d2)}};
    if (d2 < 0) e.size = 2;
    out_->events.push_back(e);
  }

  const Song& song_;
  const PlayOptions& opt_;
  Performance& perf_;
  std::vector<int32_t> taken_;  // per command: how often this GOTO was taken
  PlayedTrack* out_ = nullptr;
  int64_t tie_[128];  // per sounding key: the note of the tie that still sounds, or -1
  int64_t time_ = 0;
  int32_t shift_ = 0;
  int64_t steps_ = 0;
  int64_t events_ = 0;
  uint32_t seq_ = 0;
};

}  // namespace

// Tracks are numbered from 1 in the order the song lists them.
void play_song(const Song& song, const PlayOptions& opt, Performance& perf) {
  perf = Performance{};
  perf.tbs = song.tbs;
  perf.tracks.reserve(song.tracks.size());
  Player player(song, opt, perf);
  for (size_t i = 0; i < song.tracks.size(); ++i) player.play_track(song.tracks[i], static_cast<int32_t>(i + 1));
  for (PlayedTrack& t : perf.tracks) {
    // seq is unique, so the order is total and the result does not depend on the sort's stability.
    std::sort(t.events.begin(), t.events.end(), [](const MidiEvent& a, const MidiEvent& b) {
      return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
  }
  // Stable, so markers at one clock keep the order their tracks played them in.
  std::stable_sort(perf.tempos.begin(), perf.tempos.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
  std::stable_sort(perf.bars.begin(), perf.bars.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
  // At one clock only the first bar marker played there stays.
  perf.bars.erase(std::unique(perf.bars.begin(), perf.bars.end(),
                              [](const Marker& a, const Marker& b) { return a.time == b.time; }),
                  perf.bars.end());
}

}  // namespace peltrix::render
