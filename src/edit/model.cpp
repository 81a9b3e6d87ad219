// Reads a song text back into the events the converter turns into it. The
// text is walked line by line as the writer wrote it: bar comments, labels,
// running-status lines that leave out a repeated name, key or velocity,
// plain lines, jumps with their .word, pattern definitions and calls.
#include "edit/model.h"

#include <algorithm>
#include <cstdint>

#include "driver/commands.h"
#include "driver/controllers.h"
#include "driver/labels.h"
#include "driver/lengths.h"
#include "driver/note_names.h"
#include "text/lexing.h"

namespace peltrix::render::edit {
namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControl = 0xB0;
constexpr int kProgram = 0xC0;
constexpr int kPitchBend = 0xE0;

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
  while (gap > kLongestLength) {
    w.push_back(kLongestLength);
    gap -= kLongestLength;
  }
  if (gap <= 0) return w;
  const int r = static_cast<int>(gap);
  const int fit = lentbl[static_cast<size_t>(r)];
  w.push_back(fit);
  if (fit != r) w.push_back(r - fit);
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
  Walker(const Song& song, const SongSettings& settings, const Extras& extras, Model& model)
      : song_(song), lbl_(settings.label), extras_(extras), model_(model) {}

  void line(std::string_view raw, int32_t n);
  void finish(int32_t n) {
    if (!track_) return;
    leave_out(n, "the last track has no FINE; it ends here");
    end_track();
  }

 private:
  enum class Word : uint8_t { kNone, kGoto, kPatt, kBranch };

  void leave_out(int32_t n, std::string what) { model_.left_out.push_back(Warning{n, std::move(what), "", 0}); }
  void comment(std::string_view c);
  void define(std::string_view name, int32_t n);
  void byte_line(std::string_view rest, int32_t n);
  void command(const DriverCommand& d, int clocks, const std::string_view* op, size_t count, int32_t n);
  void note(const DriverCommand& d, int clocks, const std::string_view* op, size_t count, int32_t n);
  void word(std::string_view target, int32_t n);
  void start_track(int32_t number, int32_t n);
  void end_track();

  // Everything that puts out an event first closes the run of waits before it.
  void event_here();
  void emit(const Emission& e);
  void message(int status, int d1, int d2 = -1);
  void controller(int number, int64_t value, int32_t n);
  // Sets a piece of the writer's state through its controller when the text
  // needs another value than the writer holds.
  void set_state(CtrlRole role, int32_t& held, int64_t want, int32_t n);
  int64_t value(std::string_view expr, int32_t n, bool& ok);
  void emit_extras();
  void replay(std::string_view name, int32_t n);

  const Song& song_;
  const std::string& lbl_;
  const Extras& extras_;
  Model& model_;

  EditTrack* track_ = nullptr;
  std::string track_prefix_;  // "<label>_<track>"
  int32_t pending_channel_ = 0;
  int64_t now_ = 0;
  std::vector<int> waits_;  // the run of wait lines since the last event
  std::vector<Emission> emitted_;
  int64_t last_control_at_ = -1;  // the clock and number of the last controller put out
  int last_control_ = -1;
  bool started_ = false;  // a command other than the initial volume was read

  // The text's running status: the last named command, key and velocity.
  const DriverCommand* last_ = nullptr;
  int last_clocks_ = 0;
  int last_key_ = -1;
  int last_vel_ = -1;

  // The writer's state the text does not show.
  int32_t mem_op_ = 0, mem_adr_ = 0, mem_dat_ = 0, xcmd_type_ = 0;

