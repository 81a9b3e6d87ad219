// The editable export: a converted song's text, written as MIDI and
// converted back with the command the export prints, comes back byte for
// byte; an edit of one note changes only its bar; a text edited by hand is
// exported as far as it goes and the lines left out are named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "builder/resave.h"
#include "builder/songs.h"
#include "builder/smf.h"
#include "core/diagnostics.h"
#include "edit/edited.h"
#include "edit/export.h"
#include "text/song.h"
#include "support/library_call.h"
#include "support/render_check.h"
#include "support/run_binary.h"
#include "support/score.h"

namespace peltrix::test {
namespace {

using render::EditExport;

constexpr uint32_t Q = 96;
constexpr uint32_t kBar = 4 * Q;

// Eight eighth notes: a bar worth a pattern call.
void eighths(Score& s, uint32_t bar, int key, int ch = 0) {
  for (uint32_t i = 0; i < 8; ++i) s.note(bar * kBar + i * Q / 2, key + static_cast<int>(i % 3), Q / 2 - 5, 96, ch);
}

// Every command the converter writes, with what the text does not show:
// controllers that only wait (they split waits and keep bars apart), the
// memory-access and extended-command state, a bend's low byte, tempos in
// microseconds, a time signature between bar lines, all four block markers,
// a note lengthened to a clock past its track's end.
std::string every_command_song() {
  constexpr uint32_t kEnd = 17 * kBar - 1;
  Score c;
  c.time_sig(0, 4, 2).tempo(0, 500000);
  c.text(kBar, "[").text(kBar + 100, ":label").text(3 * kBar, "]").text(4 * kBar, "][").text(5 * kBar, "[again");
  c.tempo(2 * kBar + Q, 476190).tempo(6 * kBar, 500001);
  c.time_sig(14 * kBar + 100, 3, 2).time_sig(15 * kBar + 100, 7, 3);

  Score a;  // channel 1: the driver's commands
  a.program(0, 5).ctrl(0, 7, 100).ctrl(0, 10, 30).ctrl(0, 1, 10).ctrl(0, 20, 12).ctrl(0, 21, 3).ctrl(0, 22, 1);
  a.ctrl(0, 24, 70).ctrl(0, 26, 5).ctrl(0, 33, 2).ctrl(Q, 39, 4);
  a.ctrl(Q, 30, 4).ctrl(Q, 29, 20).ctrl(Q + 5, 31, 21).ctrl(2 * Q, 30, 9).ctrl(2 * Q, 59, 7);
  a.ctrl(kBar, 30, 100).ctrl(2 * kBar, 17, 3).ctrl(6 * kBar + 7, 30, 101);
  a.ctrl(2 * kBar + 10, 13, 1).ctrl(2 * kBar + 10, 14, 0x1F).ctrl(2 * kBar + 10, 12, 3);
  a.ctrl(2 * kBar + 20, 13, 4).ctrl(2 * kBar + 20, 16, 0x22);
  a.ctrl(2 * kBar + 30, 13, 6).ctrl(2 * kBar + 30, 15, 3).ctrl(2 * kBar + 30, 12, 5);
  a.ctrl(2 * kBar + 40, 13, 15).ctrl(2 * kBar + 40, 46, 9);
  a.ctrl(3 * kBar + 12, 43, 70).ctrl(3 * kBar + 12, 45, 1).ctrl(3 * kBar + 12, 42, 7);
  a.ctrl(3 * kBar + 24, 13, 80).ctrl(3 * kBar + 24, 12, 0x11);
  a.raw(Q / 2, bytes({0xE0, 5, 70})).raw(Q, bytes({0xE0, 0, 64})).bend(3 * Q, 20);
  a.note(0, 60, Q, 100).note(Q, 0, Q / 3, 1).note(2 * Q, 127, Q + 7, 127).note(3 * Q, 64, 13, 64);
  a.note(kBar, 48, 3 * kBar + 5, 80);  // a tie over three bars
  a.ctrl(kBar + 30, 11, 90).ctrl(kBar + 61, 64, 127).ctrl(kBar + 200, 64, 0);  // they only wait
  // Bars 7 to 11 read alike: 8 is 7 again, 9 differs by an expression, 10
  // and 11 by their bends' low bytes, none of which the text shows.
  for (uint32_t b = 7; b <= 11; ++b) eighths(a, b, 67);
  a.ctrl(9 * kBar + 3, 11, 80);
  a.raw(10 * kBar + 50, bytes({0xE0, 9, 64})).raw(11 * kBar + 50, bytes({0xE0, 10, 64}));
  // Bars 12 and 13 are a pattern only through controllers that only wait.
  for (uint32_t b : {12u, 13u}) a.ctrl(b * kBar, 64, 127).ctrl(b * kBar, 11, 100).note(b * kBar, 60, Q);
  a.note(16 * kBar, 72, Q).note(kEnd - 1, 74, 1);  // the last note lengthened past the end

  Score b;  // channel 10: drums in repeated bars
  for (uint32_t bar = 0; bar < 8; ++bar)
    for (uint32_t i = 0; i < 4; ++i) b.note(bar * kBar + i * Q, i % 2 ? 38 : 36, 10, 120, 9);

  Score d;  // channel 1 again, in a chunk of its own
  d.note(kBar + Q, 79, 2 * Q + 1, 40).note(2 * kBar + 3, 79, 30, 44);
  return smf(1, Q, {c.track(kEnd), a.track(kEnd), b.track(8 * kBar), d.track(3 * kBar)});
}

// Many events on one channel: the lists need --max-events.
std::string crowded_song() {
  Score s;
  for (uint32_t i = 0; i < 12000; ++i) s.note(i * 4, 40 + static_cast<int>(i % 40), 3, 40 + static_cast<int>(i % 80));
  return smf(0, Q, {s.track(12000 * 4)});
}

std::string example() {
  const MidiFile m = example_song();
  return std::string(m.bytes.begin(), m.bytes.end());
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> w;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    w.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return w;
}

std::string convert(const std::string& midi, std::vector<std::string> words) {
  Converter c;
  std::string text;
  const Outcome o = convert_words(c, words, midi, text);
  EXPECT_EQ(o.status, 0) << o.message;
  return text;
}

EditExport export_text(const std::string& text) {
  return render::export_for_editing(text, "song.s", "edit.mid");
}

// What the printed command writes from the export.
std::string back(const EditExport& e) {
  std::vector<std::string> w = e.words;
  return convert(e.midi, w);
}

TEST(EditExport, EveryTextComesBackByteForByte) {
  const std::vector<std::pair<const char*, std::string>> songs = {
      {"example", example()},
      {"blocks", blocks_song()},
      {"ties", ties_song()},
      {"every_command", every_command_song()},
      // The slowest tempo a MIDI file holds, which the converter writes as 3.
      {"tempo 3", smf(1, Q, {Score().time_sig(0, 4, 2).tempo(0, 0xFFFFFF).track(kBar),
                             Score().note(0, 60, Q).note(Q, 62, Q).track(kBar)})},
      // A tempo change at the start of bars the text calls as a pattern:
      // the call plays the pattern's tempo, and so must the sequencer.
      {"tempo in a called bar", [] {
         Score c, a;
         c.time_sig(0, 4, 2).tempo(0, 500000);
         for (uint32_t b = 1; b < 6; ++b) c.tempo(b * kBar, b % 2 ? 405405 : 500000);
         for (uint32_t b = 0; b < 6; ++b) eighths(a, b, 60);
         return smf(1, Q, {c.track(6 * kBar), a.track(6 * kBar)});
       }()},
      // No notes: the markers show only in the block count (-B).
      {"no_notes", smf(1, Q, {Score().text(0, "[").text(Q, "]").text(Q, ":").track(kBar)})},
  };
  const std::vector<std::vector<std::string>> option_sets = {
      {},     {"-X"}, {"-E"},          {"-N"}, {"-B"}, {"-X", "-E", "-N", "-B"}, {"-V100", "-G5", "-P3", "-R2"},
      {"-R0"}, {"--sustain"},    {"--close-notes"}, {"--expression", "--bend-range"}, {"--channel-settings"},
      {"--keep-ends"}, {"--keep-ends", "-E", "-X"},
  };
  for (const auto& [name, midi] : songs) {
    for (const auto& opts : option_sets) {
      std::vector<std::string> words = {"in.mid", "song.s"};
      words.insert(words.end(), opts.begin(), opts.end());
      const std::string text = convert(midi, words);
      const EditExport e = export_text(text);
      std::string said;
      for (const render::Warning& w : e.warnings) said += std::to_string(w.line) + ": " + w.what + "\n";
      std::string o;
      for (const std::string& s : opts) o += s + " ";
      EXPECT_TRUE(e.same) << name << " [" << o << "]\n" << said;
      EXPECT_EQ(back(e), text) << name << " [" << o << "]\n" << said;
      EXPECT_EQ(words_of(e.command), [&] {
        std::vector<std::string> w = {"peltrix"};
        w.insert(w.end(), e.words.begin(), e.words.end());
        return w;
      }());
    }
  }
}

TEST(EditExport, CommandGivesTheSettingsAndTheEventsItNeeds) {
  const std::string text = convert(every_command_song(), {"in.mid", "song.s", "-V100", "-G5", "-P3", "-R2", "-X", "-E",
                                                          "-N", "-B"});
  EXPECT_EQ(export_text(text).command, "peltrix edit.mid song.s -L song -G 5 -P 3 -R 2 -V 100 -X -E -N -B --edited=song.s");

  // A text made with note ends kept says so, and so does the command.
  const std::string kept = convert(every_command_song(), {"in.mid", "song.s", "--keep-ends"});
  EXPECT_EQ(export_text(kept).command, "peltrix edit.mid song.s -L song --keep-ends --edited=song.s");

  const std::string crowded = convert(crowded_song(), {"in.mid", "song.s", "--max-events=40000"});
  const EditExport e = export_text(crowded);
  EXPECT_EQ(e.command, "peltrix edit.mid song.s -L song --max-events=20000 --edited=song.s");
  EXPECT_EQ(back(e), crowded);
}

TEST(EditExport, NamesAreQuotedForBothShells) {
  const std::vector<std::pair<std::string, std::string>> ok = {
      {"song.s", "song.s"}, {"my song.s", "\"my song.s\""}, {"C:\\music\\a b.s", "\"C:\\music\\a b.s\""},
      {"a&b.s", "\"a&b.s\""}};
  for (const auto& [word, want] : ok) {
    std::string q;
    EXPECT_TRUE(render::quote_word(word, q)) << word;
    EXPECT_EQ(q, want);
  }
  for (const std::string word : {"$HOME.s", "50%.s", "say\"hi\".s", "end\\"}) {
    std::string q;
    EXPECT_FALSE(render::quote_word(word, q)) << word;
  }
  // Where no quoting serves both, each shell's own: what sh and a Windows
  // program's command line give back as the word.
  struct Case {
    std::string word, sh, prompt;
  };
  const std::vector<Case> own = {
      {"my song.s", "\"my song.s\"", "\"my song.s\""},
      {"it's $1.s", "'it'\\''s $1.s'", "\"it's $1.s\""},
      {"say\"hi\".s", "'say\"hi\".s'", "\"say\\\"hi\\\".s\""},
      {"C:\\a b\\", "'C:\\a b\\'", "\"C:\\a b\\\\\""},
      {"a\\\"b", "'a\\\"b'", "\"a\\\\\\\"b\""},
  };
  for (const Case& c : own) {
    EXPECT_EQ(render::quote_for(c.word, render::Shell::kSh), c.sh) << c.word;
    EXPECT_EQ(render::quote_for(c.word, render::Shell::kWindowsPrompt), c.prompt) << c.word;
  }
  EXPECT_EQ(render::command_line({"peltrix", "a b.mid", "-L", "x"}, render::Shell::kSh), "peltrix \"a b.mid\" -L x");
}

// The lines of a text grouped by track and bar: key "track:bar", each bar
// from its comment to the next.
std::vector<std::pair<std::string, std::vector<std::string>>> bars_of(const std::string& text) {
  std::vector<std::pair<std::string, std::vector<std::string>>> bars;
  int track = 0, bar = -1;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("@****************", 0) == 0) ++track, bar = -1;
    if (line.rfind("@ ", 0) == 0 && line.size() > 2 && isdigit(static_cast<unsigned char>(line[2]))) ++bar;
    const std::string key = std::to_string(track) + ":" + std::to_string(bar);
    if (bars.empty() || bars.back().first != key) bars.push_back({key, {}});
    bars.back().second.push_back(line);
  }
  return bars;
}

