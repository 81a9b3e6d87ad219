// Every note the conversion changes is in the report, once. The songs the
// tests build are converted with a report, the text is played back through
// the renderer's library, and each note of the MIDI file, paired with its
// own note-off, is looked for among the notes played: one not played as it
// stands (start, end, key, velocity) must be counted in its track's report. The MIDI file is read
// here by a reader of the test's own, so that a fault in the converter's
// reading cannot hide itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "builder/seed_songs.h"
#include "builder/songs.h"
#include "peltrix/peltrix.h"
#include "support/library_call.h"
#include "support/render_check.h"

namespace peltrix::test {
namespace {

struct MidiNote {
  int chunk;    // from 1
  int channel;  // 1 to 16
  int64_t on;
  int64_t off;
  int key;
  int vel;
};

uint32_t be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The notes of a well-formed Standard MIDI File, each note-on paired with the
// first note-off of its key and channel still unpaired; the division.
std::vector<MidiNote> midi_notes(std::string b, int& division) {
  std::vector<MidiNote> notes;
  if (b.compare(0, 4, "MThd") != 0 && b.size() > 128) b = b.substr(128);
  division = static_cast<int>(be(b, 12, 2));
  // The header is taken as its 6 bytes, whatever length it claims; chunks
  // other than MTrk are passed over, as the converter does.
  size_t at = 14;
  for (int chunk = 1; at + 8 <= b.size();) {
    const size_t end = std::min(b.size(), at + 8 + be(b, at + 4, 4));
    if (b.compare(at, 4, "MTrk") != 0) {
      at = end;
      continue;
    }
    size_t p = at + 8;
    int64_t time = 0;
    uint8_t status = 0;
    std::map<std::pair<int, int>, std::deque<size_t>> open;  // (channel, key): sounding notes
    auto vlq = [&] {
      uint32_t v = 0;
      uint8_t c;
      do {
        c = static_cast<uint8_t>(b[p++]);
        v = v << 7 | (c & 0x7F);
      } while ((c & 0x80) && p < end);
      return v;
    };
    while (p < end) {
      time += vlq();
      if (p >= end) break;
      if (static_cast<uint8_t>(b[p]) & 0x80) status = static_cast<uint8_t>(b[p++]);
      if (status == 0xFF) {
        const uint8_t type = static_cast<uint8_t>(b[p++]);
        p += vlq();
        if (type == 0x2F) break;
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        p += vlq();
        continue;
      }
      const int kind = status & 0xF0;
      const int ch = (status & 0x0F) + 1;
      const int d1 = static_cast<uint8_t>(b[p++]);
      const int d2 = kind == 0xC0 || kind == 0xD0 ? 0 : static_cast<uint8_t>(b[p++]);
      if (kind == 0x90 && d2 > 0) {
        open[{ch, d1}].push_back(notes.size());
        notes.push_back({chunk, ch, time, -1, d1, d2});
      } else if (kind == 0x80 || kind == 0x90) {
        auto& q = open[{ch, d1}];
        if (q.empty()) continue;
        notes[q.front()].off = time;
        q.pop_front();
      }
    }
    at = end;
    ++chunk;
  }
  notes.erase(std::remove_if(notes.begin(), notes.end(), [](const MidiNote& n) { return n.off < 0; }), notes.end());
  return notes;
}

struct Song {
  std::string name;
  std::string midi;
  std::vector<std::string> options;
};

std::vector<Song> built_songs() {
  std::vector<Song> songs;
  auto bytes = [](const MidiFile& f) { return std::string(f.bytes.begin(), f.bytes.end()); };
  songs.push_back({"typical", bytes(typical_song()), {}});
  songs.push_back({"typical -X -E", bytes(typical_song()), {"-X", "-E"}});
  songs.push_back({"example", bytes(example_song()), {}});
  songs.push_back({"blocks", blocks_song(), {}});
  songs.push_back({"ties", ties_song(), {}});
  for (const auto& [name, content] : seed_songs()) {
    const int bits = static_cast<unsigned char>(content[0]);
    Song s{name, content.substr(2), {}};
    if (bits & kSeedX) s.options.push_back("-X");
    if (bits & kSeedE) s.options.push_back("-E");
    songs.push_back(s);
  }
  return songs;
}

// Each note of the song is accounted for once: the track's notes are those
// the file has on its chunk and channel, those it plays are those heard,
// and the notes not heard exactly as the file has them (start and end to
// the tick, key, velocity) are the notes the report names, no more, no less.
TEST(ReportComplete, EveryNoteAccountedForOnce) {
  int checked = 0;
  for (const Song& song : built_songs()) {
    SCOPED_TRACE(song.name);
    Settings s;
    std::vector<std::string> words{"song.mid"};
    words.insert(words.end(), song.options.begin(), song.options.end());
    ASSERT_EQ(settings_from_words(words, s).status, 0);
    Converter converter;
    StringSink text;
    MemorySource source(song.midi.data(), song.midi.size());
    Report report;
    if (converter.convert(source, s, text, report).status != 0) continue;  // a damaged seed
    const int tbs = s.options.tbs;
    const TrackNotes played = notes_by_own_reader(render_whole(text.text), tbs);
    int division = 0;
    const std::vector<MidiNote> notes = midi_notes(song.midi, division);
    ASSERT_GT(division, 0);
    const int64_t cpq = 24 * tbs;
    int64_t heard_in_song = 0;
    for (const TrackReport& t : report.tracks) {
      SCOPED_TRACE("track " + std::to_string(t.track));
      ASSERT_LE(static_cast<size_t>(t.track), played.size());
      const std::vector<PlayedNote>& track = played[static_cast<size_t>(t.track - 1)];
      std::multiset<std::tuple<int64_t, int, int, int64_t>> heard;
      for (const PlayedNote& p : track) heard.insert({p.start, p.key, p.vel, p.length});
      heard_in_song += static_cast<int64_t>(track.size());
      int32_t in_file = 0;
      int32_t changed = 0;
      for (const MidiNote& n : notes) {
        if (n.chunk != t.chunk || n.channel != t.channel) continue;
        ++in_file;
        const bool on_clocks = n.on * cpq % division == 0 && n.off * cpq % division == 0;
        const auto it = heard.find({n.on * cpq / division, n.key, n.vel, (n.off - n.on) * cpq / division});
        if (on_clocks && it != heard.end()) {
          heard.erase(it);
        } else {
          ++changed;
        }
      }
      EXPECT_EQ(t.notes, in_file);
      EXPECT_EQ(t.played, static_cast<int32_t>(track.size()));
      int32_t counted = t.starts_moved;
      for (const NoteChange& c : t.changes) counted += c.count;
      EXPECT_EQ(changed, counted) << "notes not heard as the file has them, against the notes the report names";
      ++checked;
    }
    EXPECT_EQ(report.played, heard_in_song);
    EXPECT_EQ(report.notes, static_cast<int64_t>(notes.size()));
  }
  EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace peltrix::test
