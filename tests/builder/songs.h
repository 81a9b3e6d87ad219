// Synthetic Standard MIDI Files for timing the converter: a typical song, a
// file that fills the event lists nearly to capacity, a family of files that
// grow by a factor, and a file built to make note-length measurement expensive.
// Every file is deterministic: the same call always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peltrix::test {

struct MidiFile {
  std::vector<uint8_t> bytes;
  // Events stored in the track chunks (channel messages, meta and
  // system-exclusive events), the end-of-track events not counted.
  std::size_t events = 0;
};

// Format 1 at 480 ticks per quarter note, about two and a half minutes: a
// conductor track and six channel tracks with melodies, chords, ties,
// controllers, program changes, pitch bends and repeated sections.
MidiFile typical_song();

// Sixteen channel tracks whose converted lists each come close to, but stay
// below, the 10,000-event capacity; close to 1 MB.
MidiFile large_song();

// n times the events of the base file (four channel tracks of about 4,000
// events each); grows by length up to 4x, then by tracks. n is 1, 2, 4 or 8.
MidiFile scaled_song(int n);

// One note in one bar: the cost of a run apart from its input.
MidiFile minimal_song();

// Format 1: a conductor track and one channel track of `bars` 4/4 bars, each
// of four quarter notes, no two bars alike: the pattern search compares every
// bar and calls none.
MidiFile distinct_bars_song(int bars);

// About 1 MB in one track: a few notes per channel held across almost the
// whole track, with dense events that are stored nowhere between their
// note-on and note-off, so every note's length is found far ahead.
MidiFile hostile_song();

// The bundled example (examples/example.mid): format 1 at 480 ticks per
// quarter note, a conductor track (4/4, 120 beats per minute, a loop block
// marked by "[" and "]"), a melody on channel 1 that repeats its first bar,
// and a bass line with a held note on channel 2.
MidiFile example_song();

// Format 0: block markers, a tempo and metre change, system exclusive.
std::string blocks_song();
// Notes over several bars and odd lengths, on two channels.
std::string ties_song();

// Writes the bytes to `path`; false when the file cannot be written.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace peltrix::test