// Changes the key of the note `n` (counting note-ons from 0) of the export's
// chunk `chunk` (0: the conductor) by `by`, its note-off with it.
std::string edit_note(std::string midi, int chunk, int n, int by) {
  size_t at = 14;
  for (int c = 0; c < chunk; ++c) at += 8 + ((uint8_t(midi[at + 4]) << 24) | (uint8_t(midi[at + 5]) << 16) |
                                             (uint8_t(midi[at + 6]) << 8) | uint8_t(midi[at + 7]));
  int key = -1;
  for (size_t i = at + 8; i + 2 < midi.size(); ++i) {
    const int status = uint8_t(midi[i]) & 0xF0;
    if (key < 0 && status == 0x90 && n-- == 0) {
      key = uint8_t(midi[i + 1]);
      midi[i + 1] = char(key + by);
    } else if (key >= 0 && status == 0x80 && uint8_t(midi[i + 1]) == key) {
      midi[i + 1] = char(key + by);
      break;
    }
  }
  return midi;
}

// Only the bars `changed` ("track:bar") differ between the texts, and the
// first command line of the bar after each (its running status).
void expect_local(const std::string& text, const std::string& edited, const std::vector<std::string>& changed) {
  const auto was = bars_of(text), now = bars_of(edited);
  ASSERT_EQ(was.size(), now.size());
  for (size_t i = 0; i < was.size(); ++i) {
    if (was[i].second == now[i].second) continue;
    const bool edited_bar = std::find(changed.begin(), changed.end(), was[i].first) != changed.end();
    if (edited_bar) continue;
    const bool after = i > 0 && std::find(changed.begin(), changed.end(), was[i - 1].first) != changed.end();
    ASSERT_TRUE(after) << "bar " << was[i].first << " changed";
    size_t diff = 0;
    for (size_t k = 0; k < std::min(was[i].second.size(), now[i].second.size()); ++k)
      diff += was[i].second[k] != now[i].second[k];
    EXPECT_LE(diff, 1u) << "bar " << was[i].first;
  }
}

