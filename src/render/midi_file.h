// The preview as a Standard MIDI File: format 1, one tick per clock (24 or 48
// ticks per quarter note), a first track with the tempo changes, then one
// track per played track on its channel. The bytes go to a sink as they are
// made, so a preview's memory does not grow with its length; a track's chunk
// length is patched in when the track ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace peltrix::render {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void append(std::string_view bytes) = 0;
  // Overwrites bytes already appended, at `at` from the start.
  virtual void patch(uint64_t at, std::string_view bytes) = 0;
  virtual uint64_t size() const = 0;
};

class StringSink : public ByteSink {
 public:
  void append(std::string_view b) override { bytes.append(b); }
  void patch(uint64_t at, std::string_view b) override { bytes.replace(at, b.size(), b); }
  uint64_t size() const override { return bytes.size(); }
  std::string bytes;
};

// Writes to a file open for writing; `ok()` is false once a write failed.
// MidiWriter hands it blocks, so it adds no buffer of its own.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  void append(std::string_view b) override;
  void patch(uint64_t at, std::string_view b) override;
  uint64_t size() const override { return size_; }
  bool ok() const { return ok_; }

 private:
  std::FILE* f_;
  uint64_t size_ = 0;
  bool ok_ = true;
};

struct TempoChange {
  int64_t time;
  int32_t bpm;
};

// A MIDI file holds a tempo as 1 to 2^24 - 1 microseconds per quarter note:
// from 60,000,000 beats per minute down to about 3.58.
inline constexpr int64_t kFastestBpm = 60000000;
inline constexpr int64_t kSlowestUsec = 0xFFFFFF;
// The microseconds per quarter note of `bpm` (1 or more) beats per minute,
// the nearest a MIDI file can hold.
inline uint32_t tempo_usec(int64_t bpm) {
  const int64_t usec = kFastestBpm / bpm;
  return static_cast<uint32_t>(usec < 1 ? 1 : usec > kSlowestUsec ? kSlowestUsec : usec);
}

class MidiWriter {
 public:
  explicit MidiWriter(ByteSink& sink) : sink_(sink), buf_(new char[kBuffer]) {}
  ~MidiWriter() { flush(); }
  void header(int tracks, int division);
  // Sets the track count of a header already written.
  void track_count(int tracks);
  void tempo_track(const std::vector<TempoChange>& tempos);
  void begin_track(const std::string& name);
  // d2 < 0: a message with one data byte.
  // Events are gathered in a block and handed to the sink a block at a time.
  void event(int64_t tick, int status, int d1, int d2) {
    if (held_ > kBuffer - 8) flush();
    char* b = buf_.get() + held_;
    int n = 0;
    uint32_t delta = static_cast<uint32_t>(tick - now_);
    now_ = tick;
    if (delta < 0x80) {
      b[n++] = static_cast<char>(delta);
    } else {
      n = vlq(b, delta);
    }
    b[n++] = static_cast<char>(status);
    b[n++] = static_cast<char>(d1);
    if (d2 >= 0) b[n++] = static_cast<char>(d2);
    held_ += static_cast<size_t>(n);
  }
  void end_track(int64_t end);
  void flush() {
    if (held_ > 0) sink_.append(std::string_view(buf_.get(), held_));
    held_ = 0;
  }

 private:
  static constexpr size_t kBuffer = 1 << 15;
  static int vlq(char* out, uint32_t v);
  ByteSink& sink_;
  std::unique_ptr<char[]> buf_;
  size_t held_ = 0;
  uint64_t length_at_ = 0;
  int64_t now_ = 0;
};

}  // namespace peltrix::render
