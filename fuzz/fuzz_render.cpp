// Fuzzes the renderer's reader and player in memory: the first byte of an
// input picks how often each GOTO is taken and whether the picture is drawn,
// the rest is the assembler text. Every run must end with a song played or an
// error that names a line and says what is wrong; anything else aborts,
// and so does every sanitizer report. A song played while it is read must
// give the file it gives read whole. With bit 4 of the first byte, the text
// is also exported for editing, which must end with a MIDI file the converter
// reads or an error; with bit 5 as well, the export is matched with its
// text as `peltrix --edited` matches it, which must give a whole MIDI file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "peltrix/io.h"
#include "edit/edited.h"
#include "edit/export.h"
#include "midi/smf_read.h"
#include "midi/midi_writer.h"
#include "play/piano_roll.h"
#include "play/play.h"
#include "text/song.h"

namespace {

peltrix::StringSink* g_midi = nullptr;
peltrix::StringSink* g_as_read = nullptr;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "peltrix_fuzz_render: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_midi = new peltrix::StringSink;
  g_as_read = new peltrix::StringSink;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace peltrix::render;
  if (size < 1) return 0;
  // A few loops are enough to reach every path a loop takes; many would only
  // make each run longer.
  PlayOptions opt;
  opt.loops = data[0] & 3;
  opt.picture = (data[0] & 4) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  g_midi->text.clear();
  bool played = false;
  try {
    Song song;
    read_song(text, song);
    Performance perf;
    play_song(song, opt, perf, (data[0] & 8) ? nullptr : g_midi);
    if (opt.picture && piano_roll_svg(perf, nullptr).empty()) finding("an empty picture");
    played = true;
  } catch (const peltrix::Error& e) {
    if (e.line < 0 || e.what.empty()) finding("an error without its line or its reason");
  }
  if (data[0] & 16) {
    try {
      const EditExport e = export_for_editing(text, "song.s", "edit.mid");
      if (e.midi.size() < 14 || e.midi.compare(0, 4, "MThd") != 0) finding("an export that is no MIDI file");
      if (data[0] & 32) {
        // A whole MIDI file, or the finding `what`.
        auto whole = [](const std::string& midi, const char* what) {
          try {
            (void)peltrix::read_smf(midi);
          } catch (const peltrix::Error&) {
            finding(what);
          }
        };
        EditedMatch m;
        try {
          m = match_edited(e.midi, text, "song.s");
        } catch (const peltrix::Error&) {
          finding("an export that does not match its own text");
        }
        whole(m.midi, "a matched file that is no whole MIDI file");
        // The export damaged where the text's bytes say, as a sequencer or a
        // disk might: a file that cannot be matched is refused with a reason.
        std::string damaged = e.midi;
        for (size_t i = 0; i < 4 && i < text.size(); ++i)
          damaged[(text.size() * 31 + i * 7919) % damaged.size()] ^= text[i];
        bool refused = false;
        try {
          m = match_edited(damaged, text, "song.s");
        } catch (const peltrix::Error& err) {
          refused = true;
          if (err.what.empty()) finding("a file refused without its reason");
        }
        if (!refused && m.matched) whole(m.midi, "a damaged file matched into no whole MIDI file");
      }
    } catch (const peltrix::Error& e) {
      if (e.what.empty()) finding("an export error without its reason");
    }
  }
  if (!opt.picture) {
    g_as_read->text.clear();
    Performance perf;
    auto feed = [&](SongReader& reader, Song&) {
      reader.feed(text);
      return true;
    };
    if (play_as_read(feed, opt, perf, *g_as_read)) {
      if (!played) finding("a song played while read that cannot be played read whole");
      if (!(data[0] & 8) && g_as_read->text != g_midi->text) finding("played while read, another file");
    }
  }
  return 0;
}
