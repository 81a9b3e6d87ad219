/*
 * Writes a Standard MIDI File through the sink: header gives MThd, begin_track opens an MTrk with
 * a zero length that end_track patches, and events carry deltas from now_. Each chunk-level method
 * flushes buffered events first, so bytes reach the sink in file order and size() is right before
 * a patch.
 */
#include "render/midi_file.h"

namespace peltrix::render {
namespace {

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}
std::string be16(uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

}  // namespace

void FileSink::append(std::string_view b) {
  // After a failed write the file is skipped but size_ still grows, so later patch offsets keep
  // their meaning.
  ok_ = ok_ && std::fwrite(b.data(), 1, b.size(), f_) == b.size();
  size_ += b.size();
}

void FileSink::patch(uint64_t at, std::string_view b) {
  ok_ = ok_ && std::fseek(f_, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(b.data(), 1, b.size(), f_) == b.size() &&
        std::fseek(f_, 0, SEEK_END) == 0;
}

// Seven bits a byte, highest first, with 0x80 set on all but the last: 200 gives tmp 0x48, 0x81,
// written out as 81 48.
int MidiWriter::vlq(char* out, uint32_t v) {
  char tmp[5];
  int n = 0;
  tmp[n++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) tmp[n++] = static_cast<char>(0x80 | (v & 0x7F));
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

void MidiWriter::header(int tracks, int division) {
  flush();
  sink_.append("MThd" + be32(6) + be16(1) + be16(static_cast<uint32_t>(tracks)) + be16(static_cast<uint32_t>(division)));
}

void MidiWriter::track_count(int tracks) {
  flush();
  // Offset 10 is the track count only when the header is the first thing in the sink.
  sink_.patch(10, be16(static_cast<uint32_t>(tracks)));
}

void MidiWriter::begin_track(const std::string& name) {
  flush();
  sink_.append("MTrk");
  length_at_ = sink_.size();
  sink_.append(be32(0));
  now_ = 0;
  char b[5];
  const int n = vlq(b, static_cast<uint32_t>(name.size()));
  sink_.append(std::string("\0\xFF\x03", 3) + std::string(b, static_cast<size_t>(n)) + name);
}

void MidiWriter::tempo_track(const std::vector<TempoChange>& tempos) {
  begin_track("Tempo");
  flush();
  for (const TempoChange& t : tempos) {
    char b[5];
    const int n = vlq(b, static_cast<uint32_t>(t.time - now_));
    now_ = t.time;
    // The tempo meta event holds three bytes, so the top byte is dropped; tempo_usec keeps the
    // value below 2^24.
    sink_.append(std::string(b, static_cast<size_t>(n)) + "\xFF\x51\x03" + be32(tempo_usec(t.bpm)).substr(1));
  }
  end_track(now_);
}

void MidiWriter::end_track(int64_t end) {
  flush();
  char b[8];
  int n = vlq(b, static_cast<uint32_t>(end > now_ ? end - now_ : 0));
  b[n++] = '\xFF';
  b[n++] = '\x2F';
  b[n++] = '\0';
  sink_.append(std::string_view(b, static_cast<size_t>(n)));
  // The chunk length leaves out its own four bytes.
  sink_.patch(length_at_, be32(static_cast<uint32_t>(sink_.size() - length_at_ - 4)));
}

}  // namespace peltrix::render
