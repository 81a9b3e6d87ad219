// See render_check.h. The expected notes run the same passes, in the same
// order, as the conversion loop, and stop where the track list is complete
// in absolute clocks; everything after (deltas, patterns, the writer) and the
// renderer are what the round trip checks.
#include "support/render_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "base/options.h"
#include "events/passes.h"
#include "midi/channel.h"
#include "midi/conductor.h"
#include "midi/midi_input.h"
#include "render/midi_file.h"
#include "render/original.h"
#include "render/play.h"
#include "render/song.h"

namespace peltrix::test {

bool PlayedNote::operator<(const PlayedNote& o) const {
  return std::tie(start, key, vel, length) < std::tie(o.start, o.key, o.vel, o.length);
}

ProcessResult run_render(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{PELTRIX_RENDER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = run_process(argv, cwd);
  EXPECT_TRUE(r.started) << "cannot execute " << PELTRIX_RENDER_BINARY;
  return r;
}

std::optional<std::string> render_as_read(const std::string& text, int loops) {
  render::StringSink sink;
  render::Performance perf;
  // In pieces of a few lines, as a file is read in blocks.
  auto feed = [&](render::SongReader& reader, render::Song&) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = at;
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
  return sink.bytes;
}

std::string render_whole(const std::string& text, int loops) {
  render::Song song;
  render::read_song(text, song);
  render::Performance perf;
  render::StringSink sink;
  render::play_song(song, render::PlayOptions{loops, false}, perf, &sink);
  return sink.bytes;
}

TrackNotes expected_notes(const std::string& midi, const ConvertFlags& flags) {
  Options opt;
  opt.tbs = flags.x ? 2 : 1;
  opt.exg = flags.e ? 1 : 0;
  opt.cmp = flags.n ? 0 : 1;
  MidiInput in;
  in.data = reinterpret_cast<const uint8_t*>(midi.data());
  in.size = static_cast<int64_t>(midi.size());
  in.name = "song.mid";
  std::vector<Event> l1(kWorkCapacity), l2(kWorkCapacity), cond(kConductorCapacity);
  auto channels = std::make_unique<TrackChannels>();
  int32_t blk_count = 0;
  TrackNotes out;

  read_header(in);
  in.next_chunk_pos = in.first_chunk_pos;
  next_track(in);
  read_conductor(in, cond.data(), kConductorCapacity, opt.tbs, blk_count);
  in.next_chunk_pos = in.first_chunk_pos;
  int32_t track_no = 1;
  for (int t = 1; t <= in.num_tracks && track_no <= 16; ++t) {
    next_track(in);
    decode_track(in, *channels);
    for (int ch = 0; ch < 16 && track_no <= 16; ++ch) {
      ChannelResult keys;
      read_channel(*channels, static_cast<uint8_t>(ch), in.name, l1.data(), kWorkCapacity, keys);
      if (keys.key_min == 255) continue;
      merge_lists(l1.data(), cond.data(), l2.data(), kWorkCapacity);
      if (track_no == 1) drop_tempo(cond.data());
      scale_events(l2.data(), in.division, opt, in.name);
      insert_bars(l2.data(), l1.data(), kWorkCapacity, track_no, opt.tbs);
      split_long_notes(l1.data(), l2.data(), kWorkCapacity);
      insert_keysh(l2.data(), l1.data(), kWorkCapacity);
      fill_waits(l1.data(), l2.data(), kWorkCapacity);

      std::vector<PlayedNote>& notes = out.emplace_back();
      for (const Event* e = l2.data(); !is_end(*e); ++e) {
        if (!is_note(*e)) continue;
        const int key = e->kind - EV_NOTE;
        int64_t length = e->value;
        if (length < 0) {
          length = 0;  // a tie whose EOT never comes would sound to the end
          const Event* f = e + 1;
          while (!is_end(*f) && !(f->kind == EV_EOT && f->param == key)) ++f;
          length = f->time - e->time;
        }
        notes.push_back(PlayedNote{e->time, key, e->param, length});
      }
      std::sort(notes.begin(), notes.end());
      ++track_no;
    }
  }
  return out;
}

TrackNotes notes_by_own_reader(const std::string& midi, int tbs) {
  std::vector<std::vector<render::Note>> tracks;
  render::read_original(midi, tbs, tracks);
  TrackNotes out;
  for (const auto& t : tracks) {
    std::vector<PlayedNote>& notes = out.emplace_back();
    for (const render::Note& n : t) notes.push_back(PlayedNote{n.start, n.key, n.vel, n.length});
    std::sort(notes.begin(), notes.end());
  }
  return out;
}

bool tool_installed(const std::string& name) {
  const ProcessResult r = run_process({"sh", "-c", "command -v " + name}, "/");
  return r.status == 0;
}

bool notes_by_midicsv(const std::string& path, TrackNotes& out) {
  if (!tool_installed("midicsv")) return false;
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
    if (type != " Note_on_c" && type != " Note_off_c") continue;
    std::getline(f, ch, ',');
    std::getline(f, key, ',');
    std::getline(f, vel, ',');
    const int t = std::stoi(track), k = std::stoi(key), v = std::stoi(vel);
    const int64_t at = std::stoll(tick);
    tracks[t];
    auto& sounding = open[{t, k}];
    if (type == " Note_on_c" && v > 0) {
      sounding.emplace_back(at, v);
    } else if (!sounding.empty()) {
      tracks[t].push_back(PlayedNote{sounding.front().first, k, sounding.front().second, at - sounding.front().first});
      sounding.erase(sounding.begin());
    }
  }
  out.clear();
  for (auto& [t, notes] : tracks) {
    std::sort(notes.begin(), notes.end());
    out.push_back(std::move(notes));
  }
  return true;
}

std::string note_difference(const TrackNotes& want, const TrackNotes& got) {
  std::ostringstream s;
  if (want.size() != got.size()) {
    s << want.size() << " tracks expected, " << got.size() << " found";
    return s.str();
  }
  for (size_t t = 0; t < want.size(); ++t) {
    const auto& w = want[t];
    const auto& g = got[t];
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
