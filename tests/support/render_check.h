// Helpers for the renderer's tests: running peltrix-render, the notes a
// conversion quantised (taken from the converter's own passes in-process),
// and the notes of a written MIDI file read back two ways: with the
// converter's MIDI reader and with Debian's midicsv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace peltrix::test {

struct PlayedNote {
  int64_t start;
  int key;
  int vel;
  int64_t length;
  bool operator==(const PlayedNote&) const = default;
  bool operator<(const PlayedNote& o) const;
};
using TrackNotes = std::vector<std::vector<PlayedNote>>;  // per output track, sorted

// Runs the renderer built with this test binary.
ProcessResult run_render(const std::vector<std::string>& args, const std::string& cwd);

// The MIDI file the renderer writes for a song text, in-process: played
// while it is read, as the renderer plays song files (nullopt when that
// declines and the song must be read whole), or read whole first.
std::optional<std::string> render_as_read(const std::string& text, int loops = 0);
std::string render_whole(const std::string& text, int loops = 0);

// The conversion flags the expectation depends on.
struct ConvertFlags {
  bool x = false;  // -X
  bool e = false;  // -E
  bool n = false;  // -N
};
// What each output track sounds, as the converter's passes leave it after
// the waits are filled (absolute clocks): a note of length > 0 sounds that
// long, a tie until the EOT of its key. Velocity as quantised.
TrackNotes expected_notes(const std::string& midi, const ConvertFlags& flags);

// The notes of a MIDI file written by the renderer (one tick per clock),
// track by track, the tempo track left out.
TrackNotes notes_by_own_reader(const std::string& midi, int tbs);
// The same through midicsv; false when midicsv is not installed.
bool notes_by_midicsv(const std::string& path, TrackNotes& out);
bool tool_installed(const std::string& name);

// A readable account of the first difference, or "" when equal.
std::string note_difference(const TrackNotes& want, const TrackNotes& got);

}  // namespace peltrix::test