  Word pending_word_ = Word::kNone;
  int32_t word_line_ = 0;
  int32_t goto_block_ = -1;  // the block a marker's GOTO named
  const MemOperation* branch_op_ = nullptr;
  int64_t branch_adr_ = 0, branch_value_ = 0;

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

void Walker::line(std::string_view raw, int32_t n) {
  std::string_view code, c;
  split_comment(raw, code, c);
  code = trim(code);
  if (code.empty()) {
    if (!c.empty()) comment(c);
    return;
  }
  // Labels, then at most one statement.
  while (!code.empty()) {
    size_t k = 0;
    while (k < code.size() && is_ident(code[k])) ++k;
    if (k == 0 || k >= code.size() || code[k] != ':') break;
    define(code.substr(0, k), n);
    code = trim(code.substr(k + 1));
  }
  if (code.empty() || !track_) return;
  if (starts_with(code, ".byte") && (code.size() == 5 || is_space(code[5]))) {
    byte_line(code.substr(5), n);
  } else if (starts_with(code, ".word") && (code.size() == 5 || is_space(code[5]))) {
    word(trim(code.substr(5)), n);
  } else {
    leave_out(n, "has no MIDI form; left out");
  }
}

void Walker::comment(std::string_view c) {
  int ch = 0;
  if (heading_channel(c, ch)) {
    pending_channel_ = ch;
    return;
  }
  if (!track_ || bar_comment_digits(c).empty()) return;
  event_here();
  track_->bars.push_back(now_);
  bar_ = static_cast<int32_t>(track_->bars.size()) - 1;
  extras_due_ = true;
  in_call_ = false;
}

void Walker::define(std::string_view name, int32_t n) {
  if (name == lbl_) {  // the song header: the tracks are over
    if (track_) {
      leave_out(n, "the last track has no FINE; it ends here");
      end_track();
    }
    return;
  }
  const std::string prefix = lbl_ + "_";
  if (!track_ && starts_with(name, prefix) && all_digits(name.substr(prefix.size()))) {
    int t = 0;
    if (small_number(name.substr(prefix.size()), 2, t)) start_track(t, n);
    return;
  }
  if (!track_) return;
  TrackLabel l;
  if (starts_with(name, track_prefix_)) l = track_label(name.substr(track_prefix_.size()));
  if (!l.known || l.kind == LabelKind::kTrack) {
    leave_out(n, "the label " + quoted(name) + " is none the converter writes; left out");
    return;
  }
  // A jump may land on a label: the writer names everything again after it.
  last_ = nullptr;
  last_key_ = last_vel_ = -1;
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
      xcmd_type_ = kLoopStart;
      return;
    case LabelKind::kTrack:
      return;
  }
}

void Walker::start_track(int32_t number, int32_t n) {
  model_.tracks.push_back(EditTrack{});
  track_ = &model_.tracks.back();
  track_->number = number;
  track_->channel = pending_channel_;
  track_->line = n;
  track_prefix_ = lbl_ + "_" + std::to_string(number);
  now_ = 0;
  waits_.clear();
  emitted_.clear();
  last_control_at_ = last_control_ = -1;
  started_ = false;
  last_ = nullptr;
  last_key_ = last_vel_ = -1;
  mem_op_ = mem_adr_ = mem_dat_ = xcmd_type_ = 0;
  pending_word_ = Word::kNone;
  goto_block_ = -1;
  bar_ = -1;
  extras_due_ = false;
  in_call_ = false;
  patterns_.clear();
  recording_ = nullptr;
}

void Walker::end_track() {
  event_here();
  if (pending_word_ != Word::kNone) leave_out(word_line_, "the jump has no .word; left out");
  EditTrack& t = *track_;
  t.end = now_;
  const int64_t end_tick = now_ * kTicksPerClock;
  t.end_tick = end_tick;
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
        t.events.push_back({on, 1, {char(kNoteOn | t.channel), char(e.a), char(e.b)}});
        t.events.push_back({off, 0, {char(kNoteOff | t.channel), char(e.a), char(0x40)}});
        break;
      }
      case Emission::kTie:
        t.events.push_back({on, 1, {char(kNoteOn | t.channel), char(e.a), char(e.b)}});
        break;
      case Emission::kEot:
        t.events.push_back({on, 0, {char(kNoteOff | t.channel), char(e.a), char(0x40)}});
        break;
      case Emission::kMessage: {
        std::string b{char(e.status | t.channel), char(e.a)};
        if (e.two) b += char(e.b);
        t.events.push_back({on, 1, std::move(b)});
        break;
      }
    }
  }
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

void Walker::set_state(CtrlRole role, int32_t& held, int64_t want, int32_t n) {
  if (held == want) return;
  controller(controller_with_role(role), want, n);
  held = static_cast<int32_t>(std::clamp<int64_t>(want, 0, 127));
}

