#include "builder/songs.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "builder/smf.h"

namespace peltrix::test {

namespace {

constexpr uint32_t kDivision = 480;           // ticks per quarter note
constexpr uint32_t kBar = 4 * kDivision;      // one 4/4 bar
constexpr uint32_t kSixteenth = kDivision / 4;

// A small deterministic generator, so every run writes the same files.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint32_t next() {
    s_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = s_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }

 private:
  uint64_t s_;
};

// The file builder's numbers, appended to a byte vector.
void append(std::vector<uint8_t>& out, const std::string& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void put_vlq(std::vector<uint8_t>& out, uint32_t v) { append(out, vlq(v)); }

// One track chunk under construction: events at absolute ticks, in any order.
class Track {
 public:
  // The note-off may be a note-on of velocity 0, which keeps running status.
  void note(uint32_t tick, int ch, int key, int vel, uint32_t len, bool zero_velocity_off = false) {
    if (zero_velocity_off) {
      add_channel(tick + len, kOff, 0x90 | ch, key, 0);
    } else {
      add_channel(tick + len, kOff, 0x80 | ch, key, 64);
    }
    add_channel(tick, kOn, 0x90 | ch, key, vel);
  }
  void note_off(uint32_t tick, int ch, int key) { add_channel(tick, kOff, 0x80 | ch, key, 0); }
  void control(uint32_t tick, int ch, int num, int val) { add_channel(tick, kMid, 0xB0 | ch, num, val); }
  void program(uint32_t tick, int ch, int prog) { add_channel(tick, kMid, 0xC0 | ch, prog, -1); }
  // `value` is the 14-bit bend, 8192 at the centre.
  void bend(uint32_t tick, int ch, int value) { add_channel(tick, kMid, 0xE0 | ch, value & 0x7F, (value >> 7) & 0x7F); }
  void channel_pressure(uint32_t tick, int ch, int val) { add_channel(tick, kMid, 0xD0 | ch, val, -1); }
  void key_pressure(uint32_t tick, int ch, int key, int val) { add_channel(tick, kMid, 0xA0 | ch, key, val); }

  void tempo(uint32_t tick, uint32_t usec_per_quarter) {
    std::vector<uint8_t> d;
    append(d, be24(usec_per_quarter));
    add_meta(tick, 0x51, d);
  }
  void time_signature(uint32_t tick, int nn, int dd) {
    add_meta(tick, 0x58, {static_cast<uint8_t>(nn), static_cast<uint8_t>(dd), 24, 8});
  }
  void text(uint32_t tick, int type, const std::string& s) {
    add_meta(tick, static_cast<uint8_t>(type), std::vector<uint8_t>(s.begin(), s.end()));
  }
  // `payload` is everything after the 0xF0, its closing 0xF7 included.
  void sysex(uint32_t tick, const std::vector<uint8_t>& payload) {
    events_.push_back({tick, kMid, 0xF0, 0, -1, static_cast<uint32_t>(extra_.size()),
                       static_cast<uint32_t>(payload.size())});
    extra_.insert(extra_.end(), payload.begin(), payload.end());
  }

  void set_end(uint32_t tick) { end_ = std::max(end_, tick); }
  std::size_t events() const { return events_.size(); }

  // The chunk with its end-of-track event, written with running status.
  // Meta and system-exclusive events cancel running status, as readers of
  // the format expect.
  std::vector<uint8_t> chunk() const {
    std::vector<Ev> sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Ev& a, const Ev& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    data.reserve(sorted.size() * 3 + 16);
    uint32_t now = 0;
    int running = -1;
    for (const Ev& e : sorted) {
      put_vlq(data, e.tick - now);
      now = e.tick;
      if (e.status < 0xF0) {
        if (e.status != running) data.push_back(e.status);
        running = e.status;
        data.push_back(e.d1);
        if (e.d2 >= 0) data.push_back(static_cast<uint8_t>(e.d2));
        continue;
      }
      data.push_back(e.status);
      if (e.status == 0xFF) data.push_back(e.d1);
      put_vlq(data, e.extra_len);
      data.insert(data.end(), extra_.begin() + e.extra_off, extra_.begin() + e.extra_off + e.extra_len);
      running = -1;
    }
    put_vlq(data, std::max(end_, now) - now);
    data.insert(data.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> out;
    append(out, track(std::string(data.begin(), data.end())));
    return out;
  }

 private:
  // At one tick a note ends before anything else happens, so a key that
  // ends and starts again there is closed first; a note starts after the
  // controllers and programs meant for it.
  enum Order : uint8_t { kOff = 0, kMid = 1, kOn = 2 };
  struct Ev {
    uint32_t tick;
    uint8_t order;
    uint8_t status;
    uint8_t d1;
    int16_t d2;  // -1: a message with one data byte
    uint32_t extra_off;
    uint32_t extra_len;
  };

  void add_channel(uint32_t tick, Order order, int status, int d1, int d2) {
    events_.push_back({tick, order, static_cast<uint8_t>(status), static_cast<uint8_t>(d1 & 0x7F),
                       static_cast<int16_t>(d2 < 0 ? -1 : (d2 & 0x7F)), 0, 0});
    end_ = std::max(end_, tick);
  }
  void add_meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& payload) {
    events_.push_back({tick, kMid, 0xFF, type, -1, static_cast<uint32_t>(extra_.size()),
                       static_cast<uint32_t>(payload.size())});
    extra_.insert(extra_.end(), payload.begin(), payload.end());
    end_ = std::max(end_, tick);
  }

  std::vector<Ev> events_;
  std::vector<uint8_t> extra_;
  uint32_t end_ = 0;
};

MidiFile assemble(int format, const std::vector<Track>& tracks, uint32_t division = kDivision) {
  MidiFile f;
  append(f.bytes, header(format, static_cast<int>(tracks.size()), static_cast<int>(division)));
  for (const Track& t : tracks) {
    const std::vector<uint8_t> c = t.chunk();
    f.bytes.insert(f.bytes.end(), c.begin(), c.end());
    f.events += t.events();
  }
  return f;
}

// 4/4 at 120 beats per minute, with block markers at the given bars.
Track conductor(uint32_t bars, const std::vector<std::pair<uint32_t, std::string>>& markers) {
  Track t;
  t.text(0, 3, "Conductor");
  t.time_signature(0, 4, 2);
  t.tempo(0, 500000);
  for (const auto& [bar, text] : markers) t.text(bar * kBar, 6, text);
  t.set_end(bars * kBar);
  return t;
}

// ---------------------------------------------------------------- typical

// Triads of C major by scale degree, as semitones above C.
std::array<int, 3> triad(int degree) {
  static constexpr int scale[] = {0, 2, 4, 5, 7, 9, 11};
  std::array<int, 3> notes{};
  for (int i = 0; i < 3; ++i) {
    const int d = degree + 2 * i;
    notes[i] = scale[d % 7] + 12 * (d / 7);
  }
  return notes;
}

struct Section {
  char name;
  std::vector<int> degrees;  // one chord per bar
};

MidiFile typical() {
  const std::vector<Section> sections = {
      {'I', {0, 0, 3, 4}},
      {'A', {0, 5, 3, 4, 0, 5, 3, 4}},
      {'B', {3, 4, 2, 5, 3, 4, 0, 0}},
      {'A', {0, 5, 3, 4, 0, 5, 3, 4}},
      {'B', {3, 4, 2, 5, 3, 4, 0, 0}},
      {'C', {5, 3, 0, 4, 5, 3, 1, 4}},
      {'A', {0, 5, 3, 4, 0, 5, 3, 4}},
      {'B', {3, 4, 2, 5, 3, 4, 0, 0}},
      {'A', {0, 5, 3, 4, 0, 5, 3, 4}},
      {'O', {3, 4, 0, 0}},
  };
  uint32_t bars = 0;
  for (const Section& s : sections) bars += static_cast<uint32_t>(s.degrees.size());

  std::vector<Track> tracks;
  tracks.push_back(conductor(bars, {{4, "["}, {36, "]["}, {bars - 4, "]"}}));

  Track lead, chords, bass, arp, pad, drums;
  struct Setup { Track* t; int ch; const char* name; int prog; int vol; int pan; };
  const Setup setups[] = {
      {&lead, 0, "Lead", 73, 100, 64},  {&chords, 1, "Chords", 48, 80, 40},
      {&bass, 2, "Bass", 33, 110, 64},  {&arp, 3, "Arpeggio", 46, 70, 90},
      {&pad, 4, "Pad", 89, 60, 24},     {&drums, 9, "Drums", 0, 110, 64},
  };
  for (const Setup& s : setups) {
    s.t->text(0, 3, s.name);
    s.t->program(0, s.ch, s.prog);
    s.t->control(0, s.ch, 7, s.vol);
    s.t->control(0, s.ch, 10, s.pan);
    if (s.ch != 9) s.t->control(0, s.ch, 1, 0);
  }

  uint32_t bar_no = 0;
  for (const Section& sec : sections) {
    // Per-section settings, so repeated sections repeat exactly.
    arp.control(bar_no * kBar, 3, 7, sec.name == 'C' ? 90 : 70);
    pad.control(bar_no * kBar, 4, 10, sec.name == 'B' ? 100 : 24);
    for (std::size_t i = 0; i < sec.degrees.size(); ++i, ++bar_no) {
      const uint32_t t0 = bar_no * kBar;
      const std::array<int, 3> chord = triad(sec.degrees[i]);
      const int root = chord[0];
      const bool last_of_section = i + 1 == sec.degrees.size();

      // Lead: a melody that is the same whenever its section and bar repeat.
      if (sec.name != 'I' && sec.name != 'O') {
        Rng r(static_cast<uint64_t>(sec.name) * 1000 + i);
        static constexpr uint32_t durs[] = {240, 480, 480, 720, 960};
        int key = 72 + chord[r.range(0, 2)] % 12;
        uint32_t pos = 0;
        while (pos < kBar) {
          uint32_t d = durs[r.range(0, 4)];
          d = std::min(d, kBar - pos);
          lead.note(t0 + pos, 0, key, r.range(80, 110), d * 9 / 10);
          if (d >= 720) {  // modulation swells on long notes
            for (int k = 1; k <= 3; ++k) lead.control(t0 + pos + k * d / 4, 0, 1, 20 * k);
            lead.control(t0 + pos + d * 9 / 10, 0, 1, 0);
          }
          pos += d;
          key += r.range(-4, 4);
          key = std::clamp(key, 62, 86);
        }
        if (sec.name == 'B' && i % 4 == 1) {  // a slide into the bar
          for (int k = 0; k < 4; ++k) lead.bend(t0 + k * 30, 0, 8192 - 1024 + k * 256);
          lead.bend(t0 + 120, 0, 8192);
        }
      }

      // Chords: whole bars, halves in the bridge.
      if (sec.name == 'C') {
        for (int h = 0; h < 2; ++h)
          for (int n : chord) chords.note(t0 + h * kBar / 2, 1, 60 + n, 72, kBar / 2 - 20);
      } else {
        for (int n : chord) chords.note(t0, 1, 60 + n, 68, kBar - 20);
      }

      // Bass: eighths on root and fifth.
      static constexpr int bass_line[] = {0, 0, 7, 0, 12, 0, 7, 5};
      for (int k = 0; k < 8; ++k) {
        const int step = k == 7 && last_of_section ? 10 : bass_line[k];
        bass.note(t0 + k * 240, 2, 36 + root + step, k % 2 ? 88 : 100, 200, true);
      }

      // Arpeggio: sixteenths over two octaves, from the first chorus on.
      if (sec.name == 'B' || sec.name == 'C' || sec.name == 'O') {
        for (int k = 0; k < 16; ++k) {
          const int n = chord[k % 3] + 12 * ((k / 3) % 2);
          arp.note(t0 + k * kSixteenth, 3, 60 + n, 60 + (k % 4 == 0 ? 20 : 0), 100);
        }
      }

      // Pad: two-bar notes, held over the bar line, with a volume swell.
      if (bar_no % 2 == 0) {
        for (int k = 0; k < 2; ++k) pad.note(t0, 4, 48 + chord[k], 64, 2 * kBar - 30);
        for (int k = 0; k < 8; ++k) pad.control(t0 + k * kBar / 4, 4, 7, 40 + 8 * k);
      }

      // Drums: kick, snare, hats; a fill at the end of each section.
      for (int k = 0; k < 8; ++k) drums.note(t0 + k * 240, 9, 42, k % 2 ? 70 : 90, 60, true);
      drums.note(t0, 9, 36, 110, 60, true);
      drums.note(t0 + 960, 9, 36, 110, 60, true);
      drums.note(t0 + 480, 9, 38, 100, 60, true);
      if (last_of_section) {
        for (int k = 0; k < 4; ++k) drums.note(t0 + 1440 + k * kSixteenth, 9, 38, 80 + 8 * k, 60, true);
      } else {
        drums.note(t0 + 1440, 9, 38, 100, 60, true);
      }
    }
  }
  for (Track* t : {&lead, &chords, &bass, &arp, &pad, &drums}) {
    t->set_end(bars * kBar);
    tracks.push_back(*t);
  }
  return assemble(1, tracks);
}

// ------------------------------------------------------- busy channel tracks

// One channel's track of steady sixteenths: each bar holds 16 notes, one
// controller change and, every fourth bar, a pitch bend. Bars come from a
// small set of motifs arranged in repeating phrases, with some free bars in
// between, so that pattern search finds both repeats and near misses.
// The converted list holds about 18.25 events per bar (the bar line, the
// notes, the controller and the bend) and no waits: every gap is 6 clocks.
Track busy_track(int ch, uint32_t bars, uint64_t seed) {
  Rng r(seed * 7919 + static_cast<uint64_t>(ch));
  Track t;
  t.program(0, ch, (ch * 5) % 128);
  t.control(0, ch, 7, 100);
  t.control(0, ch, 10, (ch * 8) % 128);

  struct Step { int key, vel; uint32_t len; };
  using Motif = std::array<Step, 16>;
  auto make_motif = [&r](int base) {
    Motif m{};
    for (Step& s : m) s = {base + r.range(0, 24), r.range(50, 120), static_cast<uint32_t>(r.range(60, 110))};
    return m;
  };
  const int base = 36 + (ch % 12) * 3;
  std::array<Motif, 8> motifs;
  for (Motif& m : motifs) m = make_motif(base);
  std::array<std::array<int, 4>, 4> phrases{};
  for (auto& p : phrases)
    for (int& m : p) m = r.range(0, 7);

  // Odd channels write explicit note-offs, even ones note-ons of velocity 0.
  const bool zero_off = ch % 2 == 0;
  for (uint32_t b = 0; b < bars; ++b) {
    const uint32_t t0 = b * kBar;
    const bool free_bar = r.chance(25);
    const int mi = phrases[(b / 4) % 4][b % 4];
    const Motif m = free_bar ? make_motif(base) : motifs[mi];
    static constexpr int ctrls[] = {7, 10, 1};
    t.control(t0, ch, ctrls[b % 3], free_bar ? r.range(0, 127) : 40 + mi * 10);
    if (b % 4 == 3) t.bend(t0 + kDivision, ch, 8192 + (mi - 4) * 512);
    for (int k = 0; k < 16; ++k) {
      const Step& s = m[k];
      t.note(t0 + k * kSixteenth, ch, s.key, s.vel, s.len, zero_off);
    }
  }
  t.set_end(bars * kBar);
  return t;
}

// 490 bars give about 8,950 events in each converted list, 10% below the
// capacity of 10,000.
constexpr uint32_t kLargeBars = 490;

MidiFile large() {
  std::vector<Track> tracks;
  tracks.push_back(conductor(kLargeBars, {{0, "["}, {kLargeBars - 8, "]"}}));
  for (int ch = 0; ch < 16; ++ch) tracks.push_back(busy_track(ch, kLargeBars, 1));
  return assemble(1, tracks);
}

// 120 bars of a busy track are about 4,000 events; at 4x (480 bars) the
// converted list holds about 8,770 events.
constexpr uint32_t kScaledBaseBars = 120;

MidiFile scaled(int n) {
  const int length = std::min(n, 4);
  const int channels = 4 * (n / length);
  const uint32_t bars = kScaledBaseBars * static_cast<uint32_t>(length);
  std::vector<Track> tracks;
  tracks.push_back(conductor(bars, {}));
  for (int ch = 0; ch < channels; ++ch) tracks.push_back(busy_track(ch, bars, 2));
  return assemble(1, tracks);
}

// One bar with one note: what a run costs whatever the input.
MidiFile minimal() {
  std::vector<Track> tracks;
  tracks.push_back(conductor(1, {}));
  Track t;
  t.note(0, 0, 60, 100, kDivision);
  t.set_end(kBar);
  tracks.push_back(t);
  return assemble(1, tracks);
}

// ---------------------------------------------------------------- distinct bars

MidiFile distinct_bars(int bars) {
  // 96 ticks per quarter note: a song this long at 480 would run past the
  // times the converter can scale.
  constexpr uint32_t quarter = 96;
  constexpr uint32_t bar = 4 * quarter;
  Track c;
  c.time_signature(0, 4, 2);
  c.tempo(0, 500000);
  c.set_end(static_cast<uint32_t>(bars) * bar);
  Track t;
  // The four keys of bar i are its number's four digits in base 48, so no
  // two bars are alike and every bar is worth a pattern call.
  for (int i = 0; i < bars; ++i) {
    int digits = i;
    for (uint32_t n = 0; n < 4; ++n) {
      t.note(static_cast<uint32_t>(i) * bar + n * quarter, 0, 36 + digits % 48, 100, quarter);
      digits /= 48;
    }
  }
  t.set_end(static_cast<uint32_t>(bars) * bar);
  return assemble(1, {c, t}, quarter);
}

// ---------------------------------------------------------------- hostile

MidiFile hostile() {
  constexpr uint32_t bars = 2000;
  constexpr uint32_t end = bars * kBar;
  constexpr int note_channels = 12;  // channels 12..15 hold no note
  std::vector<Track> tracks;
  tracks.push_back(conductor(bars, {{0, "["}, {bars - 1, "]"}}));

  Track t;
  Rng r(3);
  for (int ch = 0; ch < 16; ++ch) {
    t.program(0, ch, ch * 3);
    t.control(0, ch, 7, 100);
  }
  // Three notes per channel, from the first bar to the last.
  for (int ch = 0; ch < note_channels; ++ch) {
    for (int j = 0; j < 3; ++j) {
      const uint32_t on = static_cast<uint32_t>(ch * 11 + j * 97);
      const uint32_t off = end - kBar + static_cast<uint32_t>(ch * 40 + j * 100);
      t.note(on, ch, 40 + ch * 3 + j * 7, 100, off - on);
    }
  }
  // Dense traffic that no channel stores: runs of channel pressure with
  // running status, some key pressure and stray note-offs on channels without
  // notes, a few texts and system-exclusive messages. Controller changes are
  // stored by their channel, so they stay sparse.
  uint32_t tick = 0;
  uint64_t count = 0;
  while (true) {
    const int ch = r.range(0, 15);
    const int run = r.range(4, 16);
    const int kind = r.range(0, 99);
    for (int k = 0; k < run; ++k, ++count) {
      tick += static_cast<uint32_t>(r.range(4, 14));
      if (tick >= end - 2 * kBar) break;
      if (kind < 85) {
        t.channel_pressure(tick, ch, r.range(0, 127));
      } else if (kind < 95) {
        t.key_pressure(tick, ch, r.range(30, 90), r.range(0, 127));
      } else {
        t.note_off(tick, 12 + ch % 4, r.range(30, 90));
      }
      if (count % 150 == 0) t.control(tick, 12 + r.range(0, 3), 1, r.range(0, 127));
      if (count % 400 == 0) t.control(tick, r.range(0, note_channels - 1), 11, r.range(0, 127));
      if (count % 5000 == 0) {
        t.text(tick, 1, "cue " + std::to_string(count / 5000));
        t.sysex(tick, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
      }
    }
    if (tick >= end - 2 * kBar) break;
  }
  t.set_end(end);
  tracks.push_back(t);
  return assemble(1, tracks);
}

TrackBuilder meter_and_tempo() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000); }

}  // namespace

