/*
 * Writes Standard MIDI Files through a sink, one track chunk at a time. Each event's delta goes
 * out as a variable-length quantity and is gathered with its bytes in a fixed block. When a patch
 * callback exists, the block drains straight to the sink and each chunk's length and the header's
 * track count are overwritten afterwards. Otherwise the whole chunk is held in a string and
 * written after its length at end_track. If the track count is unknown and cannot be patched, all
 * output waits in memory until track_count writes the header first. Calls go header, then
 * begin_track, event and end_track for each chunk, and track_count when the count comes last.
 */
#include "midi/midi_writer.h"

#include <cstring>

namespace peltrix {

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}
std::string be16(uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

// Fills tmp least significant group first, then copies it reversed so the groups come out most
// significant first, with the continuation bit on all but the last: 200 gives 0x81 0x48. A 32-bit
// value needs at most 5 bytes.
int vlq(char* out, uint32_t v) {
  char tmp[5];
  int n = 0;
  tmp[n++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) tmp[n++] = static_cast<char>(0x80 | (v & 0x7F));
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

std::string meta_event(int type, std::string_view data) {
  char b[5];
  const int n = vlq(b, static_cast<uint32_t>(data.size()));
  std::string m{static_cast<char>(kMeta), static_cast<char>(type)};
  m.append(b, static_cast<size_t>(n)).append(data);
  return m;
}

std::string track_chunk_name(int number) { return "Track " + std::to_string(number); }

// Accepts only "Track " followed by one or two digits with no leading zero: "Track 7" gives 7,
// while "Track 07", "Track 123" and every other name give 0.
int track_chunk_number(std::string_view name) {
  constexpr std::string_view kWord = "Track ";
  if (name.size() <= kWord.size() || name.size() > kWord.size() + 2 || name.substr(0, kWord.size()) != kWord) return 0;
  int n = 0;
  for (char c : name.substr(kWord.size())) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return name[kWord.size()] == '0' ? 0 : n;
}

// Until the track count is written, bytes wait in waiting_. Once one write fails, ok_ stays false.
void MidiWriter::put(std::string_view bytes) {
  if (!sink_) return;
  if (!counted_) {
    waiting_.append(bytes);
    return;
  }
  ok_ = sink_->write(bytes.data(), bytes.size()) && ok_;
  written_ += bytes.size();
}

// Without patching, a chunk's length has to precede its bytes, so the chunk is kept whole in
// chunk_ until end_track.
void MidiWriter::hand_on(std::string_view bytes) {
  if (!sink_) return;
  if (patch_) {
    put(bytes);
  } else {
    chunk_.append(bytes);
  }
}

void MidiWriter::drain() {
  hand_on(std::string_view(block_.get(), held_));
  held_ = 0;
}

void MidiWriter::event(int64_t tick, std::string_view bytes) {
  char b[5];
  const int n = vlq(b, static_cast<uint32_t>(tick - now_));
  now_ = tick;
  const size_t size = static_cast<size_t>(n) + bytes.size();
  // Draining first keeps each event whole within one block.
  if (held_ + size > kBlock) drain();
  if (size > kBlock) {  // larger than a block: handed on as it stands
    hand_on(std::string_view(b, static_cast<size_t>(n)));
    hand_on(bytes);
    return;
  }
  std::memcpy(block_.get() + held_, b, static_cast<size_t>(n));
  if (!bytes.empty()) std::memcpy(block_.get() + held_ + n, bytes.data(), bytes.size());
  held_ += size;
}

void MidiWriter::header(int tracks, int division) {
  header_ = "MThd" + be32(6) + be16(1) + be16(static_cast<uint32_t>(tracks < 0 ? 0 : tracks)) +
            be16(static_cast<uint32_t>(division));
  // A count to come is patched in where the sink can take it.
  counted_ = tracks >= 0 || patch_;
  if (counted_) put(header_);
}

void MidiWriter::track_count(int tracks) {
  // Offset 10 is the track count field, after the 4-byte tag, 4-byte length and 2-byte format.
  header_.replace(10, 2, be16(static_cast<uint32_t>(tracks)));
  if (!sink_) return;
  if (counted_) {
    ok_ = patch_ && (*patch_)(10, header_.substr(10, 2)) && ok_;
    return;
  }
  counted_ = true;
  put(header_);
  put(waiting_);
  waiting_ = std::string();
}

void MidiWriter::begin_track() {
  now_ = 0;
  held_ = 0;
  chunk_.clear();
  if (!sink_ || !patch_) return;
  // The length is written over when the track ends.
  put("MTrk");
  length_at_ = written_;
  put(be32(0));
  track_start_ = written_;
}

void MidiWriter::begin_track(const std::string& name) {
  begin_track();
  event(0, meta_event(kMetaTrackName, name));
}

void MidiWriter::tempo_track(const std::vector<TempoChange>& tempos) {
  begin_track("Tempo");
  for (const TempoChange& t : tempos) {
    if (!sink_) break;
    // A tempo meta event holds 3 bytes, so the top byte of the big-endian 32-bit value is dropped.
    event(t.time, meta_event(kMetaTempo, be32(tempo_usec(t.bpm)).substr(1)));
  }
  end_track(now_);
}

void MidiWriter::end_track(int64_t end) {
  if (!sink_) {
    held_ = 0;
    return;
  }
  char b[8];
  // An end earlier than the last event's tick gives a delta of 0.
  int n = vlq(b, static_cast<uint32_t>(end > now_ ? end - now_ : 0));
  b[n++] = static_cast<char>(kMeta);
  b[n++] = static_cast<char>(kMetaEndOfTrack);
  b[n++] = '\0';
  // The delta takes at most 5 bytes and FF 2F 00 takes 3, so 8 free bytes always fit.
  if (held_ > kBlock - 8) drain();
  std::memcpy(block_.get() + held_, b, static_cast<size_t>(n));
  held_ += static_cast<size_t>(n);
  drain();
  if (patch_) {
    ok_ = (*patch_)(length_at_, be32(static_cast<uint32_t>(written_ - track_start_))) && ok_;
    return;
  }
  put("MTrk" + be32(static_cast<uint32_t>(chunk_.size())));
  put(chunk_);
  chunk_.clear();
}

std::string write_smf(const SmfFile& file) {
  StringSink bytes;
  MidiWriter w(&bytes);
  w.header(static_cast<int>(file.chunks.size()), file.division);
  for (const SmfChunk& c : file.chunks) {
    w.begin_track();
    for (const MidiEvent& e : c.events) w.event(e.tick, e.bytes);
    w.end_track(c.end);
  }
  return std::move(bytes.text);
}

}  // namespace peltrix
