// What sequencers do to a MIDI file when they save it again, done to the
// bytes of a file: the tests' own reader takes the file apart into chunks of
// events and writes it back after one kind of save. A sequencer keeps
// what it plays and changes how the file says it: where tracks end, how a
// tempo is kept, which chunk holds what, which events it finds redundant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/smf.h"

namespace peltrix::test {

struct Chunks {
  int format = 1;
  int division = 96;
  std::vector<std::vector<MidiEvent>> tracks;  // status first; meta and system-exclusive events whole
  std::vector<int64_t> ends;
};

// A file of well-formed chunks taken apart by the product's strict reader,
// running status resolved (a file it refuses fails the test that asked);
// and put together again, every event with its status byte.
Chunks take_apart(const std::string& file);
std::string put_together(const Chunks& c);

enum class Save {
  kEndsAtNextBar,       // every chunk ends at the bar line after its last event
  kEndsWithSong,        // every chunk ends where the song's last event is
  kEndsBarLater,        // every chunk ends one bar later
  kTempoAsBpm,          // tempos kept as beats per minute with three decimals
  kFormat0,             // one chunk for everything
  kOtherOrder,          // the chunks after the first in reverse order
  kSetupAdded,          // a reset, bank select, reverb and chorus sends at the start
  kSparesRemoved,       // controllers that do nothing in General MIDI removed
  kRedundantRemoved,    // controllers, programs and bends that repeat a value removed
  kControllersApart,    // each chunk's controllers in a chunk of their own
  kSplitInTime,         // each chunk cut in two at the middle of its events
  kDivision480,         // ticks counted at five times the division
  kNoteOffsAsNoteOns,   // note-offs saved as note-ons of velocity 0
};

const char* save_name(Save s);
inline constexpr Save kEverySave[] = {
    Save::kEndsAtNextBar,   Save::kEndsWithSong,  Save::kEndsBarLater,     Save::kTempoAsBpm,
    Save::kFormat0,         Save::kOtherOrder,    Save::kSetupAdded,       Save::kSparesRemoved,
    Save::kRedundantRemoved, Save::kControllersApart, Save::kSplitInTime, Save::kDivision480,
    Save::kNoteOffsAsNoteOns,
};

std::string resave(const std::string& file, Save how);

}  // namespace peltrix::test