std::string blocks_song() {
  TrackBuilder t = meter_and_tempo();
  t.text(0, 6, "[intro").ctrl(0, 0, 7, 100).ctrl(0, 0, 10, 40).program(0, 0, 12).program(0, 1, 33);
  t.sysex(0, std::string("\x7E\x7F\x09\x01\xF7", 5));
  for (int bar = 0; bar < 4; ++bar) {
    for (int i = 0; i < 4; ++i) t.note_on(0, 0, 60 + 2 * i, 100).note_off(96, 0, 60 + 2 * i);
  }
  t.text(0, 1, "][").tempo(0, 400000).time_sig(0, 3, 2);
  t.note_on(0, 1, 36, 127).bend(24, 1, 0, 80).note_off(264, 1, 36);
  t.text(0, 1, "]").text(0, 5, ":end").ctrl(0, 0, 1, 30);
  t.note_on(0, 9, 38, 64).note_off(144, 9, 38);
  return smf(0, 96, {t.end()});
}

std::string ties_song() {
  TrackBuilder a;
  a.note_on(0, 3, 40, 100).note_off(960, 3, 40).note_on(0, 3, 41, 50).note_off(101, 3, 41);
  a.note_on(7, 3, 42, 1).note_off(3, 3, 42).note_on(500, 3, 43, 125).note_off(1777, 3, 43);
  TrackBuilder b;
  b.note_on(0, 5, 72, 90).note_on(0, 5, 76, 90).note_off(2000, 5, 72).note_off(0, 5, 76);
  return smf(1, 96, {meter_and_tempo().end(), a.end(), b.end()});
}

