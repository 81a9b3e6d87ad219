// What a conversion is asked to do: the switches and numbers of the command
// line, the long options' extensions, the names the text and the messages
// use, and the character set of the messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace peltrix {

// The switches and numbers of the command line, with the values a run
// without them uses.
struct Options {
  int32_t mvl = 127;  // -V: master volume
  int32_t key = 0;    // key shift of the whole song
  int32_t grp = 0;    // -G: voice group number
  int32_t pri = 0;    // -P: priority
  int32_t rev = -1;   // -R: reverb; negative is off
  int32_t tbs = 1;    // -X sets 2: 48 clocks per quarter note instead of 24
  int32_t exg = 0;    // -E sets 1: exact gate times
  int32_t cmp = 1;    // -N sets 0: no compression
  int32_t blk = 0;    // -B sets 1: the block table in the song header
};

// The events each channel list and work list holds without --max-events,
// and the most --max-events allows.
inline constexpr int32_t kMaxEventsDefault = 10000;
inline constexpr int32_t kMaxEventsLimit = 1000000;

// What the long options ask for beyond the classic switches. Left at these
// defaults, a run behaves exactly as the classic program does.
struct Extensions {
  int32_t max_events = kMaxEventsDefault;  // each channel list and work list; the conductor list holds a tenth
  bool close_notes = false;                // a note still sounding at its track's end ends there
  bool sustain = false;     // a note-off while the pedal (controller 64) is down waits for its release
  bool expression = false;  // controller 11 scales the volume: both become controller 7
  bool bend_range = false;  // registered parameter 0 (bend range) becomes controller 20
  // The channel settings (program, volume, pan, pedal, expression, parameters,
  // bend and the driver's setting controllers) of a track chunk without notes
  // on a channel go into every output track of that channel.
  bool channel_settings = false;
  // A note's length is the clock of its end less the clock of its start,
  // each rounded down, before the driver's length table: a note that ends
  // where the next begins still does. The text records it (<label>_end).
  bool keep_ends = false;
  // Where --report writes what the conversion changed ("-": standard error);
  // empty: no report. The library fills a Report only when asked
  // (Converter::convert with one); the text is the command line's.
  std::string report;
  // The song text the MIDI file was exported from (--edited): its name, as
  // the messages name it, and its bytes, which the caller reads (the library
  // opens no file). With both, the conversion first matches the file with
  // the text's own export, so that what a sequencer changed on its own when
  // it saved the export does not change the text, and tells in the
  // diagnostics what in the file makes the text differ. Without the bytes
  // the file is converted as it stands.
  std::string edited;
  std::optional<std::string> edited_text;
};

// The names a conversion uses: the input and output names its messages
// name, and the label every symbol of the text starts with.
struct Names {
  std::string fn1;
  std::string fn2;
  std::string lbl;
  // The output's base name, where the label taken from it had to be made a
  // symbol that assembles (`lbl` is then that symbol); else empty.
  std::string lbl_unfit;
  bool ext_added = false;  // fn1 got its ".MID" added to the name given
};

// The character set the error messages are printed in: Shift-JIS (code page
// 932) as the program has always printed them, or UTF-8 for a console whose
// locale is UTF-8.
enum class Charset { kShiftJis, kUtf8 };

}  // namespace peltrix
