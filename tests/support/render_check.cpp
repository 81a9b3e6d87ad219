// See render_check.h. The expected notes come from the conversion's own
// pipeline, stopped where the track list is complete in absolute clocks;
// everything after (deltas, patterns, the writer) and the renderer are what
// the round trip checks.
#include "support/render_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "core/pipeline.h"
#include "midi/midi_writer.h"
#include "play/original.h"
#include "play/play.h"
#include "text/song.h"

namespace peltrix::test {

// Orders by start, then key, velocity and length. A sorted track therefore runs in time, with a
// chord's notes in key order, so both readers' results can be matched index by index.
bool PlayedNote::operator<(const PlayedNote& o) const {
  return std::tie(start, key, vel, length) < std::tie(o.start, o.key, o.vel, o.length);
}

ProcessResult run_render(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{PELTRIX_RENDER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = run_process(argv, cwd);
  // A failed start is recorded as a test failure, but the result is still returned.
  EXPECT_TRUE(r.started) << "cannot execute " << PELTRIX_RENDER_BINARY;
  return r;
}

std::optional<std::string> render_as_read(const std::string& text, int loops) {
  StringSink sink;
  render::Performance perf;
  // In pieces of a few lines, as a file is read in blocks.
  auto feed = [&](render::SongReader& reader, render::Song&) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = at;
      // Each piece holds up to seven lines, the last possibly without a newline: 20 lines are fed
      // as 7, 7 and 6.
      for (int lines = 0; lines < 7 && end < text.size(); ++lines) {
        const size_t nl = text.find('\n', end);
        end = nl == std::string::npos ? text.size() : nl + 1;
      }
      reader.feed(std::string_view(text).substr(at, end - at));
      at = end;
    }
    return true;
  };
  if (!render::play_as_read(feed, render::PlayOptions{loops, false}, perf, sink)) return std::nullopt;
  return sink.text;
}

std::string render_whole(const std::string& text, int loops) {
  render::Song song;
  render::read_song(text, song);
  render::Performance perf;
  StringSink sink;
  render::play_song(song, render::PlayOptions{loops, false}, perf, &sink);
  return sink.text;
}

TrackNotes expected_notes(const std::string& midi, const ConvertFlags& flags) {
  Settings settings;
  // The flags map to options as the command line sets them: -X gives tbs 2, -E exg 1, -N cmp 0.
  settings.options.tbs = flags.x ? 2 : 1;
  settings.options.exg = flags.e ? 1 : 0;
  settings.options.cmp = flags.n ? 0 : 1;
  settings.names.fn1 = "song.mid";
  MemorySource source(midi.data(), midi.size());
  MidiInput in;
  Buffers buf;
  PipelineRun run;
  // Stopping after the passes lets on_track see each track's events in absolute clocks, before
  // deltas and patterns.
  run.stop = Stop::kAfterPasses;
  TrackNotes out;
  // Each call appends one vector, so the index in `out` is the track's order of arrival.
  run.on_track = [&](const TrackList& t) {
    std::vector<PlayedNote>& notes = out.emplace_back();
    for (const Event* e = t.events; !is_end(*e); ++e) {
      if (!is_note(*e)) continue;
      // The key is the kind's offset from EV_NOTE; velocity comes from param and length from
      // value.
      const int key = e->kind - EV_NOTE;
      int64_t length = e->value;
      // A negative value marks a tie, which lasts up to the first later EOT of its key, or else to
      // the end event's time. A tie at 96 whose EOT comes at 480 gets length 384.
      if (length < 0) {
        length = 0;  // a tie whose EOT never comes would sound to the end
        const Event* f = e + 1;
        while (!is_end(*f) && !(f->kind == EV_EOT && f->param == key)) ++f;
        length = f->time - e->time;
      }
      notes.push_back(PlayedNote{e->time, key, e->param, length});
    }
    std::sort(notes.begin(), notes.end());
  };
  run_pipeline(in, source, buf, settings, run);
  return out;
}

