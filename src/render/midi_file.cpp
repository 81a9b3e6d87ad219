// Writes the preview's bytes. Events arrive sorted by play_song; a track
// ends at its FINE or at its last note-off, whichever is later.
#include "render/midi_file.h"

namespace peltrix::render {
namespace {

void be32(std::string& s, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((v >> sh) & 0xFF);
}
void be16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void vlq(std::string& s, uint32_t v) {
  char buf[5];
  int n = 0;
  buf[n++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) s += buf[--n];
}

class TrackChunk {
 public:
  explicit TrackChunk(std::string& out) : out_(out) {
    out_ += "MTrk";
    len_at_ = out_.size();
    be32(out_, 0);
  }
  void delta(int64_t tick) {
    vlq(out_, static_cast<uint32_t>(tick - now_));
    now_ = tick;
  }
  void name(const std::string& text) {
    delta(0);
    out_ += "\xFF\x03";
    vlq(out_, static_cast<uint32_t>(text.size()));
    out_ += text;
  }
  void close(int64_t end) {
    delta(end > now_ ? end : now_);
    out_ += std::string("\xFF\x2F\x00", 3);
    const uint32_t len = static_cast<uint32_t>(out_.size() - len_at_ - 4);
    for (int i = 0; i < 4; ++i) out_[len_at_ + static_cast<size_t>(i)] = static_cast<char>((len >> (24 - 8 * i)) & 0xFF);
  }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  size_t len_at_;
  int64_t now_ = 0;
};

}  // namespace

std::string midi_file(const Performance& perf) {
  std::string s;
  size_t events = 0;
  for (const PlayedTrack& t : perf.tracks) events += t.events.size();
  s.reserve(64 + events * 4 + perf.tempos.size() * 8 + perf.tracks.size() * 32);
  s += "MThd";
  be32(s, 6);
  be16(s, 1);
  be16(s, static_cast<uint32_t>(perf.tracks.size() + 1));
  be16(s, static_cast<uint32_t>(24 * perf.tbs));

  TrackChunk tempo(s);
  tempo.name("Tempo");
  for (const Marker& m : perf.tempos) {
    tempo.delta(m.time);
    const uint32_t usec = static_cast<uint32_t>(60000000 / m.value);
    s += "\xFF\x51\x03";
    s += static_cast<char>((usec >> 16) & 0xFF);
    s += static_cast<char>((usec >> 8) & 0xFF);
    s += static_cast<char>(usec & 0xFF);
  }
  tempo.close(perf.end);

  for (const PlayedTrack& t : perf.tracks) {
    TrackChunk c(s);
    c.name("Track " + std::to_string(t.number));
    for (const MidiEvent& e : t.events) {
      c.delta(static_cast<int64_t>(e.order / 2));
      s.append(reinterpret_cast<const char*>(e.data), e.size);
    }
    c.close(t.end);
  }
  return s;
}

}  // namespace peltrix::render