int64_t Walker::value(std::string_view expr, int32_t n, bool& ok) {
  try {
    return evaluate(song_, expr, n);
  } catch (const RenderError& e) {
    leave_out(n, e.what + "; left out");
    ok = false;
    return 0;
  }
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

void Walker::byte_line(std::string_view rest, int32_t n) {
  std::string_view ops[kMaxOperands];
  size_t count = 0;
  if (const char* wrong = split_operands(rest, ops, count)) {
    leave_out(n, std::string(wrong) + "; left out");
    return;
  }
  if (count == 0) return;
  int clocks = 0;
  if (const DriverCommand* d = find_command(ops[0], clocks)) {
    if (d->id == Cmd::kPatt) extras_due_ = false;  // the call's bar is the pattern's
    if (d->running) {
      last_ = d;
      last_clocks_ = clocks;
    }
    command(*d, clocks, ops + 1, count - 1, n);
    return;
  }
  if (last_) {
    command(*last_, last_clocks_, ops, count, n);
    return;
  }
  leave_out(n, "is data, not a command; left out");
}

void Walker::command(const DriverCommand& d, int clocks, const std::string_view* op, size_t count, int32_t n) {
  bool ok = true;
  auto one = [&]() -> int64_t {
    if (count != 1) {
      leave_out(n, "expected one operand; left out");
      ok = false;
      return 0;
    }
    return value(op[0], n, ok);
  };
  // An operand written against a symbol of the song: "<x>*<label>_mvl/mxv".
  auto scaled = [&](std::string_view symbol, std::string_view tail) -> int64_t {
    if (count != 1) return one();
    const std::string suffix = "*" + lbl_ + std::string(symbol) + std::string(tail);
    const std::string_view o = op[0];
    if (o.size() > suffix.size() && ends_with(o, suffix)) return value(o.substr(0, o.size() - suffix.size()), n, ok);
    // Written otherwise by hand: the value the driver takes.
    return value(o, n, ok);
  };

  if (d.id == Cmd::kWait) {
    if (count != 0 || !is_command_length(clocks)) {
      leave_out(n, "is no wait the driver has; left out");
      return;
    }
    waits_.push_back(clocks);
    now_ += clocks;
    return;
  }
  if (d.id == Cmd::kPend) {
    event_here();
    if (recording_) {
      recording_->to = emitted_.size();
      recording_->length = now_ - recording_->start;
      recording_->open = false;
      recording_->tempos_to = model_.tempos.size();
      recording_ = nullptr;
    }
    return;
  }
  event_here();
  if (d.id == Cmd::kVol && !started_) {
    // The initial volume line the converter writes when no volume comes first.
    started_ = true;
    if (count == 1 && op[0] == "127*" + lbl_ + std::string(kVolumeSymbol) + "/" + std::string(kFullVolumeName)) return;
  }
  started_ = true;
  switch (d.id) {
    case Cmd::kNote:
    case Cmd::kTie:
    case Cmd::kEot:
      note(d, clocks, op, count, n);
      return;
    case Cmd::kVoice: {
      const int64_t v = one();
      if (!ok) return;
      if (v < 0 || v > 127) return leave_out(n, "a program is 0 to 127; left out");
      message(kProgram, static_cast<int>(v));
      return;
    }
    case Cmd::kBend: {
      const int64_t v = one();
      if (!ok) return;
      if (v < 0 || v > 127) return leave_out(n, "a bend is c_v-64 to c_v+63; left out");
      message(kPitchBend, 0, static_cast<int>(v));
      return;
    }
    case Cmd::kVol: {
      const int64_t v = scaled(kVolumeSymbol, "/" + std::string(kFullVolumeName));
      if (ok) controller(controller_of(d.id), v, n);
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
      const int64_t v = one();
      if (ok) controller(controller_of(d.id), v, n);
      return;
    }
    case Cmd::kXcmd: {
      if (count != 2) return leave_out(n, "expected two operands; left out");
      const XcmdParam* x = xcmd_param_named(op[0]);
      if (!x) return leave_out(n, "unknown extended command " + quoted(op[0]) + "; left out");
      const int64_t v = value(op[1], n, ok);
      if (!ok) return;
      set_state(CtrlRole::kXcmdType, xcmd_type_, x->type, n);
      controller(controller_with_role(CtrlRole::kXcmd), v, n);
      return;
    }
    case Cmd::kKeysh: {
      const std::string sym = lbl_ + std::string(kKeySymbol);
      if (count == 1 && (op[0] == sym + "+0" || op[0] == sym + "-0")) return;
      leave_out(n, "a key shift other than " + sym + "+0 has no MIDI form (the converter writes +0); left out");
      return;
    }
    case Cmd::kTempo: {
      const std::string form = "*" + lbl_ + std::string(kClockSymbol) + "/2";
      const bool as_written = count == 1 && op[0].size() > form.size() && ends_with(op[0], form);
      int64_t bpm = scaled(kClockSymbol, "/2");
      if (!ok) return;
      if (!as_written) bpm = bpm * 2 / model_.tbs;  // the byte, as the driver plays it
      if (track_ != &model_.tracks.front())
        return leave_out(n, "a tempo comes back in the first track only; left out");
      model_.tempos.push_back(TempoMark{now_, bpm, n});
      return;
    }
    case Cmd::kGoto:
    case Cmd::kPatt:
      if (count != 0) return leave_out(n, "expected no operands; left out");
      pending_word_ = d.id == Cmd::kGoto ? Word::kGoto : Word::kPatt;
      word_line_ = n;
      if (d.id == Cmd::kPatt) {
        in_call_ = true;
        extras_due_ = false;
      }
      return;
    case Cmd::kMemacc: {
      if (count != 3) return leave_out(n, "expected three operands; left out");
      const MemOperation* m = mem_operation_named(op[0]);
      if (!m) return leave_out(n, "unknown memory operation " + quoted(op[0]) + "; left out");
      const int64_t adr = value(op[1], n, ok);
      const int64_t v = value(op[2], n, ok);
      if (!ok) return;
      if (m->branch) {
        branch_op_ = m;
        branch_adr_ = adr;
        branch_value_ = v;
        pending_word_ = Word::kBranch;
        word_line_ = n;
        return;
      }
      set_state(CtrlRole::kMemOperation, mem_op_, mem_access_code(*m, LabelKind::kTrack), n);
      set_state(CtrlRole::kMemAddress, mem_adr_, adr, n);
      controller(controller_with_role(CtrlRole::kMemAccess), v, n);
      return;
    }
    case Cmd::kFine:
      if (count != 0) leave_out(n, "expected no operands");
      end_track();
      return;
    default:
      leave_out(n, "has no MIDI form; left out");
      return;
  }
}

void Walker::note(const DriverCommand& d, int clocks, const std::string_view* op, size_t count, int32_t n) {
  int key = -1, vel = -1, gate = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view t = op[i];
    int v = 0;
    if (starts_with(t, kVelocityMark) && small_number(t.substr(kVelocityMark.size()), 3, v)) {
      vel = v;
    } else if (starts_with(t, kGateMark) && small_number(t.substr(kGateMark.size()), 1, v)) {
      gate = v;
    } else if (const int k = key_of_name(t); k >= 0) {
      key = k;
    } else {
      return leave_out(n, "unknown note operand " + quoted(t) + "; left out");
    }
  }
  if (key < 0) key = last_key_;
  if (key < 0) return leave_out(n, "the note has no key and none was written before it; left out");
  last_key_ = key;
  if (d.id == Cmd::kEot) {
    emit(Emission{Emission::kEot, now_, 0, uint8_t(key), 0, 0});
    return;
  }
  if (vel < 0) vel = last_vel_;
  if (vel < 0) return leave_out(n, "the note has no velocity and none was written before it; left out");
  last_vel_ = vel;
  if (vel < 1 || vel > 127) return leave_out(n, "a velocity is 1 to 127; left out");
  if (d.id == Cmd::kTie) {
    emit(Emission{Emission::kTie, now_, 0, uint8_t(key), uint8_t(vel), 0});
    return;
  }
  if (clocks < 1) return leave_out(n, "a note of no length has no MIDI form; left out");
  emit(Emission{Emission::kNote, now_, clocks + gate, uint8_t(key), uint8_t(vel), 0});
}

