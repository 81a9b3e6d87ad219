// The channel pass: one channel's notes with their measured lengths, program
// changes, controllers and bends. Note lengths are checked against a plain
// reader that scans ahead from every note-on, counting note-ons and note-offs
// of its key in per-key counters, and seeks back; the pass must measure
// exactly what that scan measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "midi_fixture.h"

namespace peltrix::test {
namespace {

// The error text both readers give when a track ends while a note of the channel is still open;
// the cases and the random comparison match it by value.
const std::string keyoff = error_text(Msg::kKeyOff);

// One row: a track's bytes, the channel read from it, and either the dump of what is stored (each
// event as tick:kind, a note as N key/velocity/length) or an error text.
struct PairCase {
  const char* what;
  std::string track_data;
  int channel;
  std::string expected;
};

TEST(Channel, PairsNoteOnsWithNoteOffs) {
  using B = TrackBuilder;
  // A trace of the one-note-off row: the note-on at 0 raises key 60's count to 1 and ends at the
  // note-on at 10, length 10. That note-on raises the count to 2, and the note-off at 20 lowers it
  // only to 1, so the note ends at the note-on at 40, length 30. That note-on raises the count to
  // 2 again, its one note-off leaves 1, and the end of the track comes first.
  const PairCase cases[] = {
      {"closed by its own note-off", B().note_on(0, 0, 60, 100).note_off(96, 0, 60).end().str(), 0,
       "0:N60/100/96 96:END"},
      {"one after another",
       B().note_on(0, 0, 60, 100).note_off(10, 0, 60).note_on(10, 0, 60, 90).note_off(10, 0, 60).end().str(), 0,
       "0:N60/100/10 20:N60/90/10 30:END"},
      {"overlapping with two note-offs: the first ends at the second note-on, the second at the last note-off",
       B().note_on(0, 0, 60, 100).note_on(10, 0, 60, 90).note_off(10, 0, 60).note_off(10, 0, 60).end().str(), 0,
       "0:N60/100/10 10:N60/90/20 30:END"},
      {"overlapping with one note-off: a count stays and the last note is never closed",
       B().note_on(0, 0, 60, 100)
           .note_on(10, 0, 60, 90)
           .note_off(10, 0, 60)
           .note_on(20, 0, 60, 80)
           .note_off(10, 0, 60)
           .end(10)
           .str(),
       0, keyoff},
      {"two note-ons at one tick: the first has no length, the second ends at the second note-off",
       B().note_on(0, 0, 60, 100).note_on(0, 0, 60, 90).note_off(10, 0, 60).note_off(10, 0, 60).end().str(), 0,
       "0:N60/90/20 20:END"},
      {"note-on and note-off at one tick",
       B().note_on(5, 0, 60, 100).note_off(0, 0, 60).note_on(5, 0, 60, 90).note_off(10, 0, 60).end().str(), 0,
       "10:N60/90/10 20:END"},
      {"a stray note-off changes nothing",
       B().note_on(0, 0, 60, 100).note_off(10, 0, 60).note_off(5, 0, 60).note_on(5, 0, 60, 90).note_off(10, 0, 60)
           .end()
           .str(),
       0, "0:N60/100/10 20:N60/90/10 30:END"},
      {"note-on of velocity 0 closes like a note-off and is not stored",
       B().note_on(0, 0, 60, 100).note_on(48, 0, 60, 0).end().str(), 0, "0:N60/100/48 48:END"},
      {"velocity-0 note-on in running status",
       B().note_on(0, 0, 60, 100).raw(bytes({0x30, 0x3C, 0x00})).end().str(), 0, "0:N60/100/48 48:END"},
      {"note-off velocity does not matter", B().note_on(0, 0, 60, 100).note_off(7, 0, 60, 64).end().str(), 0,
       "0:N60/100/7 7:END"},
      {"other channels neither close nor open a note",
       B().note_on(0, 0, 60, 100).note_off(10, 1, 60).note_on(10, 1, 60, 90).note_off(5, 1, 60).note_off(5, 0, 60)
           .end()
           .str(),
       0, "0:N60/100/30 30:END"},
      {"the same track seen from the other channel",
       B().note_on(0, 0, 60, 100).note_off(10, 1, 60).note_on(10, 1, 60, 90).note_off(5, 1, 60).note_off(5, 0, 60)
           .end()
           .str(),
       1, "20:N60/90/5 30:END"},
      {"other keys neither close nor open a note",
       B().note_on(0, 0, 60, 100).note_on(10, 0, 62, 90).note_off(10, 0, 62).note_off(10, 0, 60).end().str(), 0,
       "0:N60/100/30 10:N62/90/10 30:END"},
      {"events between count through their delta times",
       B().note_on(0, 0, 60, 100)
           .sysex(10, bytes({0x01, 0x02}))
           .text(10, 1, "[")
           .ctrl(10, 2, 7, 1)
           .tempo(5, 400000)
           .note_off(5, 0, 60)
           .end()
           .str(),
       0, "0:N60/100/40 40:END"},
      {"never closed although another key's note-on follows",
       B().note_on(0, 0, 60, 100).note_on(10, 0, 62, 90).note_off(10, 0, 62).end(5).str(), 0, keyoff},
      {"closed by a later note-on of its own key",
       B().note_on(0, 0, 60, 100).note_on(30, 0, 60, 90).note_off(10, 0, 60).note_off(0, 0, 60).end().str(), 0,
       "0:N60/100/30 30:N60/90/10 40:END"},
      {"a note-off before any note-on is read as running status 0x80 at the start of the track",
       B().raw(bytes({0x00, 0x3C, 0x40})).note_on(0, 0, 60, 100).note_off(4, 0, 60).end().str(), 0,
       "0:N60/100/4 4:END"},
      {"note-on, controllers, program, bend in file order",
       B().ctrl(0, 0, 7, 100)
           .raw(bytes({0x05, 0x0A, 0x40}))  // running-status controller
           .program(0, 0, 5)
           .bend(0, 0, 0x00, 0x40)
           .raw(bytes({0x00, 0xD0, 0x20, 0x00, 0xA0, 0x3C, 0x20}))  // pressures are not stored
           .program(1, 0, 127)
           .bend(0, 0, 0x7F, 0x7F)
           .end()
           .str(),
       0, "0:CTRL/7/100 5:CTRL/10/64 5:VOICE/5 5:BEND/0/64 6:VOICE/127 6:BEND/127/127 6:END"},
      {"channel 15", B().program(3, 15, 1).note_on(0, 15, 0, 1).note_off(1, 15, 0).end().str(), 15,
       "3:VOICE/1 3:N0/1/1 4:END"},
      {"key 127, velocity 127", B().note_on(0, 0, 127, 127).note_off(2, 0, 127).end().str(), 0,
       "0:N127/127/2 2:END"},
      {"note-on with a key byte of 128 or more", B().raw(bytes({0x00, 0x90, 0x80, 0x64})).end(9).str(), 0,
       invalid_input()},
      {"note-on with a velocity byte of 128 or more",
       B().raw(bytes({0x00, 0x90, 0x3C, 0x80})).note_off(9, 0, 60).end().str(), 0, invalid_input()},
      {"such a note-on on another channel is not looked at", B().raw(bytes({0x00, 0x91, 0x80, 0x64})).end(9).str(),
       0, "9:END"},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(channel_track(c.track_data, c.channel), c.expected);
  }
}

TEST(Channel, KeyRangeOfStoredNotes) {
  using B = TrackBuilder;
  // With no note stored, key_min stays 255 and key_max 0, so min is above max; a note of no
  // length, or one on another channel, does not widen the range.
  const struct {
    const char* what;
    std::string track_data;
    int key_min, key_max;
  } cases[] = {
      {"three notes",
       B().note_on(0, 0, 55, 1).note_on(0, 0, 72, 1).note_on(0, 0, 40, 1).note_off(5, 0, 55).note_off(0, 0, 72)
           .note_off(0, 0, 40)
           .end()
           .str(),
       40, 72},
      {"controllers and programs only", B().ctrl(0, 0, 7, 1).program(0, 0, 2).bend(0, 0, 0, 64).end().str(), 255, 0},
      {"a note of no length leaves the range alone", B().note_on(0, 0, 50, 1).note_off(0, 0, 50).end().str(), 255,
       0},
      {"notes on other channels only", B().note_on(0, 1, 50, 1).note_off(9, 1, 50).end().str(), 255, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelResult keys;
    EXPECT_EQ(error_of([&] { channel_track(c.track_data, 0, &keys); }), "");
    EXPECT_EQ(keys.key_min, c.key_min);
    EXPECT_EQ(keys.key_max, c.key_max);
  }
}

TEST(Channel, EveryPassStartsOver) {
  // Overlapping notes on key 60 of channels 0 and 1, read once and extracted
  // channel after channel: each pass starts from its own first message.
  const std::string file = smf(0, 96,
                               {TrackBuilder()
                                    .note_on(0, 0, 60, 100)
                                    .note_on(0, 1, 60, 100)
                                    .note_on(10, 0, 60, 90)
                                    .note_on(0, 1, 60, 90)
                                    .note_off(10, 0, 60)
                                    .note_off(0, 1, 60)
                                    .note_off(10, 0, 60)
                                    .note_off(10, 1, 60)
                                    .end()});
  MemFile f(file);
  read_header(f.in);
  // The chunk walk is pointed back at the first chunk after the header, so that next_track finds
  // the only track; the later tests open their files with the same steps.
  f.in.next_chunk_pos = f.in.first_chunk_pos;
  next_track(f.in);
  auto track = std::make_unique<TrackChannels>();
  decode_track(f.in, *track);
  std::vector<Event> list = junk_list(kWorkCapacity);
  ChannelResult keys;
  const char* expected[] = {"0:N60/100/10 10:N60/90/20 40:END", "0:N60/100/10 10:N60/90/30 40:END",
                            "0:N60/100/10 10:N60/90/20 40:END", "40:END"};
  // Channel 0 is read again after channel 1, so a count or position left over from an earlier pass
  // would change its result. On channel 0 the second note lasts from 10 to the second channel-0
  // note-off at 30, length 20; on channel 1 the last note-off is at 40, length 30. Channel 2 has
  // no message and stores only the end.
  const int order[] = {0, 1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    read_channel(*track, static_cast<uint8_t>(order[i]), kInputName, list.data(), kWorkCapacity, keys);
    EXPECT_EQ(dump(list.data()), expected[i]);
  }
}

TEST(Channel, CapacityCountsStoredEvents) {
  // Each step stores exactly one channel-0 event. An even step stores a controller one tick on. An
  // odd step writes two notes on key 60: the first has length 0 and is dropped, the second lasts
  // one tick, two ticks on in all.
  auto track_with = [](int stored) {
    TrackBuilder b;
    for (int i = 0; i < stored; ++i) {
      if (i % 2 == 0) {
        b.ctrl(1, 0, 7, i % 128);
      } else {
        b.note_on(1, 0, 60, 100).note_off(0, 0, 60).note_on(0, 0, 60, 100).note_off(1, 0, 60);
      }
      // Neither the channel-1 controller nor the system exclusive is stored for channel 0, and at
      // delta 0 neither moves the clock.
      if (i % 500 == 0) b.ctrl(0, 1, 7, 1).sysex(0, "x");  // take no slot
    }
    return b.end().str();
  };
  ChannelResult keys;
  const std::string full = channel_track(track_with(9999), 0, &keys);
  // Steps 0..9995 take 4998 × 1 + 4998 × 2 = 14994 ticks. Step 9996 is a controller at 14995 with
  // value 9996 % 128 = 12, step 9997 a note at 14996, and step 9998 a controller at 14998 with
  // value 14.
  const std::string tail = " 14995:CTRL/7/12 14996:N60/100/1 14998:CTRL/7/14 14998:END";
  EXPECT_EQ(tail_of(full, tail.size()), tail);
  // 9999 stored events plus the end fit; one stored event more makes the pass fail with the
  // too-many error.
  EXPECT_EQ(channel_track(track_with(10000), 0), error_text(Msg::kTooMany));
}

// A literal reader of one channel: each note-on scans ahead over the file to
// the event that closes it and seeks back.
class ScanningReader {
 public:
  // Keeps a reference to the input, which must outlive the reader; the reads and seeks move the
  // input's position.
  ScanningReader(MidiInput& in, uint8_t channel) : in_(in), channel_(channel) {}

  // Rewinds the track and clears the key counts and range, then fills one slot per stored event
  // until the end is stored; the capacity check runs before every slot, the end's slot included.
  void read_channel(Event* list, int capacity, ChannelResult& keys) {
    rewind_track(in_);
    std::fill(std::begin(kontbl_), std::end(kontbl_), 0);
    keys_ = ChannelResult{};
    for (int index = 0;; ++index) {
      check_room(index, capacity);
      // Events the channel does not store return -1 and are read into the same slot, so only the
      // stored event stays there.
      while (read_channel_event(list[index]) != 0) {
      }
      if (is_end(list[index])) break;
    }
    keys = keys_;
  }

 private:
  // Reads one event: 0 means ev holds an event to store, -1 that it was skipped; the time is set
  // on every event read, stored or not.
  int read_channel_event(Event& ev) {
    EventHead h;
    const Head kind = read_event_head(in_, h);
    ev.time = in_.running_time;
    if (kind == Head::kChannel) {
      if ((h.status & 0x0F) != channel_) return -1;
      switch (h.status & 0xF0) {
        case kNoteOn:
          ev.param = h.data2;
          // A velocity-0 note-on is neither stored nor counted here; only the scan of an open note
          // reads it as a close.
          if (ev.param == 0) return -1;
          // The key is kept in the kind as EV_NOTE + key, and the velocity in param; note_length
          // gets the key back by subtraction.
          ev.kind = static_cast<uint8_t>(EV_NOTE + h.data1);
          note_length(ev);
          // A note closed at its own tick has length 0, so it is dropped and does not widen the
          // key range.
          if (ev.value == 0) return -1;
          keys_.key_min = std::min(keys_.key_min, h.data1);
          keys_.key_max = std::max(keys_.key_max, h.data1);
          return 0;
        case kControl:
          ev.kind = EV_CTRL;
          ev.param = h.data1;
          ev.value = h.data2;
          return 0;
        case kProgram:
          ev.kind = EV_VOICE;
          ev.param = h.data1;
          ev.value = 0;
          return 0;
        case kPitchBend:
          ev.kind = EV_BEND;
          ev.param = h.data1;
          ev.value = h.data2;
          return 0;
        // Note-offs and both pressures are not stored; a note-off counts only inside a scan.
        default:
          return -1;
      }
    }
    if (kind == Head::kSysex) {
      skip_block(in_);
      return -1;
    }
    // A head that is not a channel message, a system exclusive or a meta event makes the file
    // invalid.
    if (kind != Head::kMeta) fatal(Msg::kInvalid, in_.name);
    if (h.data1 == kMetaEndOfTrack) {
      read_byte_lenient(in_);
      ev.kind = EV_END;
      ev.param = 0;
      ev.value = 0;
      return 0;
    }
    skip_block(in_);
    return -1;
  }

  // Measures the note by reading ahead, then seeks back to just after the note-on and restores the
  // running status the scan may have changed. The key count the scan raised and lowered is kept.
  void note_length(Event& ev) {
    const int64_t pos = in_.pos;
    const uint8_t rs = in_.running_status;
    ev.value = 0;
    ++kontbl_[ev.kind - EV_NOTE];
    while (scan_note_end(ev) != 0) {
    }
    seek_to(in_, pos);
    in_.running_status = rs;
  }

  int scan_note_end(Event& ev) {
    // The length is the sum of the delta times up to the closing event; the addition is done as
    // unsigned, so it wraps instead of overflowing a signed value.
    ev.value = static_cast<int32_t>(static_cast<uint32_t>(ev.value) + read_vlq(in_));
    const int key = ev.kind - EV_NOTE;
    EventHead h;
    const Head kind = read_head([this] { return read_byte(in_); }, kConverterRules, in_.running_status, h);
    if (kind == Head::kChannel) {
      const int hi = h.status & 0xF0;
      if (hi != kNoteOff && hi != kNoteOn) return -1;
      if ((h.status & 0x0F) != channel_ || h.data1 != key) return -1;
      // A sounding note-on of the same key closes the note at once and leaves the count as it is.
      if (hi == kNoteOn && h.data2 != 0) return 0;
      // A note-off or velocity-0 note-on lowers the count and closes the note only at zero. With
      // two note-ons open, the first such message gives 1 and is passed over; the second gives 0
      // and closes the note.
      return --kontbl_[key] == 0 ? 0 : -1;
    }
    if (kind == Head::kSysex) {
      skip_block(in_);
      return -1;
    }
    if (kind != Head::kMeta) fatal(Msg::kInvalid, in_.name);
    // Reaching the end of the track with the note still open fails the whole read with the missing
    // note-off error.
    if (h.data1 == kMetaEndOfTrack) fatal(Msg::kKeyOff);
    skip_block(in_);
    return -1;
  }

  MidiInput& in_;
  uint8_t channel_;
  // Per-key count of note-ons not yet matched by a close. It is cleared only when a pass starts,
  // so counts left by earlier scans carry over to later notes.
  int32_t kontbl_[128] = {};
  ChannelResult keys_;
};

// A short track of notes on keys 60..62 of channels 0..2, with note-offs,
// velocity-0 note-ons, other channel messages, running status, system
// exclusive and meta events, sometimes damaged.
std::string random_track(std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string t;
  // The running status starts at note-off on channel 0, so the first message may be a note-off
  // with no status byte.
  int running = 0x80;
  auto delta = [&] {
    const int r = pick(0, 9);
    // Half the deltas are 0, two in five are 1 to 5 ticks, and one in ten is 100 to 300 ticks.
    t += vlq(static_cast<uint32_t>(r < 5 ? 0 : r < 9 ? pick(1, 5) : pick(100, 300)));
  };
  auto channel_message = [&](int status, std::string data) {
    delta();
    // The status byte is written when it changes, and also in one message in four where running
    // status would allow leaving it out.
    if (status != running || pick(0, 3) == 0) t += bytes({status});
    running = status;
    t += data;
  };
  const int events = pick(0, 30);
  const bool damaged = pick(0, 29) == 0;
  // damage_at may equal events; then no damaging byte is written, even in a damaged track.
  const int damage_at = pick(0, events);
  for (int i = 0; i < events; ++i) {
    if (damaged && i == damage_at) {
      delta();
      t += bytes({pick(0, 1) ? 0xF4 : 0xFD});
    }
    // Four in five messages go to channel 0 or 1 and the rest to channel 2; channel 3 gets none.
    const int ch = pick(0, 9) < 8 ? pick(0, 1) : 2;
    const int key = pick(60, 62);
    const int what = pick(0, 99);
    // Of 100 picks: 35 sounding note-ons, 10 velocity-0 note-ons, 25 note-offs, 6 controllers, 4
    // programs, 3 channel pressures, 3 key pressures, 4 bends, 4 system exclusives and 6 meta
    // events.
    if (what < 35) {
      channel_message(0x90 | ch, bytes({key, pick(1, 127)}));
    } else if (what < 45) {
      channel_message(0x90 | ch, bytes({key, 0}));
    } else if (what < 70) {
      channel_message(0x80 | ch, bytes({key, pick(0, 127)}));
    } else if (what < 76) {
      channel_message(0xB0 | ch, bytes({pick(0, 127), pick(0, 127)}));
    } else if (what < 80) {
      channel_message(0xC0 | ch, bytes({pick(0, 127)}));
    } else if (what < 83) {
      channel_message(0xD0 | ch, bytes({pick(0, 127)}));
    } else if (what < 86) {
      channel_message(0xA0 | ch, bytes({key, pick(0, 127)}));
    } else if (what < 90) {
      channel_message(0xE0 | ch, bytes({pick(0, 127), pick(0, 127)}));
    } else if (what < 94) {
      delta();
      // The block carries the bytes of a note-on, so a reader that did not skip the block would
      // read one.
      t += bytes({pick(0, 1) ? 0xF0 : 0xF7}) + vlq(3) + bytes({0x90, key, 0x40});
    } else {
      delta();
      t += bytes({0xFF, pick(1, 0x7F)}) + vlq(3) + bytes({0x80, key, 0x00});
    }
  }
  // Mostly close what is open, so that many tracks end without a missing note-off.
  if (pick(0, 9) < 7) {
    for (int ch = 0; ch < 3; ++ch) {
      for (int key = 60; key <= 62; ++key) {
        // Zero to two note-offs per channel and key, so some open notes stay open and some
        // note-offs are stray.
        for (int n = pick(0, 2); n > 0; --n) channel_message(0x80 | ch, bytes({key, 0}));
      }
    }
  }
  if (pick(0, 29) != 0) {
    delta();
    t += bytes({0xFF, 0x2F, 0x00});
  }
  return t;
}

TEST(Channel, MeasuresWhatAScanAheadMeasures) {
  // A fixed seed gives the same 400 tracks on every run, so a failing track can be found again.
  std::mt19937 rng(20260611);
  int outcomes[4] = {};  // stored notes, missing note-off, invalid file, too many events
  for (int n = 0; n < 400; ++n) {
    const std::string file = smf(0, 96, {random_track(rng)});
    // Every fifth track is read with room for only 1 to 8 events, which brings out the too-many
    // outcome.
    const int capacity = n % 5 == 0 ? std::uniform_int_distribution<int>(1, 8)(rng) : kWorkCapacity;
    for (int ch = 0; ch < 4; ++ch) {
      SCOPED_TRACE("track " + std::to_string(n) + " channel " + std::to_string(ch) + " capacity " +
                   std::to_string(capacity));
      MemFile f(file);
      read_header(f.in);
      f.in.next_chunk_pos = f.in.first_chunk_pos;
      next_track(f.in);
      std::vector<Event> list = junk_list(static_cast<size_t>(capacity));
      ChannelResult keys;
      ScanningReader reader(f.in, static_cast<uint8_t>(ch));
      std::string want = error_of([&] { reader.read_channel(list.data(), capacity, keys); });
      if (want.empty()) want = dump(list.data());

      ChannelResult got_keys;
      const std::string got = channel_of(file, ch, &got_keys, capacity);
      // The first 22 bytes are the 14-byte header chunk and the 8-byte head of the track chunk, so
      // only the track's own bytes are printed.
      ASSERT_EQ(got, want) << "track bytes: " << ::testing::PrintToString(file.substr(22));
      if (want == keyoff) {
        ++outcomes[1];
      } else if (want == invalid_input()) {
        ++outcomes[2];
      } else if (want == error_text(Msg::kTooMany)) {
        ++outcomes[3];
      } else {
        ++outcomes[0];
        // Key ranges are compared only after a successful read, since the scanning reader hands
        // back its range only when it reaches the end.
        EXPECT_EQ(got_keys.key_min, keys.key_min);
        EXPECT_EQ(got_keys.key_max, keys.key_max);
      }
    }
  }
  // The tracks must exercise every outcome, or the comparison proves little.
  EXPECT_GE(outcomes[0], 300);
  EXPECT_GE(outcomes[1], 100);
  EXPECT_GE(outcomes[2], 20);
  EXPECT_GE(outcomes[3], 20);
}

}  // namespace
}  // namespace peltrix::test

namespace peltrix::test {
namespace {

// Past the list's capacity a channel keeps a few slots only; notes held from
// the start, closed late or never, and notes of no length between decide
// which error comes first, exactly as a scan ahead from each note-on decides.
TEST(Channel, LongTracksEndAsAScanAheadEnds) {
  // Holds 10300 channel-0 controllers one tick apart, more stored events than the list takes. It
  // can also hold a note on key 40 from tick 0, closed one tick after the last controller, and
  // notes of no length on keys 50..56 every few steps.
  auto track = [](bool held, bool closed, int zero_length_every) {
    TrackBuilder b;
    if (held) b.note_on(0, 0, 40, 100);
    for (int i = 0; i < 10300; ++i) {
      b.ctrl(1, 0, 7, i & 0x7F);
      if (zero_length_every && i % zero_length_every == 0) {
        b.note_on(0, 0, 50 + i % 7, 90).ctrl(0, 0, 10, 64).note_off(0, 0, 50 + i % 7);
      }
    }
    if (held && closed) b.note_off(1, 0, 40);
    return smf(0, 96, {b.end().str()});
  };
  const struct {
    const char* what;
    std::string file;
    std::string expected;
  } cases[] = {
      {"held note never closed", track(true, false, 0), error_text(Msg::kKeyOff)},
      {"held note closed at the end", track(true, true, 0), error_text(Msg::kTooMany)},
      {"notes of no length among the controllers", track(false, false, 3), error_text(Msg::kTooMany)},
      {"held note never closed, notes of no length", track(true, false, 2), error_text(Msg::kKeyOff)},
  };
  // When the held note is never closed, the first note-on's scan reaches the end before a second
  // slot is needed, so the missing note-off wins. When it is closed, or when only notes of no
  // length are present, the controllers run out of room first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile f(c.file);
    read_header(f.in);
    f.in.next_chunk_pos = f.in.first_chunk_pos;
    next_track(f.in);
    std::vector<Event> list = junk_list(kWorkCapacity);
    ChannelResult keys;
    ScanningReader reader(f.in, 0);
    EXPECT_EQ(error_of([&] { reader.read_channel(list.data(), kWorkCapacity, keys); }), c.expected);
    EXPECT_EQ(channel_of(c.file, 0), c.expected);
  }
}

}  // namespace
}  // namespace peltrix::test