TEST(EditExport, AnEditedNoteChangesItsBarAndWhatDependsOnIt) {
  const std::string midi = every_command_song();
  const std::string text = convert(midi, {"in.mid", "song.s"});
  const EditExport e = export_text(text);
  ASSERT_TRUE(e.same);
  // The drums' bars 0 to 7 are one bar called seven times: the ninth note
  // (bar 2) now differs, so bar 2 is written out and the rest still call bar 0.
  for (const auto& [chunk, note, changed] : {std::tuple{1, 1, std::vector<std::string>{"1:0"}},
                                             std::tuple{2, 8, std::vector<std::string>{"2:2"}}}) {
    expect_local(text, convert(edit_note(e.midi, chunk, note, 2), e.words), changed);
  }
}

TEST(EditExport, AHandEditedTextIsExportedAsFarAsItGoes) {
  const std::string text = convert(example(),
                                   {"in.mid", "song.s"});
  struct Row {
    const char* find;
    const char* replace;
    const char* said;
  } rows[] = {
      {"\t.byte\tKEYSH , song_key+0", "\t.byte\tKEYSH , song_key+2", "a key shift other than song_key+0"},
      {"\t.byte\tKEYSH , song_key+0", "\t.byte\tKEYSH , song_key+0\r\n\t.byte\t1, 2", "is data, not a command"},
      {"@ 001   ----------------------------------------", "@ 001   ----------------------------------------\r\n\t.byte\t\tVOL   , 90",
       "VOL   , 90*song_mvl/mxv' (and maybe the lines after it in track 1)"},
      {"\t.equ\tsong_key, 0", "\t.equ\tsong_key, 3", "no command line sets it"},
      // No MIDI tempo converts to 1 or 2 beats per minute.
      {"\t.byte\tTEMPO , ", "\t.byte\tTEMPO , 1*song_tbs/2\r\n\t.byte\tTEMPO , ",
       "no MIDI tempo is written as 1 beats per minute: the slowest tempo a MIDI file holds, a quarter note of "
       "16777215 microseconds, is written as 3; left out"},
      {"\t.byte\tTEMPO , ", "\t.byte\tTEMPO , 2*song_tbs/2\r\n\t.byte\tTEMPO , ",
       "no MIDI tempo is written as 2 beats per minute"},
  };
  for (const Row& r : rows) {
    std::string edited = text;
    edited.replace(edited.find(r.find), std::string(r.find).size(), r.replace);
    const EditExport e = export_text(edited);
    std::string said;
    for (const render::Warning& w : e.warnings) said += std::to_string(w.line) + ": " + w.what + "\n";
    EXPECT_NE(said.find(r.said), std::string::npos) << said;
    EXPECT_FALSE(e.same);
    Converter c;
    std::string again;
    EXPECT_EQ(convert_words(c, e.words, e.midi, again).status, 0) << r.replace;  // still a MIDI file
  }
}