void Walker::word(std::string_view target, int32_t n) {
  const Word w = pending_word_;
  pending_word_ = Word::kNone;
  if (w == Word::kNone) return leave_out(n, "a .word that follows no jump; left out");
  TrackLabel l;
  if (starts_with(target, track_prefix_)) l = track_label(target.substr(track_prefix_.size()));
  if (!l.known) return leave_out(n, "jumps to " + quoted(target) + ", which is no label of its track; left out");
  switch (w) {
    case Word::kGoto:
      if (l.kind == LabelKind::kLoop) {
        controller(controller_with_role(CtrlRole::kXcmdType), kLoopJump, n);
        xcmd_type_ = kLoopJump;
      } else if (l.kind == LabelKind::kBlock) {
        goto_block_ = l.number;
      } else {
        leave_out(n, "a GOTO the converter writes jumps to a block or the loop; left out");
      }
      return;
    case Word::kPatt:
      if (l.kind != LabelKind::kPattern) return leave_out(n, "PATT calls a pattern label; left out");
      replay(target, n);
      last_ = nullptr;
      last_key_ = last_vel_ = -1;
      return;
    case Word::kBranch: {
      if (l.kind != LabelKind::kLabel && l.kind != LabelKind::kBlock)
        return leave_out(n, "a branch goes to an L or B label; left out");
      const int32_t code = mem_access_code(*branch_op_, l.kind);
      if (code < 0) return leave_out(n, "this branch has no controller form; left out");
      set_state(CtrlRole::kMemOperation, mem_op_, code, n);
      set_state(CtrlRole::kMemAddress, mem_adr_, branch_adr_, n);
      set_state(CtrlRole::kMemData, mem_dat_, l.number, n);
      controller(controller_with_role(CtrlRole::kMemAccess), branch_value_, n);
      return;
    }
    case Word::kNone:
      return;
  }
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

Model read_model(const Song& song, std::string_view text, const SongSettings& settings, const Extras& extras) {
  Model m;
  m.tbs = settings.options.tbs;
  m.blocks = settings.blocks;
  Walker w(song, settings, extras, m);
  int32_t n = 0;
  for (const std::string_view l : lines_of(text)) w.line(l, ++n);
  w.finish(n);
  return m;
}

}  // namespace peltrix::render::edit
