/*
 * Keeps the song's meter as spans, each with a start, a bar length, a beat length and the number
 * of its first bar. span_at finds the span in force by binary search, and place and line_after
 * count bars and beats from it.
 */
#include "midi/time_map.h"

#include <algorithm>
#include <cmath>

namespace peltrix {

TimeMap::TimeMap(const std::vector<Meter>& meters, double division) {
  if (division <= 0) division = 1;
  Span s{0, division * 4, division, 1};
  for (const Meter& m : meters) {
    // The bars begun before the time signature, the last of them cut short.
    const double elapsed = (m.time - s.start) / s.bar;
    int64_t next = s.number + static_cast<int64_t>(elapsed);
    if (elapsed != static_cast<double>(static_cast<int64_t>(elapsed))) ++next;
    spans_.push_back(s);
    // 6/8 at 96 a quarter: dd 3 gives a beat of 48 and a bar of 288.
    const double beat = division * 4 / static_cast<double>(int64_t{1} << m.dd);
    s = Span{static_cast<double>(m.time), beat * m.nn, beat, next};
  }
  spans_.push_back(s);
}

TimeMap TimeMap::from_bar_lines(const std::vector<int64_t>& lines, double quarter,
                                const std::function<double(int64_t)>& beat_of) {
  TimeMap map;
  int64_t number = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    if (!last && lines[i + 1] == lines[i]) continue;
    // The last bar takes the length of the gap before it; a single line gives 0, and so four
    // quarters.
    const int64_t length = last ? (i > 0 ? lines[i] - lines[i - 1] : 0) : lines[i + 1] - lines[i];
    const double bar = length > 0 ? static_cast<double>(length) : quarter * 4;
    const double beat = length > 0 ? beat_of(length) : quarter;
    map.spans_.push_back(Span{static_cast<double>(lines[i]), bar, beat > 0 ? beat : quarter, number++});
  }
  if (map.spans_.empty()) map.spans_.push_back(Span{0, quarter * 4, quarter, 1});
  return map;
}

const TimeMap::Span& TimeMap::span_at(double time) const {
  // The last span that has begun; before the first, the first.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), time, [](double t, const Span& s) { return t < s.start; });
  return it == spans_.begin() ? *it : *(it - 1);
}

double TimeMap::line_after(double time) const {
  const Span& s = span_at(time);
  // A time on a bar line gives the following one: start 0, bar 384 and time 384 give 768.
  const double line = s.start + (std::floor((time - s.start) / s.bar) + 1) * s.bar;
  const auto next = std::upper_bound(spans_.begin(), spans_.end(), time,
                                     [](double t, const Span& n) { return t < n.start; });
  return next != spans_.end() && next->start < line ? next->start : line;
}

Place TimeMap::place(double time) const {
  const Span& s = span_at(time);
  const double since = time - s.start;
  const auto bars = static_cast<int64_t>(since / s.bar);
  const double in_bar = since - static_cast<double>(bars) * s.bar;
  const auto beats = static_cast<int64_t>(in_bar / s.beat);
  // At 96 a quarter in 4/4 from bar 1, time 500 is bar 2, beat 2, 20 into the beat.
  return Place{s.number + bars, beats + 1, in_bar - static_cast<double>(beats) * s.beat};
}

}  // namespace peltrix