// Where the text converted back still differs, the warning names what the
// song plays there that comes back otherwise, with its bar and beat.
TEST(EditExport, ADifferenceNamesItsCause) {
  const std::string text =
      convert(smf(1, Q, {Score().time_sig(0, 4, 2).tempo(0, 500000).track(2 * kBar),
                         Score().note(0, 60, Q).note(Q, 62, Q).note(kBar, 64, Q).track(2 * kBar)}),
              {"in.mid", "song.s"});
  struct Row {
    const char* find;
    const char* replace;
    const char* cause;
  } rows[] = {
      // A note of C3 held over the next C3, which cuts it short.
      {"N24   , Cn3 , v100\r\n\t.byte\tW24\r\n\t.byte\t\t        Dn3 ",
       "N48   , Cn3 , v100\r\n\t.byte\tW24\r\n\t.byte\t\t        Cn3 ",
       "; the cause: at bar 1 beat 2 of track 1, the song plays note C3 (velocity 100) and the export converted "
       "back plays the end of note C3"},
      // A tempo that no MIDI tempo gives is not played at all.
      {"@ 001   ----------------------------------------\r\n",
       "@ 001   ----------------------------------------\r\n\t.byte\tTEMPO , 1*song_tbs/2\r\n",
       "; the cause: at bar 2 beat 1 of track 1, the song plays TEMPO 1, which the export converted back does not "
       "play there"},
  };
  for (const Row& r : rows) {
    std::string edited = text;
    ASSERT_NE(edited.find(r.find), std::string::npos) << text;
    edited.replace(edited.find(r.find), std::string(r.find).size(), r.replace);
    const EditExport e = export_text(edited);
    std::string said;
    for (const render::Warning& w : e.warnings) said += std::to_string(w.line) + ": " + w.what + "\n";
    EXPECT_FALSE(e.same);
    EXPECT_NE(said.find(r.cause), std::string::npos) << said;
  }
}

