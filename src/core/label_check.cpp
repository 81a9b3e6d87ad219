// The writer's loop and memory-access state, followed without writing: a
// branch's target is the number the last controller 15 set, its kind (a
// label L or a block B) the operation the last controller 13 set, and
// controller 30 both sets the extended-command type and, at 100 and 101,
// writes the loop label or the jump to it.
#include "core/label_check.h"

#include "core/diagnostics.h"
#include "driver/controllers.h"
#include "driver/labels.h"
#include "driver/lengths.h"

namespace peltrix {

namespace {

// Counts one occurrence in u and keeps the events of the first two. For example, three calls leave
// count 3, first as the first call's event and second as the second's; the third event is counted
// but not kept.
void use(LabelUse& u, const Event& e) {
  if (u.count == 1) u.second = e;
  if (u.count++ == 0) u.first = e;
}

// Pluralises by the count alone: times(1, "jump", "jumps") gives "1 jump", times(3, ...) gives "3
// jumps".
std::string times(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string label_name(LabelKind kind, int n) { return label_in_track(kind, static_cast<uint32_t>(n)); }

// "controller 17", as the warnings name the controller of a role.
std::string controller(CtrlRole r) { return "controller " + std::to_string(controller_with_role(r)); }

// "controller 30 with value 100": the loop start.
std::string loop_start() { return controller(CtrlRole::kXcmdType) + " with value " + std::to_string(kLoopStart); }

}  // namespace

// Resets labels, then walks the list up to its end event. Block markers mark the block numbers
// they write. Each controller first stores its value into whatever piece of the hidden state its
// role sets, then is counted by that role. So controller 30 is judged by the type it has just set,
// and a branch by the latest operation and number.
void follow_labels(const Event* list, TrackLabels& labels) {
  labels = TrackLabels{};
  HiddenState state;
  int32_t open_block = 0;
  for (const Event* e = list; !is_end(*e); ++e) {
    switch (e->kind) {
      case EV_MARK_LABEL:
      case EV_MARK_END:
      case EV_MARK_REPEAT:
      case EV_MARK_START:
        // Only the first end or repeat marker met while no repeat or start marker has yet opened a
        // block is kept.
        if ((e->kind == EV_MARK_END || e->kind == EV_MARK_REPEAT) && open_block == 0 && !labels.has_early_marker) {
          labels.early_marker = *e;
          labels.has_early_marker = true;
        }
        // Block numbers count from 1, so marker param 0 marks B1; param 127 would index 128 and is
        // left out.
        if (e->param + 1 < 128) labels.block[e->param + 1] = true;
        // Only repeat and start markers open a block; an end or label marker leaves open_block as
        // it was.
        if (e->kind == EV_MARK_REPEAT || e->kind == EV_MARK_START) open_block = e->param + 1;
        continue;
      case EV_CTRL:
        break;
      default:
        continue;
    }
    const CtrlRole role = controller_role(e->param);
    if (int32_t* piece = state.piece(role)) *piece = e->value;
    switch (role) {
      // Masking the value to 0..127 keeps the index inside the 128-entry arrays.
      case CtrlRole::kLabel: use(labels.label[e->value & 0x7F], *e); break;
      case CtrlRole::kXcmdType:
        if (state.xcmd_type == kLoopStart) use(labels.loop, *e);
        if (state.xcmd_type == kLoopJump) use(labels.loop_jump, *e);
        break;
      case CtrlRole::kMemAccess: {
        // The branch's kind comes from the last memory operation set; its number from the last
        // memory-data value, masked to 0..127.
        const LabelKind target = mem_access(state.mem_op).target;
        if (target == LabelKind::kLabel) use(labels.branch[state.mem_dat & 0x7F], *e);
        if (target == LabelKind::kBlock) use(labels.block_branch[state.mem_dat & 0x7F], *e);
        break;
      }
      default: break;
    }
  }
}

// Compares each label or loop-type controller with the previous controller of the same number.
// When the values differ and both ticks fall on one clock, the earlier one is recorded as lost.
// For example, a label controller with value 3 and then 5, at ticks that map to the same clock,
// records {3, 5} and sets label_replaced[3].
void find_replaced(const Event* raw, int32_t count, int32_t tbs, int division, TrackLabels& labels) {
  const Event* last[128] = {};  // the last controller of each number met
  for (int32_t i = 0; i < count; ++i) {
    const Event& e = raw[i];
    // Only labels and the loop controller write what a replacement loses.
    if (e.kind != EV_CTRL || e.param > 127) continue;
    const CtrlRole role = controller_role(e.param);
    if (role != CtrlRole::kLabel && role != CtrlRole::kXcmdType) continue;
    const Event* before = last[e.param];
    // Updated before the checks below, so the next controller of this number is compared with this
    // one even when this one is skipped.
    last[e.param] = &e;
    if (!before || before->value == e.value) continue;  // nothing is lost
    // For the loop controller, only a lost loop start or loop jump matters; any other
    // extended-command type is not reported.
    const bool loop = role == CtrlRole::kXcmdType && (before->value == kLoopStart || before->value == kLoopJump);
    if (role != CtrlRole::kLabel && !loop) continue;
    if (ticks_to_clocks(before->time, tbs, division) != ticks_to_clocks(e.time, tbs, division)) continue;
    labels.replaced.push_back({*before, e});
    if (role == CtrlRole::kLabel) labels.label_replaced[before->value & 0x7F] = true;
    if (loop && before->value == kLoopStart) labels.loop_start_replaced = true;
  }
}

// Builds one warning per recorded replacement, naming both events' ticks. A lost label or loop
// command that follow_labels still found written elsewhere is skipped.
std::string replaced_warnings(const TrackLabels& labels, const std::string& name, const std::string& where,
                              const std::function<std::string(int32_t)>& at_tick) {
  std::string out;
  for (const TrackLabels::Replaced& r : labels.replaced) {
    const std::string n = "controller " + std::to_string(r.lost.param);
    const bool label = controller_role(r.lost.param) == CtrlRole::kLabel;
    // Written at another clock all the same: nothing goes missing.
    if (label && labels.label[r.lost.value & 0x7F].count > 0) continue;
    if (!label && r.lost.value == kLoopStart && labels.loop.count > 0) continue;
    if (!label && r.lost.value == kLoopJump && labels.loop_jump.count > 0) continue;
    std::string what = n + " with value " + std::to_string(r.lost.value);
    std::string missing;
    if (label) {
      missing = "the label " + label_name(LabelKind::kLabel, r.lost.value) + " is missing: move one of them to a "
                "clock of its own";
    } else if (r.lost.value == kLoopStart) {
      what += " (the loop start)";
      missing = "the loop has no start: put its start at an earlier clock";
    } else {
      what += " (the jump back to the loop start)";
      missing = "the loop is never jumped back to: put the jump at a clock of its own";
    }
    out += warning_line(name, where + ": " + at_tick(r.lost.time) + ": " + what + " is not written: " + n +
                                  " with value " + std::to_string(r.kept.value) + " at tick " +
                                  std::to_string(r.kept.time) +
                                  " falls on the same clock, where only the later of two controllers of one "
                                  "number is kept; " + missing);
  }
  return out;
}

// Warns, in this order, of: each label written twice; the loop label written twice; a loop jump
// without a loop start; branches to labels never written; branches to blocks no marker starts.
std::string label_warnings(const TrackLabels& labels, const std::string& name, const std::string& where,
                           const SongTimeOf& at) {
  std::string out;
  auto warn = [&](const Event& e, const std::string& text) {
    out += warning_line(name, where + ": " + at(e) + ": " + text);
  };
  // Silent below two uses. It warns at the second event, names where the first was, and adds the
  // total only from three uses on.
  auto twice = [&](const LabelUse& u, const std::string& what, const std::string& change) {
    if (u.count < 2) return;
    warn(u.second, "controller " + std::to_string(u.second.param) + " " + what + " a second time" +
                       (u.count > 2 ? " (" + std::to_string(u.count) + " times in all)" : std::string()) +
                       ", first at " + at(u.first) + "; the output will not assemble: " + change);
  };
  for (int n = 0; n < 128; ++n) {
    twice(labels.label[n], "writes the label " + label_name(LabelKind::kLabel, n),
          "give each " + controller(CtrlRole::kLabel) + " of the channel a value of its own");
  }
  twice(labels.loop, "with value " + std::to_string(kLoopStart) + " writes the loop label",
        "keep one loop start (" + loop_start() + ") in the channel");
  // Skipped when the loop start was replaced at the same clock, since replaced_warnings already
  // tells that cause.
  if (labels.loop_jump.count > 0 && labels.loop.count == 0 && !labels.loop_start_replaced) {
    const LabelUse& u = labels.loop_jump;
    warn(u.first, "controller " + std::to_string(u.first.param) + " with value " + std::to_string(kLoopJump) +
                      " jumps to the loop label (" + times(u.count, "jump", "jumps") +
                      "), which the channel never writes; the output will not link: add a loop start (" +
                      loop_start() + ") where the loop begins");
  }
  for (int n = 0; n < 128; ++n) {
    const LabelUse& u = labels.branch[n];
    // A label lost to a replacement is left to replaced_warnings, just as the loop start is above.
    if (u.count == 0 || labels.label[n].count > 0 || labels.label_replaced[n]) continue;
    warn(u.first, "controller " + std::to_string(u.first.param) + " branches to the label " + label_name(LabelKind::kLabel, n) +
                      " (" + times(u.count, "branch", "branches") + ", to the number " + controller(CtrlRole::kMemData) +
                      " set" + (n == 0 ? ", 0 until it is given" : "") +
                      "), which the channel never writes; the output will not link: add a " + controller(CtrlRole::kLabel) +
                      " with value " + std::to_string(n) + " where the branch leads, or set " +
                      controller(CtrlRole::kMemData) + " to a label the channel has");
  }
  for (int n = 0; n < 128; ++n) {
    const LabelUse& u = labels.block_branch[n];
    // block[] is filled from marker param + 1, so block[0] is never set and a branch to B0 always
    // warns.
    if (u.count == 0 || labels.block[n]) continue;
    warn(u.first, "controller " + std::to_string(u.first.param) + " branches to block " + label_name(LabelKind::kBlock, n) +
                      " (" + times(u.count, "branch", "branches") +
                      "), which no block marker of the first track starts (blocks count from 1); the output will "
                      "not link: set " + controller(CtrlRole::kMemData) + " to the number of a block");
  }
  return out;
}

// Reports only the first early marker. It is placed in track chunk 1, since check_labels calls it
// for the first output track alone.
std::string marker_warning(const TrackLabels& labels, const std::string& name, const SongTimeOf& at) {
  if (!labels.has_early_marker) return "";
  const Event& e = labels.early_marker;
  const bool end = e.kind == EV_MARK_END;
  return warning_line(name, "track chunk 1: " + at(e) + ": " +
                                (end ? "an end marker (']')" : "a repeat marker ('][')") +
                                " comes before any start marker ('['), so every track jumps back to block B0, "
                                "which does not exist; the output will not link: put a start marker where the "
                                "repeated part begins");
}

}  // namespace peltrix
