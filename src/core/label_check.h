// The labels and jumps of one output track, followed as the writer writes
// them, to warn of text that the assembler or the linker will refuse later,
// in the user's build, far from the cause: a label written twice, a loop
// jump or a branch to a label the track never writes, a block marker that
// jumps back before any block was started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "events/event.h"

namespace peltrix {

// One kind of fault, where it first shows and how often.
struct LabelUse {
  int32_t count = 0;
  Event first{};   // the first writing or jump
  Event second{};  // for a label: the second writing
};

struct TrackLabels {
  LabelUse label[128];          // controller 17 (47): the label L<value>
  LabelUse loop;                // controller 30 (60) with 100: the loop label
  LabelUse loop_jump;           // controller 30 (60) with 101
  LabelUse branch[128];         // branches to L<n>, by the number controller 15 (45) set
  LabelUse block_branch[128];   // branches to block B<n>
  bool block[128] = {};         // B<n> is written by a block marker of the track
  Event early_marker{};         // an end or repeat marker before any start marker
  bool has_early_marker = false;
  // Labels and loop commands a later controller of the same number at the
  // same clock replaced (events as read, in ticks): what then seems missing
  // is told by this cause.
  struct Replaced {
    Event lost;
    Event kept;
  };
  std::vector<Replaced> replaced;
  bool label_replaced[128] = {};
  bool loop_start_replaced = false;
};

// Follows a track's list (absolute clocks, every bar written in full, as
// with -N) through the controllers that set the writer's loop and
// memory-access state.
void follow_labels(const Event* list, TrackLabels& labels);

// Finds in the channel's events as read (`count` of them from `raw`, ticks,
// file order) the labels and loop commands that a later controller of the
// same number at the same clock replaces: of two controllers of one number
// at one clock only the later is kept.
void find_replaced(const Event* raw, int32_t count, int32_t tbs, int division, TrackLabels& labels);

// The whole warning lines about the input `name`, each "place: what: what to
// change", for a track whose place is `where` ("track chunk 2, channel 1");
// `at` gives the song time of an event of the list. The early marker is left
// to `marker_warning`, since markers reach every track.
using SongTimeOf = std::function<std::string(const Event&)>;
std::string label_warnings(const TrackLabels& labels, const std::string& name, const std::string& where,
                           const SongTimeOf& at);
// The replaced labels and loop commands; `at_tick` names a tick.
std::string replaced_warnings(const TrackLabels& labels, const std::string& name, const std::string& where,
                              const std::function<std::string(int32_t)>& at_tick);
// Empty when the track has no early marker.
std::string marker_warning(const TrackLabels& labels, const std::string& name, const SongTimeOf& at);

}  // namespace peltrix
