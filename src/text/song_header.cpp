// The song header: the song's label, the track count, three more bytes, the
// voice group pointer and one pointer per track.
#include "text/song_header.h"

#include "text/expressions.h"
#include "text/lexing.h"

namespace peltrix::render {

// Starts at the header label and expects .byte data led by the track count, then a .word for the
// voice group, then one .word per track, each naming a track label; any missing piece stops with
// fail.
void find_tracks(Song& song) {
  if (song.name.empty()) fail(0, "no .global names the song's header");
  auto it = song.label_ids.find(song.name);
  if (it == song.label_ids.end() || song.labels[static_cast<size_t>(it->second)].at < 0)
    fail(0, "the song's header label " + quoted(song.name) + " is not defined");
  const Label& head = song.labels[static_cast<size_t>(it->second)];
  auto& cmds = song.commands;
  if (!song.holds(head.at) || song.command(head.at).cmd != Cmd::kData)
    fail(head.line, "the song's header does not start with its track count");
  // Turns the label's position into an index into both commands and lines, which are numbered from
  // song.first.
  size_t i = static_cast<size_t>(head.at - song.first);
  const int32_t count_line = song.lines.at(i);
  const int32_t count = in_range(evaluate(song, song.exprs[static_cast<size_t>(cmds[i].value)], count_line), 0, kMaxTracks,
                                 count_line, "track count");
  while (i < cmds.size() && cmds[i].cmd == Cmd::kData) ++i;
  if (i >= cmds.size() || cmds[i].cmd != Cmd::kWord)
    fail(head.line, "the song's header has no voice group pointer");
  ++i;
  for (int32_t t = 0; t < count; ++t, ++i) {
    if (i >= cmds.size() || cmds[i].cmd != Cmd::kWord)
      fail(head.line, "the song's header names " + std::to_string(t) + " of its " + std::to_string(count) + " tracks");
    const Label& l = song.labels[static_cast<size_t>(cmds[i].value)];
    if (l.at < 0) fail(song.lines.at(i), "track " + std::to_string(t + 1) + " starts at an unknown label " + quoted(l.name));
    // A .word's value is a label index; a label with no channel of its own gets t % 16, so t = 16
    // gets channel 0.
    song.tracks.push_back(Track{cmds[i].value, l.at, l.channel >= 0 ? l.channel : t % 16});
  }
}

}  // namespace peltrix::render