// The export saved again as sequencers save it, converted with the command
// it printed (which names the text with --edited): the text comes back the
// same and nothing is said, or each thing in the file that makes it differ
// is told. Only a track end moved well past the last event is the user's.
TEST(EditExport, ASequencersSaveComesBackOrIsTold) {
  const std::vector<std::pair<const char*, std::string>> songs = {
      {"example", example()},
      {"blocks", blocks_song()},
      {"ties", ties_song()},
      {"every_command", every_command_song()},
  };
  ScratchDir dir;
  for (const auto& [name, midi] : songs) {
    for (const std::vector<std::string>& opts : {std::vector<std::string>{}, {"-X", "-E"}}) {
      std::vector<std::string> words = {"in.mid", "song.s"};
      words.insert(words.end(), opts.begin(), opts.end());
      const std::string text = convert(midi, words);
      const EditExport e = export_text(text);
      ASSERT_TRUE(e.same) << name;
      ASSERT_EQ(e.words.back(), "--edited=song.s");
      for (Save save : kEverySave) {
        write_file(dir / "song.s", text);
        write_file(dir / "edit.mid", resave(e.midi, save));
        const ProcessResult r = run_peltrix(e.words, dir.path());
        const std::string where = std::string(name) + (opts.empty() ? ", " : " -X -E, ") + save_name(save);
        ASSERT_EQ(r.status, 0) << where << "\n" << r.err;
        const std::string now = read_file(dir / "song.s");
        if (save != Save::kEndsBarLater) {
          EXPECT_EQ(now, text) << where << "\n" << r.err;
          EXPECT_EQ(r.err, "") << where;
          continue;
        }
        EXPECT_NE(now, text) << where;
        // Each track is told where it now ends and how to keep the old end.
        for (size_t t = 1; t <= e.midi.size() && now != text; ++t) {
          const std::string track = "track " + std::to_string(t) + " ";
          if (text.find(std::string("_") + (t < 10 ? "0" : "") + std::to_string(t) + ":") == std::string::npos) break;
          EXPECT_NE(r.err.find("warning: " + track + "now ends at bar "), std::string::npos) << where << "\n" << r.err;
        }
        EXPECT_NE(r.err.find("keeps the old end"), std::string::npos) << where;
      }
    }
  }
}

// What the user changed in the saved file is converted as it stands and
// told: where, and what the file plays there against what the text played.
TEST(EditExport, AChangeInTheSavedFileIsToldWhereItIs) {
  ScratchDir dir;
  const std::string text = convert(every_command_song(), {"in.mid", "song.s"});
  const EditExport e = export_text(text);
  ASSERT_TRUE(e.same);
  const std::string saved = resave(e.midi, Save::kRedundantRemoved);
  struct Case {
    const char* what;
    std::function<void(Chunks&)> change;
    std::string told;
    bool local = false;
  };
  const std::vector<Case> cases = {
      {"a note's key", [](Chunks& c) {
         // The first drum of bar 3, with its end.
         int key = -1;
         for (MidiEvent& ev : c.tracks[2]) {
           const bool on = (uint8_t(ev.bytes[0]) & 0xF0) == 0x90 && ev.bytes[2] != 0;
           if (key < 0 && on && ev.tick == uint32_t(c.division) * 8) {
             key = ev.bytes[1];
             ev.bytes[1] = char(key + 1);
           } else if (key >= 0 && !on && ev.bytes[1] == key && uint8_t(ev.bytes[0]) < 0xA0) {
             ev.bytes[1] = char(key + 1);
             break;
           }
         }
       },
       "warning: track 2, bar 3 beat 1: C1 is now C#1; the bar is converted as the file plays it\n", true},
      {"a tempo two beats per minute faster", [](Chunks& c) {
         for (MidiEvent& ev : c.tracks[0])
           if (ev.bytes.substr(0, 2) == "\xFF\x51" && ev.tick == 0) ev.bytes = bytes({0xFF, 0x51, 3}) + be24(491803);
       },
       "warning: at bar 1 beat 1 the file has a tempo of 491803 microseconds a quarter note (TEMPO 122), which the old "
       "text does not have: converted as the file has it\n"},
      {"a track left out", [](Chunks& c) {
         c.tracks.erase(c.tracks.begin() + 2);
         c.ends.erase(c.ends.begin() + 2);
       },
       "warning: track 2 (channel 10) of the old text has no events in the file: it is left out\n"},
      {"a chunk on a channel of its own", [](Chunks& c) {
         c.tracks.push_back({{0, 0, bytes({0x93, 60, 100})}, {48, 0, bytes({0x83, 60, 0})}});
         c.ends.push_back(48);
       },
       "warning: chunk 5, channel 4, matches no track of the old text, which plays nothing on that channel: it is "
       "converted as a track of its own, after the old text's tracks\n"},
  };
  for (const Case& c : cases) {
    Chunks chunks = take_apart(saved);
    c.change(chunks);
    write_file(dir / "song.s", text);
    write_file(dir / "edit.mid", put_together(chunks));
    const ProcessResult r = run_peltrix(e.words, dir.path());
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    const std::string now = read_file(dir / "song.s");
    EXPECT_NE(now, text) << c.what;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("set by hand"), std::string::npos) << c.what << "\n" << r.err;
    // A changed note stays as local as without a sequencer.
    if (c.local) expect_local(text, now, {"2:2"});
  }
}

