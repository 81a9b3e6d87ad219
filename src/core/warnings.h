// The words of the warnings a conversion gives on its way: what the driver
// drops of a channel's performance, notes of no length and notes never
// released, channels left out past the sixteenth output track; and the
// words of the failures that name a note or a full list. The label
// warnings are label_check's; the line around each is warning_line's.
#pragma once

#include <string>
#include <vector>

#include "midi/channel_settings.h"
#include "events/performance.h"
#include "core/report_data.h"
#include "core/run_state.h"
#include "midi/channel.h"
#include "midi/midi_input.h"
#include "peltrix/report.h"

namespace peltrix {

// What the driver would drop of the channel at `place`, a line for each
// kind that its option does not keep.
std::string performance_warnings(const MidiInput& in, const Conversion& conv, const std::string& place,
                                 const PerformanceFindings& found, const Extensions& ext);

// The warnings of the channel `conv.channel` of track chunk `chunk` as it
// was read: notes of no length left out (with those that `no_length` counts,
// taken out after --sustain, `sustain`), notes closed at the track's end.
std::string channel_warnings(const MidiInput& in, const TrackChannels& track, const Conversion& conv, int chunk,
                             const Dropped& no_length, bool sustain);

// Each tempo change of the conductor list that TEMPO's byte cannot hold as
// written, with what the driver plays instead.
std::string tempo_warnings(const MidiInput& in, const Conversion& conv, const Event* conductor, int32_t tbs);

// The tempo changes of track chunk `chunk` that the driver never plays
// (report_data.h's tempos_not_played), in one line.
std::string tempo_elsewhere_warning(const MidiInput& in, const Conversion& conv, const std::vector<Event>& conductor,
                                    const std::vector<Event>& not_played, int chunk);

// The time signatures outside the first chunk that bars do not follow, once.
std::string meters_elsewhere_warning(const MidiInput& in, const Conversion& conv, const MetersElsewhere& found);

// Block markers past what a byte numbers: from the 257th every track writes
// a block label twice; with -B (`table`) from the 256th the song header's
// block count no longer holds their number.
std::string block_warnings(const MidiInput& in, const Conversion& conv, const Event* conductor, bool table);

// Block markers read from a track name, instrument name or copyright: read
// as markers all the same, and told with the label each makes, in case the
// text was never meant as one.
std::string text_marker_warnings(const MidiInput& in, const Conversion& conv, const std::string& lbl);

// The settings of chunks without notes on a channel that reach no track of
// it, where another chunk has notes on that channel; what an option carries
// is not told.
// Each goes in `report` too, when given.
std::string channel_settings_warnings(const MidiInput& in, const Conversion& conv, const ChannelSettingsLog& log,
                                      const Extensions& ext, Report* report = nullptr);

// A channel with notes past the sixteenth output track.
std::string left_out_warning(const MidiInput& in, int chunk, int channel);

// The failure of a note with no note-off.
std::string never_released_words(const MidiInput& in, const Conversion& conv, int key, int32_t tick);

}  // namespace peltrix
