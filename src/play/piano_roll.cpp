/*
 * Draws a Performance, and the original's notes when given, as one SVG piano roll. A first pass
 * sizes a lane per track from the keys of its notes and sets the scale of time. The picture is
 * then written in layers, each over the ones before: lanes with C lines, pattern calls, bar lines,
 * tempo marks, the original's outlines, the played notes and a legend.
 */
#include "play/piano_roll.h"

#include <algorithm>
#include <cstdio>

#include "driver/note_names.h"
#include "midi/time_map.h"

namespace peltrix::render {
namespace {

constexpr double kLeft = 120;     // room for the lane labels
constexpr double kTop = 48;       // room for bar numbers and tempo marks
constexpr double kKeyHeight = 6;
constexpr double kLaneGap = 16;
constexpr double kMaxWidth = 20000;  // wider pictures are squeezed in time

// Track i takes colour i % 16, so the seventeenth track repeats the first one's colour.
const char* const kColours[16] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                  "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#637939",
                                  "#8c6d31", "#843c39", "#7b4173", "#3182bd"};

// One decimal, with a trailing .0 dropped: 3.0 gives 3, and 3.5 gives 3.5.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// Escapes text for SVG text and attributes; any control byte or byte from 0x7F up becomes '?', so
// each byte of a non-ASCII character does.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) ? '?' : c;
    }
  }
  return out;
}

// A lane's top edge and its keys lo to hi, both inclusive; hi is drawn at the top.
struct Lane {
  double top;
  int lo;
  int hi;
};

}  // namespace

