// Reads the first track chunk for what applies to every output track. Channel
// messages are skipped here; the channel pass reads the same chunk again.
#include "midi/conductor.h"

#include <string>

#include "base/messages.h"
#include "driver/lengths.h"

namespace peltrix {

int32_t bar_length(int nn, int dd, int32_t tbs) {
  // A denominator power of 32 or more has no musical meaning.
  if (dd >= 32) fatal(Msg::kInvalid, "time sign", "a time signature's denominator is 2 to the power 32 or more");
  const int64_t whole = static_cast<int64_t>(nn) * kClocksPerWhole * tbs;
  const int64_t d = int64_t{1} << dd;
  if (whole % d != 0 || whole / d < 1 || whole / d > 65535) {
    fatal(Msg::kInvalid, "time sign",
          "the time signature " + std::to_string(nn) + "/" + std::to_string(int64_t{1} << dd) +
              " gives no whole bar length in clocks" + (tbs == 1 ? " (-X doubles the clocks)" : ""));
  }
  return static_cast<int32_t>(whole / d);
}

bool time_signature(int64_t clocks, int32_t tbs, int& nn, int& dd) {
  const int64_t whole = static_cast<int64_t>(kClocksPerWhole) * tbs;
  for (int p : {2, 3, 4, 5, 6, 7, 8, 1, 0}) {
    const int64_t num = clocks << p;
    if (num % whole != 0) continue;
    const int64_t n = num / whole;
    if (n >= 1 && n <= 255) {
      nn = static_cast<int>(n);
      dd = p;
      return true;
    }
  }
  return false;
}

int64_t beat_of_bar(int64_t clocks, int32_t tbs) {
  int nn = 0, dd = 0;
  return time_signature(clocks, tbs, nn, dd) ? int64_t{kClocksPerWhole} * tbs >> dd : int64_t{kClocksPerQuarter} * tbs;
}

namespace {

void make_marker(MidiInput& in, Event& ev, uint8_t kind, int32_t& blk_count) {
  ev.kind = kind;
  ev.param = static_cast<uint8_t>(blk_count);
  blk_count = static_cast<int32_t>(static_cast<uint32_t>(blk_count) + 1u);
  ev.value = 0;
  skip_block(in);
}

// One event of the first track; 0 when it is stored in `ev`, -1 when it is
// not one the conductor list keeps. A time signature is also kept in
// `meters`, as the diagnostics count bars and beats.
int read_conductor_event(MidiInput& in, Event& ev, int32_t tbs, int32_t& blk_count, std::vector<Meter>& meters,
                         std::vector<TextMarker>* others) {
  EventHead head;
  const Head kind = read_event_head(in, head);
  ev.time = in.running_time;
  if (kind == Head::kChannel) return -1;
  if (kind == Head::kSysex) {
    skip_block(in);
    return -1;
  }
  if (kind != Head::kMeta) fatal(Msg::kInvalid, in.name, "a status byte that no track event may have", in.pos - 1);
  const uint8_t type = head.data1;
  if (type >= kMetaFirstText && type <= kMetaLastText) {
    for (const MarkerText& m : kMarkerTexts) {
      if (text_begins(in, m.text) == 0) {
        // A copyright, track name or instrument name is rarely meant as a marker.
        if (others && type >= kMetaCopyright && type <= kMetaInstrument) others->push_back({ev.time, type, m.kind, blk_count + 1});
        make_marker(in, ev, m.kind, blk_count);
        return 0;
      }
    }
    skip_block(in);
    return -1;
  }
  // End of track, tempo and time signature are read at their standard
  // lengths; the length byte is not compared with them.
  switch (type) {
    case kMetaEndOfTrack:
      read_byte_lenient(in);  // not looked at; may lie past the end of the file
      ev.kind = EV_END;
      ev.param = 0;
      ev.value = 0;
      return 0;
    case kMetaTempo:
      read_byte(in);
      ev.kind = EV_TEMPO;
      ev.param = 0;
      ev.value = read_be24(in);
      return 0;
    case kMetaTimeSignature: {
      read_byte(in);
      const int nn = read_byte(in);
      const int dd = read_byte(in);
      read_byte(in);
      read_byte(in);
      ev.kind = EV_TIMESIG;
      ev.param = 0;
      ev.value = bar_length(nn, dd, tbs);
      meters.push_back(Meter{in.running_time, nn, dd});
      return 0;
    }
    default:
      skip_block(in);
      return -1;
  }
}

}  // namespace

void read_conductor(MidiInput& in, Event* list, int capacity, int32_t tbs, int32_t& blk_count,
                    std::vector<Meter>& meters, std::vector<TextMarker>* others) {
  rewind_track(in);
  meters.clear();
  if (others) others->clear();
  for (int index = 0;; ++index) {
    check_room(index, capacity);
    while (read_conductor_event(in, list[index], tbs, blk_count, meters, others) != 0) {
    }
    if (is_end(list[index])) return;
  }
}

}  // namespace peltrix
