// Where a time falls in the song, as a sequencer counts it: bar 1 beat 1 at
// the start, beats in the time signature's own unit (an eighth in 6/8). The
// meter comes from the first track's time signatures, which is what the
// text's bars follow; a time signature starts a new bar at its own time, as
// the bar lines do, so a bar cut short by one is a bar of its own, and two
// on one tick give two bar lines. Every place a user reads is counted here:
// the warnings and the report (in the file's ticks), and --edited, the
// export and the piano roll (in the text's clocks, from its bar lines).
//
// The text's own bar numbers (the bar comments "@ 004", the pattern labels
// "_004") count from 0: the text's bar n is the sequencer's bar n + 1.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "midi/conductor.h"

namespace peltrix {

// The text's bar number as a sequencer shows the bar.
constexpr int64_t shown_bar(int64_t text_bar) { return text_bar + 1; }

struct Place {
  int64_t bar;   // from 1
  int64_t beat;  // from 1
  double into;   // how far into the beat, in the map's units
};

class TimeMap {
 public:
  // From time signatures, in ticks of `division` a quarter note (4/4 until the first).
  TimeMap(const std::vector<Meter>& meters, double division);
  // From bar lines (each bar's start, in time order, the first at 0) in
  // units of `quarter` a quarter note, each bar's beat the one its length
  // gives as a time signature (`beat_of`; 0: a quarter note), and past the
  // last line bars as long as the last. Lines on one time (two time
  // signatures on one tick) are one bar line to a sequencer.
  static TimeMap from_bar_lines(const std::vector<int64_t>& lines, double quarter,
                                const std::function<double(int64_t length)>& beat_of);

  Place place(double time) const;
  // The first bar line after `time`.
  double line_after(double time) const;

 private:
  TimeMap() = default;
  // From `start` on, bars of `bar` units and beats of `beat`, the first of
  // them numbered `number`.
  struct Span {
    double start;
    double bar;
    double beat;
    int64_t number;
  };
  const Span& span_at(double time) const;
  std::vector<Span> spans_;
};

}  // namespace peltrix
