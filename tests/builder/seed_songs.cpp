// The fuzzer's starting songs, shared with the tests that run every one of
// them through the converter and the renderer.
#include "builder/seed_songs.h"

#include "builder/smf.h"

namespace peltrix::test {
namespace {

// Option bytes, as the fuzz target reads them.
constexpr int kX = kSeedX, kE = kSeedE, kN = kSeedN, kB = kSeedB, kOut = 0x10, kLabel = 0x20, kSlash = 0x40, kApart = 0x80;

std::string with_options(int flags, int pick, const std::string& midi) {
  return std::string{static_cast<char>(flags), static_cast<char>(pick)} + midi;
}

TrackBuilder conductor() { return TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000); }

// A bar of four quarter notes on `ch`, starting right after the previous event.
TrackBuilder& bar(TrackBuilder& t, int ch, int key, int vel, int q) {
  for (int i = 0; i < 4; ++i) t.note_on(0, ch, key + 2 * i, vel).note_off(q, ch, key + 2 * i);
  return t;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> seed_songs() {
  std::vector<std::pair<std::string, std::string>> s;

  // Conductor and one melody track.
  {
    TrackBuilder t;
    t.program(0, 0, 5);
    bar(t, 0, 60, 100, 96);
    s.emplace_back("tiny", with_options(0, 0, smf(1, 96, {conductor().end(384), t.end()})));
  }

  // One track holding everything: markers, controllers, bends, sysex, several
  // channels, a tempo change and a new time signature.
  {
    TrackBuilder t = conductor();
    t.text(0, 6, "[intro").ctrl(0, 0, 7, 100).ctrl(0, 0, 10, 64).bend(0, 0, 0, 64).program(0, 1, 33);
    t.sysex(0, std::string("\x7E\x7F\x09\x01\xF7", 5));
    bar(t, 0, 48, 90, 48);
    t.note_on(0, 1, 36, 127).bend(24, 0, 0x7F, 0x7F).note_off(72, 1, 36);
    t.text(0, 1, "][").tempo(0, 400000).time_sig(0, 3, 2);
    t.note_on(0, 9, 38, 64).note_off(144, 9, 38);
    t.text(0, 1, "]").text(0, 5, ":end").ctrl(0, 0, 1, 30).ctrl(0, 0, 21, 2);
    s.emplace_back("format0_all", with_options(kB, 0x41, smf(0, 96, {t.end()})));
  }

  // The same small song behind a 128-byte block.
  {
    TrackBuilder t;
    bar(t, 2, 67, 80, 120);
    s.emplace_back("preamble", with_options(kX, 0x09, std::string(128, '\x5A') + smf(1, 120, {conductor().end(), t.end()})));
  }

  // Two note-ons of one key before their two note-offs, and a note-on of
  // velocity 0 as the release.
  {
    TrackBuilder t;
    t.note_on(0, 0, 60, 100).note_on(10, 0, 60, 90).note_off(10, 0, 60).note_off(10, 0, 60);
    t.note_on(0, 0, 62, 70).note_on(30, 0, 62, 0);
    s.emplace_back("overlap", with_options(kN, 0x12, smf(1, 48, {conductor().end(), t.end()})));
  }

  // Notes longer than a bar, and odd lengths that exact gate times keep.
  {
    TrackBuilder t;
    t.note_on(0, 3, 40, 100).note_off(960, 3, 40).note_on(0, 3, 41, 50).note_off(101, 3, 41);
    t.note_on(7, 3, 42, 1).note_off(3, 3, 42).note_on(500, 3, 43, 125).note_off(1777, 3, 43);
    s.emplace_back("long_notes", with_options(kE | kOut, 0x23, smf(1, 96, {conductor().end(), t.end()})));
  }

  // The same bar eight times over, so that patterns are found.
  {
    TrackBuilder t;
    for (int i = 0; i < 8; ++i) bar(t, 0, 60, 100, 24);
    s.emplace_back("patterns", with_options(kLabel, 0x60, smf(1, 24, {conductor().end(), t.end()})));
  }

  // Running status, data bytes at the start of a track, an unknown chunk, and
  // a header length other than 6 (the chunks follow the division all the same).
  {
    std::string events = bytes({0, 60, 100}) + bytes({0, 0x90, 64, 100, 48, 64, 0, 0, 60, 0, 48, 0xB0, 7, 90, 0, 10, 40});
    events += TrackBuilder().end().str();
    std::string file = "MThd" + be32(10) + be16(1) + be16(2) + be16(96);
    file += chunk("XFIH", "junk");
    file += track(conductor().end().str()) + track(events);
    s.emplace_back("running_status", with_options(kSlash | kApart, 0x8C, file));
  }

  // Seventeen channel and track pairs with notes: one is left out.
  {
    std::vector<std::string> tracks{conductor().end()};
    for (int tr = 0; tr < 2; ++tr) {
      TrackBuilder t;
      for (int ch = 0; ch < 9; ++ch) t.note_on(0, ch, 50 + ch, 80).note_off(12, ch, 50 + ch);
      tracks.push_back(t.end());
    }
    s.emplace_back("many_tracks", with_options(kX | kN, 0x04, smf(1, 96, tracks)));
  }

  // A conductor track close to its limit of events.
  {
    TrackBuilder t;
    for (int i = 0; i < 990; ++i) t.tempo(3, 300000 + i);
    TrackBuilder m;
    m.note_on(0, 0, 60, 100).note_off(2000, 0, 60);
    s.emplace_back("full_conductor", with_options(0, 0x05, smf(1, 96, {t.end(), m.end()})));
  }

  // Damaged files, one refusal each.
  const std::string good = smf(1, 96, {conductor().end(), TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).end()});
  s.emplace_back("cut_short", with_options(0, 0, good.substr(0, good.size() - 5)));
  {
    std::string no_end = TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).str();
    s.emplace_back("no_end_of_track", with_options(0, 0, smf(1, 96, {conductor().end(), no_end})));
  }
  s.emplace_back("tempo_zero",
                 with_options(0, 0, smf(0, 96, {TrackBuilder().tempo(0, 0).note_on(0, 0, 60, 9).note_off(9, 0, 60).end()})));
  s.emplace_back("time_sign_power",
                 with_options(kX, 0, smf(0, 96, {TrackBuilder().time_sig(0, 4, 33).note_on(0, 0, 1, 9).note_off(9, 0, 1).end()})));
  s.emplace_back("high_key", with_options(0, 0,
                                          smf(0, 96, {TrackBuilder().raw(bytes({0, 0x90, 0x3C, 0x90, 96, 0x80, 0x3C, 0})).end()})));
  s.emplace_back("negative_chunk", with_options(0, 0, header(1, 2, 96) + "MTrk" + be32(0xFFFFFFF0) + conductor().end().str()));
  s.emplace_back("negative_sysex",
                 with_options(0, 0, smf(0, 96, {TrackBuilder().raw(bytes({0, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x70})).end()})));
  s.emplace_back("missing_key_off", with_options(0, 0, smf(0, 96, {TrackBuilder().note_on(0, 5, 70, 60).end(40)})));
  s.emplace_back("bad_status", with_options(0, 0, smf(0, 96, {TrackBuilder().raw(bytes({0, 0xF4})).end()})));
  return s;
}


}  // namespace peltrix::test