// The text is read whole before the output is opened: a text that cannot be
// read, or a file that cannot be matched, stops the run and leaves the text
// as it was, though it is also the output.
TEST(EditExport, AFailedMatchLeavesTheTextAsItWas) {
  ScratchDir dir;
  const std::string text = convert(example(), {"in.mid", "song.s"});
  const EditExport e = export_text(text);
  struct Case {
    const char* what;
    std::string text, midi;
    std::vector<std::string> words;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a text that does not read", [&] {
         std::string bad = text;
         return bad.insert(bad.find("song_1:\r\n") + 9, "\tgtp7\r\n");
       }(), e.midi, e.words, "peltrix: song.s: line 19: expected a label or a directive, found 'gtp7'"},
      {"no such text", "", e.midi, {"edit.mid", "song.s", "--edited=gone.s"}, "gone.s"},
      {"a file cut short", text, e.midi.substr(0, e.midi.size() - 3), e.words, "edit.mid"},
      // Matched, but the converter stops: the output was never opened.
      {"a note never released", text, [&] {
         Chunks c = take_apart(e.midi);
         std::erase_if(c.tracks[1], [](const MidiEvent& ev) { return (uint8_t(ev.bytes[0]) & 0xF0) == 0x80; });
         return put_together(c);
       }(), e.words, "is never released"},
  };
  for (const Case& c : cases) {
    if (!c.text.empty()) write_file(dir / "song.s", c.text);
    write_file(dir / "edit.mid", c.midi);
    const ProcessResult r = run_peltrix(c.words, dir.path());
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
    if (!c.text.empty()) {
      EXPECT_EQ(read_file(dir / "song.s"), c.text) << c.what;
    }
  }
  const ProcessResult bare = run_peltrix({"edit.mid", "song.s", "--edited="}, dir.path());
  EXPECT_EQ(bare.status, 1);
}

