// The editable export: a converted song's text written as a MIDI file from
// which `peltrix` writes the same text again, and the command line that
// does it. The export converts its own result before it hands it over, and
// where the converter would write a bar otherwise (a bar taken for an earlier
// one, or one not worth a pattern call that the text calls), it adds
// controllers the driver only waits on until the text comes back the same.
// What still differs is told line by line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edit/model.h"
#include "text/song.h"

namespace peltrix::render {

struct EditExport {
  std::string midi;
  std::vector<std::string> words;  // of the `peltrix` command, after its name
  std::string command;             // the command as one line, quoted for sh and the Windows prompt
  // The lines left out, the settings no command line gives, and the lines
  // that come back otherwise, in this order.
  std::vector<Warning> warnings;
  bool same = false;  // the text comes back byte for byte
  // The text's bar lines (clocks, from the first) and its clocks per
  // quarter note over 24, for what compares the export with a re-save.
  std::vector<int64_t> bars;
  int32_t tbs = 1;
};

// `song_name` is the text's file name, which the command writes, and
// `midi_name` the export's. Error when the symbol block cannot be read;
// any line of a track that cannot be read is left out and told.
EditExport export_for_editing(std::string_view text, const std::string& song_name, const std::string& midi_name);
// The same without its command (`command` left empty), and with the model
// the file holds moved to `model` where one is given: what a re-save is
// compared with.
EditExport check_export(std::string_view text, const std::string& song_name, const std::string& midi_name,
                        edit::Model* model);

// What a MIDI event (its bytes, status first) is, in a composer's words:
// "note C3 (velocity 100)", "controller 7 at 90".
std::string event_words(std::string_view bytes);
// Where a clock falls among the bar lines `bars` (clocks, from the first):
// "bar 2 beat 3", counted as a sequencer counts the export: the first bar
// is bar 1, beats in the unit of the bar's time signature.
std::string place_words(const std::vector<int64_t>& bars, int64_t clock, int32_t tbs);

// A word as it pastes into sh and into the Windows command prompt alike
// ("two words" in double quotes); false when no quoting serves both.
bool quote_word(const std::string& word, std::string& quoted);

// The shell a command line is shown for.
enum class Shell { kSh, kWindowsPrompt };
// A word as `shell` takes it: as quote_word quotes it where that serves both
// shells, otherwise in the shell's own quoting (sh's single quotes; double
// quotes with the Windows programs' backslashes before a quote).
std::string quote_for(const std::string& word, Shell shell);
// The words as one line for `shell`, each quoted by quote_for.
std::string command_line(const std::vector<std::string>& words, Shell shell);

}  // namespace peltrix::render