std::string piano_roll_svg(const Performance& perf, const std::vector<std::vector<Note>>* original) {
  const size_t n = perf.tracks.size();
  // A track gets no outlines when there is no original or the original has fewer lists than there
  // are tracks.
  auto orig_of = [&](size_t i) -> const std::vector<Note>* {
    return original && i < original->size() ? &(*original)[i] : nullptr;
  };

  // At least 1, then widened to the last note end of either set, so the scale below never divides
  // by 0.
  int64_t total = std::max<int64_t>(perf.end, 1);
  std::vector<Lane> lanes(n);
  double y = kTop;
  for (size_t i = 0; i < n; ++i) {
    int lo = 127, hi = 0;
    auto widen = [&](const std::vector<Note>& notes) {
      for (const Note& m : notes) {
        lo = std::min<int>(lo, m.key);
        hi = std::max<int>(hi, m.key);
        total = std::max(total, m.start + m.length);
      }
    };
    widen(perf.tracks[i].notes);
    if (const auto* o = orig_of(i)) widen(*o);
    // A track with no notes is centred on key 60.
    if (lo > hi) lo = hi = 60;
    lo = std::max(lo - 1, 0);
    hi = std::min(hi + 1, 127);
    // At least 8 keys tall: one note on 60 gives 59 to 61, then one key more each side a pass
    // until 56 to 64, 54 px.
    while ((hi - lo + 1) * kKeyHeight < 48) {
      if (lo > 0) --lo;
      if (hi < 127) ++hi;
    }
    lanes[i] = Lane{y, lo, hi};
    y += (hi - lo + 1) * kKeyHeight + kLaneGap;
  }
  const double bottom = std::max(y - kLaneGap, kTop + 20);
  // With tbs 2 this is 1 px a unit, and a song of 30000 units is squeezed to 20000 px.
  double px = 2.0 / perf.tbs;
  if (total * px > kMaxWidth) px = kMaxWidth / static_cast<double>(total);
  const double width = kLeft + static_cast<double>(total) * px + 20;
  // Leaves 32 px below the lanes for the legend, which sits 10 px above the bottom.
  const double height = bottom + 32;
  auto x_of = [&](int64_t t) { return kLeft + static_cast<double>(t) * px; };

  std::string s;
  s.reserve(4096 + perf.tracks.size() * 64);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
       "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  s += "<title>Piano roll</title>\n";
  s += "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) + "\" fill=\"#ffffff\"/>\n";

  // Lanes and their labels.
  for (size_t i = 0; i < n; ++i) {
    const Lane& l = lanes[i];
    const double h = (l.hi - l.lo + 1) * kKeyHeight;
    s += "<rect class=\"lane\" x=\"" + num(kLeft) + "\" y=\"" + num(l.top) + "\" width=\"" +
         num(static_cast<double>(total) * px) + "\" height=\"" + num(h) + "\" fill=\"#f4f4f4\"/>\n";
    // Channels 0 to 15 are shown as 1 to 16.
    s += "<text x=\"8\" y=\"" + num(l.top + 14) + "\" fill=\"" + kColours[i % 16] + "\">Track " +
         std::to_string(perf.tracks[i].number) + ", ch " + std::to_string(perf.tracks[i].channel + 1) + "</text>\n";
    // A faint line at every C, labelled, to read the pitches by.
    for (int k = l.lo; k <= l.hi; ++k) {
      if (k % 12 != 0) continue;
      // Key k's row runs from top + (hi - k) * 6 down to 6 px lower; the C line and its label sit
      // on the row's lower edge.
      const double ky = l.top + (l.hi - k + 1) * kKeyHeight;
      s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(ky) + "\" x2=\"" + num(width - 20) + "\" y2=\"" + num(ky) +
           "\" stroke=\"#dddddd\" stroke-width=\"0.5\"/>\n";
      s += "<text x=\"" + num(kLeft - 4) + "\" y=\"" + num(ky) + "\" text-anchor=\"end\" font-size=\"8\" fill=\"#888888\">" +
           pitch_name(k) + "</text>\n";
    }
  }

  // Pattern calls, beneath the notes.
  for (size_t i = 0; i < n; ++i) {
    const Lane& l = lanes[i];
    const double h = (l.hi - l.lo + 1) * kKeyHeight;
    for (const PatternCall& c : perf.tracks[i].calls) {
      // At least 1 px wide so that a short call still shows; labelled only at 40 px or more.
      const double w = std::max(static_cast<double>(c.end - c.start) * px, 1.0);
      s += "<rect class=\"patt\" x=\"" + num(x_of(c.start)) + "\" y=\"" + num(l.top) + "\" width=\"" + num(w) +
           "\" height=\"" + num(h) + "\" fill=\"#fff3b0\" stroke=\"#d9b800\" stroke-width=\"0.5\"/>\n";
      if (w >= 40)
        s += "<text x=\"" + num(x_of(c.start) + 2) + "\" y=\"" + num(l.top + 8) +
             "\" font-size=\"8\" fill=\"#8a7300\">" + escaped(c.label) + "</text>\n";
    }
  }

  // Bar lines and numbers; numbers are left out where they would crowd.
  double last_label = -1e9;
  for (const Marker& b : shown_bars(perf)) {
    const double x = x_of(b.time);
    s += "<line class=\"bar\" x1=\"" + num(x) + "\" y1=\"" + num(kTop - 16) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(bottom) + "\" stroke=\"#bbbbbb\" stroke-width=\"0.7\"/>\n";
    // A number is left out within 24 px of the last one shown; last_label starts far to the left,
    // so the first is always shown.
    if (x - last_label >= 24) {
      s += "<text x=\"" + num(x + 2) + "\" y=\"" + num(kTop - 6) + "\" fill=\"#555555\">" + std::to_string(b.value) +
           "</text>\n";
      last_label = x;
    }
  }
  // Tempo changes along the top.
  for (const TempoChange& t : perf.tempos) {
    const double x = x_of(t.time);
    s += "<path class=\"tempo\" d=\"M" + num(x) + " " + num(kTop - 40) + " l4 6 l-4 6 z\" fill=\"#c0392b\"/>\n";
    s += "<text x=\"" + num(x + 6) + "\" y=\"" + num(kTop - 29) + "\" fill=\"#c0392b\">" + std::to_string(t.bpm) +
         " bpm</text>\n";
  }

  // The original's notes as outlines, then the rendered notes over them.
  for (size_t i = 0; i < n; ++i) {
    const auto* o = orig_of(i);
    if (!o) continue;
    const Lane& l = lanes[i];
    for (const Note& m : *o) {
      // An outline fills its whole key row; the played notes are inset by half a pixel at top and
      // bottom, so the outline stays visible around them.
      s += "<rect class=\"orig\" x=\"" + num(x_of(m.start)) + "\" y=\"" + num(l.top + (l.hi - m.key) * kKeyHeight) +
           "\" width=\"" + num(std::max(static_cast<double>(m.length) * px, 1.0)) + "\" height=\"" +
           num(kKeyHeight) + "\" fill=\"none\" stroke=\"#222222\" stroke-width=\"0.8\"/>\n";
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Lane& l = lanes[i];
    for (const Note& m : perf.tracks[i].notes) {
      // Opacity rises from 0.25 at velocity 0 to 1 at 127; velocity 64 gives 0.63, written as 0.6.
      s += "<rect class=\"note\" x=\"" + num(x_of(m.start)) + "\" y=\"" +
           num(l.top + (l.hi - m.key) * kKeyHeight + 0.5) + "\" width=\"" +
           num(std::max(static_cast<double>(m.length) * px, 1.0)) + "\" height=\"" + num(kKeyHeight - 1) +
           "\" fill=\"" + kColours[i % 16] + "\" fill-opacity=\"" + num(0.25 + 0.75 * m.vel / 127.0) + "\"/>\n";
    }
  }
  // What the marks mean.
  std::string legend = "bars: notes as played (opacity: velocity); yellow: pattern calls";
  // Mentions outlines whenever an original is given, even one with no notes.
  if (original) legend += "; outlines: the original's notes";
  s += "<text x=\"" + num(kLeft) + "\" y=\"" + num(height - 10) + "\" font-size=\"10\" fill=\"#555555\">" + legend +
       "</text>\n";
  s += "</svg>\n";
  return s;
}

}  // namespace peltrix::render