// What --edited tells names the edit itself, the options first where they
// are not the export's, a hand-set line it cannot keep, and nothing for line
// ends; a file that is no export of the text is refused and the text kept.
TEST(EditExport, EditedNamesTheEditAndRefusesAnotherSong) {
  ScratchDir dir;
  const std::string text = convert(example(), {"in.mid", "song.s"});
  const EditExport e = export_text(text);
  ASSERT_TRUE(e.same);
  // The first note of track 1: its note-on and note-off.
  const auto first_note = [](Chunks& c, size_t& on, size_t& off) {
    std::vector<MidiEvent>& t = c.tracks[1];
    on = 0;
    while ((uint8_t(t[on].bytes[0]) & 0xF0) != 0x90 || t[on].bytes[2] == 0) ++on;
    off = on + 1;
    while (t[off].bytes[1] != t[on].bytes[1] || ((uint8_t(t[off].bytes[0]) & 0xF0) == 0x90 && t[off].bytes[2] != 0)) ++off;
  };
  const auto edited = [&](const std::function<void(Chunks&)>& change) {
    Chunks c = take_apart(e.midi);
    change(c);
    return put_together(c);
  };
  std::vector<std::string> with_x = e.words;
  with_x.push_back("-X");
  std::string lf_text = text;
  for (size_t at; (at = lf_text.find("\r\n")) != std::string::npos;) lf_text.erase(at, 1);
  std::string keysh = text;
  keysh.replace(keysh.find("song_key+0"), 10, "song_key+2");
  std::string tempo_by_hand = text;
  const size_t track_2 = tempo_by_hand.find("song_2:\r\n");
  ASSERT_NE(track_2, std::string::npos);
  tempo_by_hand.insert(tempo_by_hand.find("\r\n", tempo_by_hand.find("KEYSH", track_2)) + 2,
                       "\t.byte\tTEMPO , 100*song_tbs/2\r\n");
  std::string division = e.midi;
  division[12] = 0x7F, division[13] = char(0xFF);
  const std::string other = convert(every_command_song(), {"in.mid", "song.s", "-L", "song"});
  // The last bar taken off every track, each track ending where it now ends.
  const std::string last_bar_gone = edited([](Chunks& c) {
    const int64_t cut = 6 * 4 * int64_t{c.division};
    for (size_t i = 1; i < c.tracks.size(); ++i)
      std::erase_if(c.tracks[i], [cut](const MidiEvent& ev) {
        const bool off = (uint8_t(ev.bytes[0]) & 0xF0) == 0x80 || ((uint8_t(ev.bytes[0]) & 0xF0) == 0x90 && ev.bytes[2] == 0);
        return event_channel(ev) >= 0 && (ev.tick > cut || (ev.tick == cut && !off));
      });
    for (int64_t& end : c.ends) end = std::min(end, cut);
  });
  // The last bar taken off track 1 alone, its end kept.
  const std::string track_bar_gone = edited([](Chunks& c) {
    const int64_t cut = 6 * 4 * int64_t{c.division};
    std::erase_if(c.tracks[1], [cut](const MidiEvent& ev) { return event_channel(ev) >= 0 && ev.tick >= cut; });
  });
  // The tempo map saved inside track 1's chunk.
  const std::string tempo_in_track = edited([](Chunks& c) {
    c.tracks[1].insert(c.tracks[1].end(), c.tracks[0].begin(), c.tracks[0].end());
    std::stable_sort(c.tracks[1].begin(), c.tracks[1].end(), [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    c.ends[1] = std::max(c.ends[0], c.ends[1]);
    c.tracks.erase(c.tracks.begin());
    c.ends.erase(c.ends.begin());
  });
  // Two tracks on one channel, each with its settings, saved with each
  // chunk's controllers in a chunk of their own.
  Score one, two;
  for (Score* t : {&one, &two}) t->program(0, 0).ctrl(0, 7, 100).ctrl(0, 10, 64);
  for (uint32_t i = 0; i < 8; ++i) one.note(i * Q, 60, Q / 2), two.note(i * Q + Q / 2, 67, Q / 2);
  const std::string shared_text = convert(smf(1, Q, {Score().tempo(0, 500000).track(0), one.track(8 * Q), two.track(8 * Q)}),
                                          {"in.mid", "song.s"});
  const EditExport shared = export_text(shared_text);

  struct Case {
    const char* what;
    std::string text, midi;
    std::vector<std::string> words;
    int status;
    std::vector<std::string> told;  // in this order
    bool untouched = false;
    std::string gone = "";  // a line the new text no longer has
  };
  const std::vector<Case> cases = {
      {"a note moved half a beat later", text, edited([&](Chunks& c) {
         size_t on, off;
         first_note(c, on, off);
         c.tracks[1][on].tick += c.division / 2;
         c.tracks[1][off].tick += c.division / 2;
         std::stable_sort(c.tracks[1].begin(), c.tracks[1].end(), [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
       }), e.words, 0, {"warning: track 1, bar 1 beat 1: C3 moved from bar 1 beat 1 to bar 1 beat 1 (clock 12 of the beat);"}},
      {"a note removed", text, edited([&](Chunks& c) {
         size_t on, off;
         first_note(c, on, off);
         c.tracks[1].erase(c.tracks[1].begin() + static_cast<std::ptrdiff_t>(off));
         c.tracks[1].erase(c.tracks[1].begin() + static_cast<std::ptrdiff_t>(on));
       }), e.words, 0, {"warning: track 1, bar 1 beat 1: C3 removed;"}},
      {"a velocity", text, edited([&](Chunks& c) {
         size_t on, off;
         first_note(c, on, off);
         c.tracks[1][on].bytes[2] = 60;
       }), e.words, 0, {"C3's velocity is now 60, was 100;"}},
      {"options not the export's, and a note changed", text, edited([&](Chunks& c) {
         size_t on, off;
         first_note(c, on, off);
         c.tracks[1][on].bytes[2] = 60;
       }), with_x, 0, {"warning: the options are not those the old text was made with: this run gives -X;",
                       "C3's velocity is now 60, was 100;"}},
      {"a hand-set key shift", keysh, e.midi, e.words, 0,
       {"of the old text, '.byte KEYSH , song_key+2', was set by hand and no MIDI file carries it"}},
      {"a tempo set by hand in track 2", tempo_by_hand, export_text(tempo_by_hand).midi, e.words, 0,
       {"of the old text, '.byte TEMPO , 100*song_tbs/2', was set by hand and no MIDI file carries it"}},
      {"line ends of LF", lf_text, e.midi, e.words, 0, {}},
      {"another song's text", other, e.midi, e.words, 2,
       {"is not an export of song.s:", "convert without --edited"}, true},
      {"a division of 32767", text, division, e.words, 2, {"no common multiple a MIDI file holds"}, true},
      {"the last bar gone from every track", text, last_bar_gone, e.words, 0,
       {"warning: the song now ends at bar 7 beat 1, 1 bar earlier than the old text's end at bar 8 beat 1"}, false,
       "N92   , Cn3 "},
      {"the last bar gone from track 1", text, track_bar_gone, e.words, 0,
       {"C3 removed;", "track 1 now plays nothing after bar 6 beat 4"}},
      {"the tempo map inside track 1", text, tempo_in_track, e.words, 0, {}},
      {"two tracks on a channel, their controllers saved apart", shared_text,
       resave(shared.midi, Save::kControllersApart), shared.words, 0, {}},
  };
  for (const Case& c : cases) {
    write_file(dir / "song.s", c.text);
    write_file(dir / "edit.mid", c.midi);
    const ProcessResult r = run_peltrix(c.words, dir.path());
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    size_t at = 0;
    for (const std::string& t : c.told) {
      at = r.err.find(t, at);
      EXPECT_NE(at, std::string::npos) << c.what << ": " << t << "\n" << r.err;
    }
    if (c.told.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    }
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << c.what << "\n" << r.err;
    if (c.untouched) {
      EXPECT_EQ(read_file(dir / "song.s"), c.text) << c.what;
    }
    if (!c.gone.empty()) {
      EXPECT_EQ(read_file(dir / "song.s").find(c.gone), std::string::npos) << c.what;
    }
  }
}

TEST(EditExport, CommandLineWritesTheFileAndPrintsTheCommand) {
  ScratchDir dir;
  const std::string text = convert(every_command_song(), {"in.mid", "my song.s", "-X", "-Lmy"});
  write_file(dir.path() + "/my song.s", text);
  const ProcessResult r = run_render({"my song.s", "--edit", "e.mid"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "peltrix e.mid \"my song.s\" -L my -X \"--edited=my song.s\"\n");
  const ProcessResult again = run_process({"sh", "-c", PELTRIX_BINARY + r.out.substr(7)}, dir.path());
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(read_file(dir.path() + "/my song.s"), text);

  const ProcessResult mixed = run_render({"my song.s", "--edit", "e.mid", "-o", "x.mid"}, dir.path());
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find("--edit writes the editable MIDI file alone"), std::string::npos);
}

// The library's conversion with the text the export came from gives what
// matching the file with the text gives, whether the file converts to the
// text as it stands (the shortcut that needs no matching) or not: for every
// kind of save, an edited note and another song. Without the text's bytes,
// the file is converted as it stands.
TEST(EditExport, TheLibraryMatchesWithTheTextItIsGiven) {
  for (const std::string& midi : {example(), every_command_song()}) {
    const std::string text = convert(midi, {"in.mid", "song.s"});
    const EditExport e = export_text(text);
    ASSERT_TRUE(e.same);
    std::vector<std::pair<std::string, std::string>> files;  // what, the file
    for (Save save : kEverySave) files.push_back({save_name(save), resave(e.midi, save)});
    files.push_back({"a note edited", edit_note(e.midi, 1, 3, 2)});
    {
      // A note doubled in a save that puts the chunks in another order: the
      // text comes out the same, with a warning that names the chunk.
      Chunks c = take_apart(resave(e.midi, Save::kOtherOrder));
      for (std::vector<MidiEvent>& t : c.tracks) {
        const auto on = std::find_if(t.begin(), t.end(), [](const MidiEvent& m) { return (uint8_t(m.bytes[0]) & 0xF0) == 0x90; });
        if (on != t.end()) {
          t.insert(on, *on);
          break;
        }
      }
      files.push_back({"a note doubled", put_together(c)});
    }
    files.push_back({"another song", blocks_song()});
    for (const auto& [what, file] : files) {
      Settings settings;
      ASSERT_EQ(settings_from_words(e.words, settings).status, 0);
      settings.extensions.edited_text = text;
      Converter c;
      StringSink out;
      const Outcome o = c.convert(file.data(), file.size(), settings, out);

      // The same by hand: matched, converted without --edited, told.
      Settings plain = settings;
      plain.extensions.edited_text.reset();
      std::string expected, told;
      int status = 2;
      try {
        const render::EditedMatch m = render::match_edited(file, text, "song.s");
        StringSink back;
        const Outcome b = c.convert(m.midi.data(), m.midi.size(), plain, back);
        status = b.status;
        told = b.diagnostics;
        for (const std::string& note : render::edited_notes(m, text, back.text))
          told += warning_line(settings.names.fn1, note);
        expected = back.text;
      } catch (const Error&) {
      }
      EXPECT_EQ(o.status, status) << what;
      EXPECT_EQ(out.text, o.status == 0 ? expected : "") << what;
      if (status == 0) {
        EXPECT_EQ(o.diagnostics, told) << what;
      }
      if (what == "another song") {
        EXPECT_NE(o.diagnostics.find("it cannot be matched with song.s"), std::string::npos);
      }

      StringSink as_it_stands, plain_out;
      const Outcome p = c.convert(file.data(), file.size(), plain, as_it_stands);
      plain.extensions.edited.clear();
      const Outcome q = c.convert(file.data(), file.size(), plain, plain_out);
      EXPECT_EQ(std::tie(p.status, p.diagnostics, as_it_stands.text), std::tie(q.status, q.diagnostics, plain_out.text))
          << what;
    }
  }
}

}  // namespace
}  // namespace peltrix::test
