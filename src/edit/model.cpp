// Turns a song, as the text reader read it (with what its lines wrote),
// back into the events the converter turns into it. Each track is walked
// command by command in text order, with its labels where they stand: bar
// lines, waits each as written, jumps with their targets, pattern
// definitions and calls.
#include "edit/model.h"

#include <algorithm>
#include <cstdint>

#include "driver/commands.h"
#include "driver/controllers.h"
#include "driver/labels.h"
#include "driver/lengths.h"
#include "driver/note_names.h"
#include "driver/operands.h"
#include "midi/midi_writer.h"
#include "text/lexing.h"

namespace peltrix::render::edit {
namespace {

// What the walk puts out, at a clock: replayed as it stands for a pattern call.
struct Emission {
  enum Kind : uint8_t { kNote, kTie, kEot, kMessage } kind;
  int64_t at;
  int32_t length;  // kNote
  uint8_t a, b;    // key and velocity; kMessage: the two data bytes
  uint8_t status;  // kMessage
  bool two = true;  // kMessage: with its second data byte
};

// The waits the converter writes for a gap of `gap` clocks with no event in it.
std::vector<int> waits_of_gap(int64_t gap) {
  std::vector<int> w;
  split_gap(gap, [&w](int length) { w.push_back(length); });
  return w;
}

// A label of a track, after "<label>_<track>": what it is and its number.
struct TrackLabel {
  LabelKind kind = LabelKind::kTrack;
  int32_t number = 0;
  bool known = false;
};

TrackLabel track_label(std::string_view suffix) {
  TrackLabel l;
  uint32_t n = 0;
  l.known = read_label_suffix(suffix, l.kind, n) && n <= INT32_MAX;
  l.number = static_cast<int32_t>(n);
  return l;
}

class Walker {
 public:
  Walker(const Song& song, const SongSettings& settings, const Extras& extras, Model& model, const TrackDone* done)
      : song_(song), lbl_(settings.label), extras_(extras), model_(model), done_(done) {}

  void walk();

 private:
  void leave_out(int32_t n, std::string what) { model_.left_out.push_back(Warning{n, std::move(what), "", 0}); }
  void walk_track(const Track& t, int32_t number, int32_t end);
  void bar_line();
  void define(const Label& l, int32_t n);
  void command(size_t i);
  void note(const Command& c, int32_t n);
  void jump(Cmd jump, const Command& c, int32_t n);
  void start_track(int32_t number, int32_t channel, int32_t n);
  void end_track();
  // What a label is to this track: known only for "<label>_<track>" and a suffix the writer writes.
  TrackLabel own_label(std::string_view name) const {
    return starts_with(name, track_prefix_) ? track_label(name.substr(track_prefix_.size())) : TrackLabel{};
  }
  std::string_view written(size_t i, int k) const {
    const int32_t e = song_.written[i].expr[k];
    return e < 0 ? std::string_view() : song_.exprs[static_cast<size_t>(e)];
  }

  // Everything that puts out an event first closes the run of waits before it.
  void event_here();
  void emit(const Emission& e);
  void message(int status, int d1, int d2 = -1);
  void controller(int number, int64_t value, int32_t n);
  // Sets a piece of the writer's state through its controller when the text
  // needs another value than the writer holds.
  void set_state(CtrlRole role, int64_t want, int32_t n);
  void emit_extras();
  void replay(std::string_view name, int32_t n);

  const Song& song_;
  const std::string& lbl_;
  const Extras& extras_;
  Model& model_;
  const TrackDone* done_;  // null: every track keeps its events

  EditTrack* track_ = nullptr;
  std::string track_prefix_;  // "<label>_<track>"
  int64_t now_ = 0;
  std::vector<int> waits_;  // the run of wait lines since the last event
  std::vector<Emission> emitted_;
  int64_t last_control_at_ = -1;  // the clock and number of the last controller put out
  int last_control_ = -1;
  bool started_ = false;  // a command other than the initial volume was read

  HiddenState state_;  // the writer's state, which the text does not show

  int32_t goto_block_ = -1;  // the block a marker's GOTO named

  // The bar just commented, whose added controllers are due at its first line.
  int32_t bar_ = -1;
  bool extras_due_ = false;
  bool in_call_ = false;  // a PATT stands for this bar

