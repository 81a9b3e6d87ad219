// The list passes that turn one channel's events into a finished track list,
// in the order the conversion loop runs them. Each reads a source list up to
// and including its EV_END and writes a target list of fixed capacity, or
// rewrites its list in place; none allocates, but for the pattern search's
// table, which grows in a record of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "peltrix/settings.h"
#include "events/event.h"
#include "driver/lengths.h"

namespace peltrix {

void merge_lists(const Event* chan, const Event* cond, Event* target, int capacity);
void sort_events(Event* list);
void drop_tempo(Event* list);


// Ticks to clocks; note lengths and velocities snapped to what the driver
// writes. `fn1` names the input when a time is out of range.
// The length a note of `clocks` clocks is written with: at least 1, and
// without exact gate times (`exg` 0) the greatest representable length not
// above it.
int32_t written_length(int32_t clocks, int32_t exg);
void scale_events(Event* list, int division, const Options& opt, const char* fn1, bool keep_ends = false);

void insert_bars(const Event* src, Event* target, int capacity, int32_t track_no, int32_t tbs);
// Times become deltas and bar lines get their numbers; returns first_wait.
int32_t make_deltas(Event* list);

// Returns the key shift put at the head of the track (always 0).
int32_t insert_keysh(const Event* src, Event* target, int capacity);

void split_long_notes(const Event* src, Event* target, int capacity);
void fill_waits(const Event* src, Event* target, int capacity);

int bar_cost(const Event* bar);
int same_bar(const Event* a, const Event* b);
// What the pattern search needs beside its list: a table of the list's bar
// lines, kept by the run's buffers and grown as songs need it. `name` is the
// list it searches, named by the message when there is no memory for it.
struct PatternTables {
  std::unique_ptr<uint64_t[]> bars;  // digest << 32 | slot of the bar line
  int room = 0;
  const char* name = "lbuf1";
};
void find_patterns(Event* list, PatternTables& tables);

}  // namespace peltrix
