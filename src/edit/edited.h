// The converter's side of the editable export: a MIDI file that a sequencer
// saved from the export, matched with the song text the export came from
// (`peltrix --edited=SONG.s`), so that what the sequencer changed on its own
// does not change the text. Chunks are matched to the text's tracks by the
// names the export gives them, else by channel; the end of a track, a tempo
// within 0.01 beats per minute of the text's, and every bar whose notes and
// played controllers are unchanged come from the text's export; everything
// else is converted as the file has it, and told where it makes the text
// differ.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace peltrix::render {

struct EditedMatch {
  std::string midi;  // the file to convert in place of the one given
  // What in the file makes the text differ from the old one, and where;
  // each one line of words without its program prefix.
  std::vector<std::string> notes;
  bool matched = true;  // false: the file is handed on as it stands (format 2)
  // Lines of the old text that its own export does not bring back (set by
  // hand: no MIDI file carries them), with what becomes of them.
  std::map<int32_t, std::string> unkept;
};

// Matches `midi` with `old_text`, the text named `old_name`. Error when
// the text cannot be read (the read message, naming the text), or when the
// MIDI file cannot be read whole, its ticks cannot be matched, or it is no
// export of the text: most bars differ, or no chunk pairs with a track
// (the invalid message, its argument left to the caller, who knows the
// file's name).
EditedMatch match_edited(std::string_view midi, std::string_view old_text, const std::string& old_name);

// The notes worth printing once the new text is known: none when it is the
// old one byte for byte; the first line that differs when nothing in the
// file was found to make it.
std::vector<std::string> edited_notes(const EditedMatch& match, std::string_view old_text,
                                      std::string_view new_text);

}  // namespace peltrix::render