TrackNotes notes_by_own_reader(const std::string& midi, int tbs) {
  std::vector<std::vector<render::Note>> tracks;
  // Read with the tbs the conversion used (2 for -X), so clocks compare with the expectation
  // directly.
  render::read_original(midi, tbs, false, tracks);
  TrackNotes out;
  for (const auto& t : tracks) {
    std::vector<PlayedNote>& notes = out.emplace_back();
    for (const render::Note& n : t) notes.push_back(PlayedNote{n.start, n.key, n.vel, n.length});
    std::sort(notes.begin(), notes.end());
  }
  return out;
}

bool tool_installed(const std::string& name) {
  // command -v exits with 0 only when the name resolves. Running from "/" makes the working
  // directory irrelevant.
  const ProcessResult r = run_process({"sh", "-c", "command -v " + name}, "/");
  return r.status == 0;
}

bool notes_by_midicsv(const std::string& path, TrackNotes& out) {
  if (!tool_installed("midicsv")) return false;
  // "-" sends the CSV to standard output.
  const ProcessResult r = run_process({"midicsv", path, "-"}, "/");
  EXPECT_EQ(r.status, 0) << r.err;
  // Per track and key, the notes still sounding, first struck first.
  std::map<std::pair<int, int>, std::vector<std::pair<int64_t, int>>> open;
  std::map<int, std::vector<PlayedNote>> tracks;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string track, tick, type, ch, key, vel;
    std::getline(f, track, ',');
    std::getline(f, tick, ',');
    std::getline(f, type, ',');
    // Fields keep the space after each comma, hence the leading blank. Records other than note on
    // and off are skipped.
    if (type != " Note_on_c" && type != " Note_off_c") continue;
    std::getline(f, ch, ',');
    std::getline(f, key, ',');
    std::getline(f, vel, ',');
    const int t = std::stoi(track), k = std::stoi(key), v = std::stoi(vel);
    const int64_t at = std::stoll(tick);
    // Creates an entry for any track with note events, even when none completes.
    tracks[t];
    auto& sounding = open[{t, k}];
    // A note-on with velocity 0 counts as an off. An off closes the earliest still-sounding note
    // of its track and key: on 0, on 10, off 20, off 30 give 0–20 and 10–30. An off with nothing
    // sounding is ignored.
    if (type == " Note_on_c" && v > 0) {
      sounding.emplace_back(at, v);
    } else if (!sounding.empty()) {
      tracks[t].push_back(PlayedNote{sounding.front().first, k, sounding.front().second, at - sounding.front().first});
      sounding.erase(sounding.begin());
    }
  }
  out.clear();
  // The map iterates in ascending track number. A track without note events, such as the tempo
  // track, has no entry.
  for (auto& [t, notes] : tracks) {
    std::sort(notes.begin(), notes.end());
    out.push_back(std::move(notes));
  }
  return true;
}

std::string note_difference(const TrackNotes& want, const TrackNotes& got) {
  std::ostringstream s;
  // A different track count is reported alone, without comparing notes.
  if (want.size() != got.size()) {
    s << want.size() << " tracks expected, " << got.size() << " found";
    return s.str();
  }
  for (size_t t = 0; t < want.size(); ++t) {
    const auto& w = want[t];
    const auto& g = got[t];
    // Runs to the longer list's end, so a missing or extra note shows as "(none)". Only the first
    // difference is returned, with tracks and notes numbered from 1.
    for (size_t i = 0; i < std::max(w.size(), g.size()); ++i) {
      auto show = [](const std::vector<PlayedNote>& v, size_t i) {
        if (i >= v.size()) return std::string("(none)");
        const PlayedNote& n = v[i];
        return "clock " + std::to_string(n.start) + " key " + std::to_string(n.key) + " vel " + std::to_string(n.vel) +
               " length " + std::to_string(n.length);
      };
      if (i >= w.size() || i >= g.size() || !(w[i] == g[i])) {
        s << "track " << t + 1 << ", note " << i + 1 << " of " << w.size() << ": expected " << show(w, i)
          << ", found " << show(g, i);
        return s.str();
      }
    }
  }
  return "";
}

}  // namespace peltrix::test