MidiFile example_song() {
  // Events at absolute ticks, each with its status byte, in a stable order
  // of time; the end of track follows the last event directly.
  using Timed = std::vector<std::pair<uint32_t, std::string>>;
  auto chunk_of = [](Timed events) {
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TrackBuilder t;
    uint32_t now = 0;
    for (const auto& [tick, ev] : events) {
      t.raw(vlq(tick - now) + ev);
      now = tick;
    }
    return t.end().str();
  };
  constexpr uint32_t q = 480;
  constexpr uint32_t bar = 4 * q;
  const Timed conductor = {
      {0, bytes({0xFF, 0x03, 7}) + "Example"},
      {0, bytes({0xFF, 0x58, 4, 4, 2, 0x18, 8})},
      {0, bytes({0xFF, 0x51, 3, 0x07, 0xA1, 0x20})},
      {bar, bytes({0xFF, 0x06, 1}) + "["},
      {5 * bar, bytes({0xFF, 0x06, 1}) + "]"},
      {6 * bar, bytes({0xFF, 0x51, 3, 0x08, 0x7A, 0x23})},
  };
  Timed melody = {{0, bytes({0xC0, 0x49})}, {0, bytes({0xB0, 7, 100})}, {0, bytes({0xB0, 10, 64})}};
  using Phrase = std::vector<std::pair<int, uint32_t>>;  // key, length
  const Phrase phrase = {{60, q / 2}, {62, q / 2}, {64, q}, {67, q}, {64, q}};
  const std::vector<Phrase> bars = {phrase, phrase, {{65, q}, {64, q}, {62, q}, {60, q}}, phrase, phrase,
                                    {{67, 2 * q}, {65, q}, {64, q}}, {{60, bar}}};
  uint32_t tick = 0;
  for (const Phrase& b : bars) {
    for (const auto& [key, length] : b) {
      melody.emplace_back(tick, bytes({0x90, key, 100}));
      melody.emplace_back(tick + length - 10, bytes({0x80, key, 0}));
      tick += length;
    }
  }
  Timed bass = {{0, bytes({0xC1, 0x21})}, {0, bytes({0xB1, 7, 0x50})}};
  const int roots[] = {36, 36, 41, 36, 43, 43};
  for (uint32_t i = 0; i < 6; ++i) {
    const int root = roots[i];
    bass.emplace_back(i * bar, bytes({0x91, root, 90}));
    bass.emplace_back(i * bar + 2 * q - 20, bytes({0x91, root, 0}));
    bass.emplace_back(i * bar + 2 * q, bytes({0x91, root + 7, 80}));
    bass.emplace_back(i * bar + bar - 20, bytes({0x81, root + 7, 0}));
  }
  bass.emplace_back(6 * bar, bytes({0xE1, 0x00, 0x40}));
  bass.emplace_back(6 * bar, bytes({0x91, 0x24, 0x5A}));
  bass.emplace_back(7 * bar, bytes({0x81, 0x24, 0x00}));
  const std::string file = smf(1, q, {chunk_of(conductor), chunk_of(melody), chunk_of(bass)});
  MidiFile f;
  f.bytes.assign(file.begin(), file.end());
  return f;
}

MidiFile typical_song() { return typical(); }
MidiFile large_song() { return large(); }
MidiFile scaled_song(int n) { return scaled(n); }
MidiFile minimal_song() { return minimal(); }
MidiFile distinct_bars_song(int bars) { return distinct_bars(bars); }
MidiFile hostile_song() { return hostile(); }

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace peltrix::test