  // A pattern as the text defines it: its events and, in the first track,
  // its tempos, which every call plays again.
  struct Recording {
    size_t from = 0, to = 0;
    int64_t start = 0, length = 0;
    bool open = true;
    size_t tempos_from = 0, tempos_to = 0;
  };
  std::map<std::string, Recording, std::less<>> patterns_;
  Recording* recording_ = nullptr;
};

void Walker::walk() {
  // The tracks in text order, each up to its FINE, the next track or the
  // song header, whichever comes first.
  std::vector<const Track*> tracks;
  for (const Track& t : song_.tracks) tracks.push_back(&t);
  std::stable_sort(tracks.begin(), tracks.end(), [](const Track* a, const Track* b) { return a->start < b->start; });
  int32_t header = song_.end();
  if (const auto it = song_.label_ids.find(song_.name); it != song_.label_ids.end())
    header = song_.labels[static_cast<size_t>(it->second)].at;
  const std::string prefix = lbl_ + "_";
  for (size_t k = 0; k < tracks.size(); ++k) {
    const Track& t = *tracks[k];
    if (k > 0 && t.start == tracks[k - 1]->start) continue;  // named twice in the header
    int32_t end = k + 1 < tracks.size() ? tracks[k + 1]->start : song_.end();
    if (header > t.start && header < end) end = header;
    // The number the track's label gives, "<label>_<n>"; else its place.
    const std::string_view name = song_.labels[static_cast<size_t>(t.label)].name;
    int number = static_cast<int>(k) + 1;
    if (starts_with(name, prefix) && all_digits(name.substr(prefix.size())))
      small_number(name.substr(prefix.size()), 2, number);
    walk_track(t, number, end);
  }
}

void Walker::walk_track(const Track& t, int32_t number, int32_t end) {
  // What stands before each command: labels and lines that hold none, in
  // the order of the text.
  struct Before {
    int32_t at, line;
    const Label* label;  // null: a line with no MIDI form
  };
  // Those above the track's label (the symbol block's) are not the track's.
  const int32_t from = song_.labels[static_cast<size_t>(t.label)].line;
  std::vector<Before> before;
  for (const Label& l : song_.labels)
    if (l.at >= t.start && l.at < end && l.line > from) before.push_back(Before{l.at, l.line, &l});
  for (const auto& [line, at] : song_.other_lines)
    if (at >= t.start && at < end && line > from) before.push_back(Before{at, line, nullptr});
  std::stable_sort(before.begin(), before.end(),
                   [](const Before& a, const Before& b) { return a.at != b.at ? a.at < b.at : a.line < b.line; });
  start_track(number, t.channel, song_.labels[static_cast<size_t>(t.label)].line);
  size_t next = 0;
  for (int32_t i = t.start; i < end; ++i) {
    for (; next < before.size() && before[next].at == i; ++next) {
      if (before[next].label) {
        define(*before[next].label, before[next].line);
      } else {
        leave_out(before[next].line, "has no MIDI form; left out");
      }
    }
    const size_t at = static_cast<size_t>(i - song_.first);
    if (song_.commands[at].cmd == Cmd::kFine) {
      end_track();
      return;
    }
    command(at);
  }
  leave_out(end < song_.end() ? song_.written[static_cast<size_t>(end - song_.first)].line : 0,
            "the last track has no FINE; it ends here");
  end_track();
}

void Walker::bar_line() {
  event_here();
  track_->bars.push_back(now_);
  bar_ = static_cast<int32_t>(track_->bars.size()) - 1;
  extras_due_ = true;
  in_call_ = false;
}

void Walker::define(const Label& label, int32_t n) {
  const std::string_view name = label.name;
  const TrackLabel l = own_label(name);
  if (!l.known || l.kind == LabelKind::kTrack) {
    leave_out(n, "the label " + quoted(name) + " is none the converter writes; left out");
    return;
  }
  switch (l.kind) {
    case LabelKind::kPattern: {
      Recording& r = patterns_[std::string(name)];
      r = Recording{emitted_.size(), 0, now_, 0, true, model_.tempos.size(), 0};
      recording_ = &r;
      if (extras_due_) emit_extras();
      return;
    }
    case LabelKind::kBlock:
      event_here();
      track_->blocks.push_back(BlockMark{now_, l.number, goto_block_, n});
      goto_block_ = -1;
      return;
    case LabelKind::kLabel:
      event_here();
      controller(controller_with_role(CtrlRole::kLabel), l.number, n);
      return;
    case LabelKind::kLoop:
      event_here();
      controller(controller_with_role(CtrlRole::kXcmdType), kLoopStart, n);
      state_.xcmd_type = kLoopStart;
      return;
    case LabelKind::kTrack:
      return;
  }
}

void Walker::start_track(int32_t number, int32_t channel, int32_t n) {
  model_.tracks.push_back(EditTrack{});
  track_ = &model_.tracks.back();
  track_->number = number;
  track_->channel = channel;
  track_->line = n;
  track_prefix_ = lbl_ + "_" + std::to_string(number);
  now_ = 0;
  waits_.clear();
  emitted_.clear();
  last_control_at_ = last_control_ = -1;
  started_ = false;
  state_ = HiddenState{};
  goto_block_ = -1;
  bar_ = -1;
  extras_due_ = false;
  in_call_ = false;
  patterns_.clear();
  recording_ = nullptr;
}

void Walker::end_track() {
  event_here();
  EditTrack& t = *track_;
  t.end = now_;
  const int64_t end_tick = now_ * kTicksPerClock;
  t.end_tick = end_tick;
  size_t count = emitted_.size();
  for (const Emission& e : emitted_) count += e.kind == Emission::kNote ? 1 : 0;
  t.events.reserve(count);
  const char on_status = char(kNoteOn | t.channel), off_status = char(kNoteOff | t.channel);
  for (const Emission& e : emitted_) {
    const int64_t on = e.at * kTicksPerClock;
    switch (e.kind) {
      case Emission::kNote: {
        int64_t off = (e.at + e.length) * kTicksPerClock;
        // The converter gives a note of less than a clock one clock, also
        // when that takes it past its track's end: such a note ends within
        // the last clock.
        if (off > end_tick) off = end_tick + 1;
        t.end_tick = std::max(t.end_tick, off);
        t.events.push_back({on, 1, 3, {on_status, char(e.a), char(e.b)}});
        t.events.push_back({off, 0, 3, {off_status, char(e.a), char(0x40)}});
        break;
      }
      case Emission::kTie:
        t.events.push_back({on, 1, 3, {on_status, char(e.a), char(e.b)}});
        break;
      case Emission::kEot:
        t.events.push_back({on, 0, 3, {off_status, char(e.a), char(0x40)}});
        break;
      case Emission::kMessage:
        t.events.push_back({on, 1, uint8_t(e.two ? 3 : 2), {char(e.status | t.channel), char(e.a), char(e.two ? e.b : 0)}});
        break;
    }
  }
  if (done_) (*done_)(t);
  track_ = nullptr;
}

void Walker::event_here() {
  if (extras_due_) emit_extras();
  if (waits_.empty()) return;
  // The waits a single gap gives are the converter's own; any other run was
  // split by events that only wait, which are put back at the splits.
  int64_t at = now_;
  for (int w : waits_) at -= w;
  size_t i = 0;
  while (i < waits_.size()) {
    size_t j = waits_.size();
    for (; j > i + 1; --j) {
      int64_t sum = 0;
      for (size_t k = i; k < j; ++k) sum += waits_[k];
      const std::vector<int> fill = waits_of_gap(sum);
      if (std::equal(fill.begin(), fill.end(), waits_.begin() + static_cast<std::ptrdiff_t>(i),
                     waits_.begin() + static_cast<std::ptrdiff_t>(j)))
        break;
    }
    for (size_t k = i; k < j; ++k) at += waits_[k];
    if (j < waits_.size()) emit(Emission{Emission::kMessage, at, 0, uint8_t(kSpareControllers[0]), 0, kControl});
    i = j;
  }
  waits_.clear();
}

void Walker::emit(const Emission& e) {
  if (e.kind == Emission::kMessage && e.status == kControl) {
    // The converter keeps one of two like controllers side by side at one
    // clock; two that the text shows had another between them.
    if (last_control_at_ == e.at && last_control_ == e.a)
      emitted_.push_back(Emission{Emission::kMessage, e.at, 0, uint8_t(kSpareControllers[0]), 1, kControl});
    last_control_at_ = e.at;
    last_control_ = e.a;
  }
  emitted_.push_back(e);
}

void Walker::message(int status, int d1, int d2) {
  Emission e{Emission::kMessage, now_, 0, uint8_t(d1), uint8_t(d2 < 0 ? 0 : d2), uint8_t(status)};
  e.two = d2 >= 0;
  emit(e);
}

void Walker::controller(int number, int64_t v, int32_t n) {
  if (v < 0 || v > 127) {
    leave_out(n, "the value " + std::to_string(v) + " does not fit a controller (0 to 127); written as " +
                     std::to_string(std::clamp<int64_t>(v, 0, 127)));
    v = std::clamp<int64_t>(v, 0, 127);
  }
  message(kControl, number, static_cast<int>(v));
}

void Walker::set_state(CtrlRole role, int64_t want, int32_t n) {
  int32_t& held = *state_.piece(role);
  if (held == want) return;
  controller(controller_with_role(role), want, n);
  held = static_cast<int32_t>(std::clamp<int64_t>(want, 0, 127));
}

void Walker::emit_extras() {
  extras_due_ = false;
  if (in_call_ || !track_) return;
  const auto it = extras_.find({track_->number, bar_});
  if (it == extras_.end()) return;
  for (int32_t k = 0; k < it->second; ++k) {
    // Each bar's controllers differ from every other bar's.
    const size_t spare = std::size(kSpareControllers) - 1;  // the first splits waits
    const size_t bar = static_cast<size_t>(bar_);
    const int number = kSpareControllers[1 + (bar / 128 + static_cast<size_t>(k)) % spare];
    emit(Emission{Emission::kMessage, track_->bars[bar], 0, uint8_t(number), uint8_t(bar % 128), kControl});
  }
}

void Walker::command(size_t i) {
  const Command& c = song_.commands[i];
  const int32_t n = song_.written[i].line;
  bool ok = true;
  auto value = [&](int k) -> int64_t {
    try {
      return evaluate(song_, written(i, k), n);
    } catch (const Error& e) {
      leave_out(n, e.what + "; left out");
      ok = false;
      return 0;
    }
  };
  // An operand written against a symbol of the song ("<x>*<label>_mvl/mxv"):
  // its value as written, true in `as_written`; otherwise what the driver takes.
  auto scaled = [&](Operands form, bool* as_written = nullptr) -> int64_t {
    std::string_view v;
    if (operand_value(written(i, 0), form, lbl_, v)) {
      try {
        const int64_t x = evaluate(song_, v, n);
        if (as_written) *as_written = true;
        return x;
      } catch (const Error&) {
        // Not a whole expression before the symbol: the value the driver takes.
      }
    }
    return value(0);
  };

  switch (c.cmd) {
    case Cmd::kBar:
      bar_line();
      return;
    case Cmd::kData:
      return leave_out(n, "is data, not a command; left out");
    case Cmd::kWord:
      return leave_out(n, "a .word that follows no jump; left out");
    case Cmd::kWait:
      waits_.push_back(c.value);
      now_ += c.value;
      return;
    case Cmd::kPend:
      event_here();
      if (recording_) {
        recording_->to = emitted_.size();
        recording_->length = now_ - recording_->start;
        recording_->open = false;
        recording_->tempos_to = model_.tempos.size();
        recording_ = nullptr;
      }
      return;
    default:
      break;
  }
  if (c.cmd == Cmd::kPatt) extras_due_ = false;  // the call's bar is the pattern's
  event_here();
  if (c.cmd == Cmd::kVol && !started_) {
    // The initial volume line the converter writes when no volume comes first.
    started_ = true;
    std::string_view v;
    if (operand_value(written(i, 0), Operands::kVolume, lbl_, v) && v == "127") return;
  }
  started_ = true;
  switch (c.cmd) {
    case Cmd::kNote:
    case Cmd::kTie:
    case Cmd::kEot:
      note(c, n);
      return;
    case Cmd::kVoice: {
      const int64_t v = value(0);
      if (!ok) return;
      if (v < 0 || v > 127) return leave_out(n, "a program is 0 to 127; left out");
      message(kProgram, static_cast<int>(v));
      return;
    }
    case Cmd::kBend: {
      const int64_t v = value(0);
      if (!ok) return;
      if (v < 0 || v > 127) return leave_out(n, "a bend is c_v-64 to c_v+63; left out");
      message(kPitchBend, 0, static_cast<int>(v));
      return;
    }
    case Cmd::kVol: {
      const int64_t v = scaled(Operands::kVolume);
      if (ok) controller(controller_of(c.cmd), v, n);
      return;
    }
    case Cmd::kPan:
    case Cmd::kBendr:
    case Cmd::kMod:
    case Cmd::kLfos:
    case Cmd::kLfodl:
    case Cmd::kModt:
    case Cmd::kTune:
    case Cmd::kPrio: {
      const int64_t v = value(0);
      if (ok) controller(controller_of(c.cmd), v, n);
      return;
    }
    case Cmd::kXcmd: {
      const int64_t v = value(0);
      if (!ok) return;
      set_state(CtrlRole::kXcmdType, c.extra, n);
      controller(controller_with_role(CtrlRole::kXcmd), v, n);
      return;
    }
    case Cmd::kKeysh: {
      std::string_view v;
      if (operand_value(written(i, 0), Operands::kKeyShift, lbl_, v) && (v == "+0" || v == "-0")) return;
      leave_out(n, "a key shift other than " + lbl_ + std::string(kKeySymbol) +
                       "+0 has no MIDI form (the converter writes +0); left out");
      return;
    }
    case Cmd::kTempo: {
      bool as_written = false;
      int64_t bpm = scaled(Operands::kTempo, &as_written);
      if (!ok) return;
      if (!as_written) bpm = bpm * 2 / model_.tbs;  // the byte, as the driver plays it
      if (track_ != &model_.tracks.front())
        return leave_out(n, "a tempo comes back in the first track only; left out");
      model_.tempos.push_back(TempoMark{now_, bpm, n});
      return;
    }
    case Cmd::kGoto:
    case Cmd::kPatt:
      if (c.cmd == Cmd::kPatt) {
        in_call_ = true;
        extras_due_ = false;
      }
      jump(c.cmd, c, n);
      return;
    case Cmd::kMemacc: {
      const MemOperation& m = kMemOperations[c.key];
      const int64_t adr = value(0);
      const int64_t v = value(1);
      if (!ok) return;
      if (m.branch) {
        const std::string_view target = song_.labels[static_cast<size_t>(c.value)].name;
        const TrackLabel l = own_label(target);
        if (!l.known) return leave_out(n, "jumps to " + quoted(target) + ", which is no label of its track; left out");
        if (l.kind != LabelKind::kLabel && l.kind != LabelKind::kBlock)
          return leave_out(n, "a branch goes to an L or B label; left out");
        const int32_t code = mem_access_code(m, l.kind);
        if (code < 0) return leave_out(n, "this branch has no controller form; left out");
        set_state(CtrlRole::kMemOperation, code, n);
        set_state(CtrlRole::kMemAddress, adr, n);
        set_state(CtrlRole::kMemData, l.number, n);
        controller(controller_with_role(CtrlRole::kMemAccess), v, n);
        return;
      }
      set_state(CtrlRole::kMemOperation, mem_access_code(m, LabelKind::kTrack), n);
      set_state(CtrlRole::kMemAddress, adr, n);
      controller(controller_with_role(CtrlRole::kMemAccess), v, n);
      return;
    }
    default:
      leave_out(n, "has no MIDI form; left out");
      return;
  }
}

void Walker::note(const Command& c, int32_t n) {
  if (c.cmd == Cmd::kEot) {
    emit(Emission{Emission::kEot, now_, 0, c.key, 0, 0});
    return;
  }
  if (c.vel < 1 || c.vel > 127) return leave_out(n, "a velocity is 1 to 127; left out");
  if (c.cmd == Cmd::kTie) {
    emit(Emission{Emission::kTie, now_, 0, c.key, c.vel, 0});
    return;
  }
  emit(Emission{Emission::kNote, now_, c.extra, c.key, c.vel, 0});
}

void Walker::jump(Cmd jump, const Command& c, int32_t n) {
  const std::string_view target = song_.labels[static_cast<size_t>(c.value)].name;
  const TrackLabel l = own_label(target);
  if (!l.known) return leave_out(n, "jumps to " + quoted(target) + ", which is no label of its track; left out");
  if (jump == Cmd::kGoto) {
    if (l.kind == LabelKind::kLoop) {
      controller(controller_with_role(CtrlRole::kXcmdType), kLoopJump, n);
      state_.xcmd_type = kLoopJump;
    } else if (l.kind == LabelKind::kBlock) {
      goto_block_ = l.number;
    } else {
      leave_out(n, "a GOTO the converter writes jumps to a block or the loop; left out");
    }
    return;
  }
  if (l.kind != LabelKind::kPattern) return leave_out(n, "PATT calls a pattern label; left out");
  replay(target, n);
}

void Walker::replay(std::string_view name, int32_t n) {
  const auto it = patterns_.find(name);
  if (it == patterns_.end() || it->second.open)
    return leave_out(n, "calls " + quoted(name) + ", which no finished pattern above defines; left out");
  const Recording& r = it->second;
  const int64_t shift = now_ - r.start;
  for (size_t i = r.from; i < r.to; ++i) {
    Emission e = emitted_[i];
    e.at += shift;
    emitted_.push_back(e);
  }
  for (size_t i = r.tempos_from; i < r.tempos_to; ++i) {
    TempoMark t = model_.tempos[i];
    t.clock += shift;
    model_.tempos.push_back(t);
  }
  now_ += r.length;
}

}  // namespace

Model read_model(const Song& song, const SongSettings& settings, const Extras& extras, const TrackDone* done) {
  Model m;
  m.tbs = settings.options.tbs;
  m.blocks = settings.blocks;
  Walker w(song, settings, extras, m, done);
  w.walk();
  return m;
}

}  // namespace peltrix::render::edit
