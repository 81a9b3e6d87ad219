// The reader and the player in-process, on song texts written here: what
// each command plays as MIDI, hand-spaced lines, loops, and every refusal
// with its line number. No text may crash or hang them.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_writer.h"
#include "play/play.h"
#include "text/song.h"
#include "support/render_check.h"

namespace peltrix::test {
namespace {


// A song of one track (channel 1) whose body lies between the track label
// and FINE; `extra` goes before the header. The body starts on line 15.
std::string song(const std::string& body, const std::string& extra = "", const std::string& mvl = "127") {
  return "\t.include \"SeqMacro.s\"\n\n"
         "\t.equ\tsong_mvl, " + mvl + "\n\t.equ\tsong_key, 0\n\t.equ\tsong_tbs, 1\n\n"
         "\t.section .rodata\n\t.global\tsong\n\t.align\t2\n\n"
         "@**************** Track 1 (Midi-Chn.1) ****************@\n\n"
         "song_1:\n"
         "\t.byte\tKEYSH , song_key+0\n" +
         body + "\t.byte\tFINE\n" + extra +
         "\nsong:\n\t.byte\t1\t@ NumTrks\n\t.byte\t0\n\t.byte\t0\n\t.byte\t0\n\t.word\tsong_grp\n\t.word\tsong_1\n\t.end\n";
}

// The MIDI file as one line per event: "track tick bytes" (hex), meta events
// by their type only.
std::vector<std::string> events(const std::string& m) {
  // Skips the 14-byte MThd chunk (4-byte tag, 4-byte length, 6 bytes of data). Each later chunk is
  // numbered from 0 as a track, so the tempo track is 0 and the song's channel-1 track is 1.
  std::vector<std::string> out;
  size_t p = 14;
  int track = 0;
  // Reads a variable-length quantity, 7 bits per byte, most significant first, while the top bit
  // is set; 0x81 0x00 gives 128. It also stops at the end of the string.
  auto vlq = [&] {
    uint32_t v = 0;
    while (p < m.size()) {
      const uint8_t b = static_cast<uint8_t>(m[p++]);
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    return v;
  };
  while (p + 8 <= m.size()) {
    // The chunk length is a 4-byte big-endian field after the 4-byte tag. `end` bounds this
    // chunk's events, and p is set to it afterwards, whatever the events read.
    const size_t len = (static_cast<uint8_t>(m[p + 4]) << 24) | (static_cast<uint8_t>(m[p + 5]) << 16) |
                       (static_cast<uint8_t>(m[p + 6]) << 8) | static_cast<uint8_t>(m[p + 7]);
    const size_t end = p + 8 + len;
    p += 8;
    // Deltas are summed, so each line shows the absolute tick within its track.
    uint64_t tick = 0;
    while (p < end) {
      tick += vlq();
      const uint8_t status = static_cast<uint8_t>(m[p++]);
      char buf[64];
      // A meta event is FF, a type byte, a length and that many data bytes. The data is printed
      // after the type, so a tempo of 400,000 microseconds appears as "FF51 06 1A 80".
      if (status == 0xFF) {
        const int type = static_cast<uint8_t>(m[p++]);
        const uint32_t n = vlq();
        std::string data;
        for (uint32_t i = 0; i < n; ++i) {
          std::snprintf(buf, sizeof buf, " %02X", static_cast<uint8_t>(m[p + i]));
          data += buf;
        }
        p += n;
        if (type == 3) continue;  // track names
        std::snprintf(buf, sizeof buf, "%d %llu FF%02X", track, static_cast<unsigned long long>(tick), type);
        out.push_back(buf + data);
        continue;
      }
      // Each event is read with its own status byte. Program change (Cx) and channel pressure (Dx)
      // carry one data byte; the other channel messages carry two.
      const int n = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      std::string s = std::to_string(track) + " " + std::to_string(tick);
      std::snprintf(buf, sizeof buf, " %02X", status);
      s += buf;
      for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", static_cast<uint8_t>(m[p++]));
        s += buf;
      }
      out.push_back(s);
    }
    p = end;
    ++track;
  }
  return out;
}

// Reads and plays the whole text in-process and turns what the sink collected into event lines. A
// refused text throws Error out of read_song or play_song, and refusal catches it.
std::vector<std::string> play(const std::string& text, int loops = 0) {
  render::Song s;
  render::read_song(text, s);
  render::Performance perf;
  StringSink sink;
  render::play_song(s, render::PlayOptions{loops, true}, perf, &sink);
  return events(sink.text);
}

// Runs `text` expecting a refusal; gives "LINE: message".
std::string refusal(const std::string& text, int loops = 0) {
  // Only Error is caught, so any other exception fails the test instead of becoming a row result.
  try {
    play(text, loops);
  } catch (const Error& e) {
    return std::to_string(e.line) + ": " + e.what;
  }
  return "(played)";
}

// N24 with gtp2 sounds for 26 clocks from tick 0. After W24, the bare N12 repeats key 72 and
// velocity 100 for 12 clocks, so it ends at 36, which is also where the track ends.
TEST(RenderPlay, CommandsAndTheirMidiCounterparts) {
  const std::string body =
      "\t.byte\tTEMPO , 150*song_tbs/2\n"      // 400,000 microseconds
      "\t.byte\t\tVOICE , 7\n"
      "\t.byte\t\tVOL   , 100*song_mvl/mxv\n"  // 100 * 100 / 127
      "\t.byte\t\tPAN   , c_v-10\n"
      "\t.byte\t\tBEND  , c_v+5\n"
      "\t.byte\t\tBENDR , 12\n"
      "\t.byte\t\tMOD   , 30\n"
      "\t.byte\t\tLFOS  , 4\n"
      "\t.byte\t\tMODT  , 1\n"
      "\t.byte\t\tTUNE  , c_v+3\n"
      "\t.byte\t\tLFODL , 9\n"
      "\t.byte\t\tXCMD  , xATTA , 20\n"
      "\t.byte\t\t        xRELE , 5\n"
      "\t.byte\tPRIO  , 5\n"
      "\t.byte\tMEMACC, mem_beq, 0x10, 3\n"
      "\t .word\tsong_1_L9\n"
      "\t.byte\tMEMACC, mem_set, 0x1F, 3\n"
      "\t.byte\tKEYSH , song_key+12\n"
      "\t.byte\t\tN24   , Cn3 , v100 , gtp2\n"
      "\t.byte\tW24\n"
      "\t.byte\t\tN12   \n"  // key and velocity as before, no gate remainder
      "\t.byte\tW12\n";
  // Track 0 holds only the tempo and its end. On track 1 (channel 1, low nibble 0), VOL gives
  // 100*100/127 = 78 (4E). PAN c_v-10 gives 54 (36), so c_v is 64, and BEND puts 64+5 = 69 (45) in
  // the high byte. BENDR is sent as RPN 0 followed by data entry 12. Each XCMD pair becomes CC 30
  // and then CC 29. The MEMACC lines give no event, and KEYSH +12 lifts Cn3 (60) to 72 (48).
  const std::vector<std::string> want = {
      "0 0 FF51 06 1A 80",
      "0 0 FF2F",
      "1 0 C0 07",
      "1 0 B0 07 4E",
      "1 0 B0 0A 36",
      "1 0 E0 00 45",
      "1 0 B0 65 00",
      "1 0 B0 64 00",
      "1 0 B0 06 0C",
      "1 0 B0 01 1E",
      "1 0 B0 15 04",
      "1 0 B0 16 01",
      "1 0 B0 18 43",
      "1 0 B0 1A 09",
      "1 0 B0 1E 04",
      "1 0 B0 1D 14",
      "1 0 B0 1E 07",
      "1 0 B0 1D 05",
      "1 0 B0 21 05",
      "1 0 90 48 64",
      "1 24 90 48 64",  // the first note (26 clocks) still sounds: both keep their own note-off
      "1 26 80 48 00",
      "1 36 80 48 00",
      "1 36 FF2F",
  };
  // The third argument sets song_mvl to 100, which is why VOL 100 comes out as 78.
  EXPECT_EQ(play(song(body, "", "100")), want);
}

// Labels before a directive, '@' comments, CRLF endings, spaces in place of tabs and a key on a
// line of its own must give the same events as the converter's layout. The bare Dn3 line repeats
// N24 with velocity 100.
TEST(RenderPlay, HandSpacedLinesReadAsWritten) {
  const std::string canonical =
      "\t.byte\t\tVOICE , 7\n\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n\t.byte\t\t        Dn3 \n\t.byte\tW24\n";
  const std::string hand =
      "lbl_a: lbl_b: .byte VOICE,7   @ a comment\r\n"
      ".byte\tN24,Cn3,v100\n"
      "\t.byte W24\n"
      "\t\t.byte Dn3\n"
      " .byte  W24  \n";
  EXPECT_EQ(play(song(hand)), play(song(canonical)));
}

TEST(RenderPlay, LoopsTakeEachGotoNTimes) {
  const std::string body =
      "\t.byte\t\tN12   , Cn3 , v100\n\t.byte\tW24\n"
      "song_1_LOOP:\n"
      "\t.byte\t\tN12   , Dn3 , v100\n\t.byte\tW24\n"
      "\t.byte\tGOTO\n\t .word\tsong_1_LOOP\n"
      "\t.byte\t\tN12   , En3 , v100\n\t.byte\tW24\n";
  // Keeps only the keys of note-ons on channel 1 (status 90), in the order they are played.
  auto notes = [](const std::vector<std::string>& ev) {
    std::string keys;
    for (const std::string& e : ev)
      if (e.find(" 90 ") != std::string::npos) keys += e.substr(e.find(" 90 ") + 4, 2) + " ";
    return keys;
  };
  // 3C, 3E and 40 are Cn3, Dn3 and En3. With loops 0 the GOTO is passed over. With 2 it is taken
  // twice, so the loop's Dn3 plays three times.
  EXPECT_EQ(notes(play(song(body))), "3C 3E 40 ");
  EXPECT_EQ(notes(play(song(body), 2)), "3C 3E 3E 3E 40 ");
  // A jump to itself with no wait between: taken 1000 times, then passed
  // over; the loop after it is taken 1000 times as well.
  std::string many = "3C ";
  for (int i = 0; i < 1001; ++i) many += "3E ";
  // The self-jump adds no notes. The loop in `body` then plays Dn3 once on the way in and 1000
  // more times, 1001 in all.
  EXPECT_EQ(notes(play(song("song_1_X:\n\t.byte\tGOTO\n\t .word\tsong_1_X\n" + body), 1000)), many + "40 ");
}

// Each row gives the "LINE: message" that refusal must return, or "(played)" where the text must
// play without an error.
TEST(RenderPlay, Refusals) {
  struct Row {
    const char* what;
    std::string text;
    int loops;
    std::string want;
  };
  const std::string note = "\t.byte\t\tN24   , Cn3 , v100\n";
  const Row rows[] = {
      {"unknown command", song("\t.byte\tJUMP\n"), 0, "15: 'JUMP' is not a command (track 1)"},
      {"a wait the driver lacks", song("\t.byte\tW25\n"), 0, "15: W25 is not a wait the driver has"},
      {"a wait past the table after a note", song(note + "\t.byte\tW99\n"), 0, "16: W99 is not a wait the driver has"},
      {"a length the driver lacks", song("\t.byte\t\tN25   , Cn3 , v100\n"), 0,
       "15: N25 is not a note length the driver has"},
      {"a note with no key before it", song("\t.byte\t\tN24   \n"), 0,
       "15: the note has no key and no key was written before it"},
      {"a running-status line with nothing to repeat", song("\t.byte\t\t        Cn3 \n"), 0,
       "15: 'Cn3' is not a command (track 1)"},
      {"operands out of order", song("\t.byte\t\tN24   , v100 , Cn3\n"), 0, "15: note name 'Cn3' out of place"},
      {"velocity above 127", song("\t.byte\t\tN24   , Cn3 , v128\n"), 0, "15: velocity 128 is above 127"},
      {"no such note", song("\t.byte\t\tN24   , An8 , v100\n"), 0,
       "15: expected a note name, a velocity or a gate time, found 'An8'"},
      {"key shift past the top", song("\t.byte\tKEYSH , song_key+12\n\t.byte\t\tN24   , Gn8 , v100\n"), 0,
       "16: the key shift puts the note at key 139, outside 0 to 127"},
      // The byte the assembler stores is played, whatever it holds.
      {"volume above what a MIDI message holds", song("\t.byte\t\tVOL   , 200\n"), 0, "(played)"},
      // Lines are kept as steps from the command before; a long gap is kept aside.
      {"a command far below the one before",
       song(note + std::string(300, '\n') + note + "\t.byte\tW25\n"), 0,
       "317: W25 is not a wait the driver has"},
      {"unknown symbol", song("\t.byte\t\tVOL   , 100*other_mvl/mxv\n"), 0, "15: unknown symbol 'other_mvl'"},
      {"division by zero", song("\t.byte\t\tVOL   , 100/(c_v-64)\n"), 0, "15: the operand '100/(c_v-64)' divides by zero"},
      {"symbol defined through itself", song("\t.byte\t\tVOL   , loop_a\n", "\t.equ\tloop_a, loop_a+1\n"), 0,
       "15: symbol 'loop_a' is defined through itself"},
      // Runs of signs and symbols through themselves must not run out of stack.
      {"a long run of signs", song("\t.byte\t\tVOL   , " + std::string(100001, '-') + "5\n"), 0, "(played)"},
      {"signs in a symbol defined through itself",
       song("\t.byte\t\tVOL   , loop_b\n", "\t.equ\tloop_b, 0" + std::string(2000, '-') + "loop_b\n"), 0,
       "15: symbol 'loop_b' is defined through itself"},
      {"brackets in a symbol defined through itself",
       song("\t.byte\t\tVOL   , loop_c\n", "\t.equ\tloop_c, " + std::string(40, '(') + "loop_c" + std::string(40, ')') + "\n"),
       0, "15: the operand '" + std::string(40, '(') + "' is nested too deeply"},
      {"a jump with no target", song("\t.byte\tGOTO\n" + note), 0,
       "15: the jump or call has no .word naming its target"},
      {"a jump to an unknown label, taken", song("\t.byte\tGOTO\n\t .word\tnowhere\n"), 1,
       "15: jump to an unknown label 'nowhere'"},
      {"a pattern call inside a pattern",
       song("\t.byte\tPATT\n\t .word\tsong_1_P\n", "song_1_P:\n\t.byte\tPATT\n\t .word\tsong_1_P\n\t.byte\tPEND\n"), 0,
       "19: a pattern call inside a pattern (patterns do not nest)"},
      {"a label defined twice", song("song_1:\n"), 0, "15: label 'song_1' is defined twice (first on line 13)"},
      {"a track without FINE",
       "\t.global\tsong\nsong_1:\n" + note + "song:\n\t.byte\t1\n\t.word\tg\n\t.word\tsong_1\n", 0,
       "5: '1' is not a command (track 1)"},
      {"no header", "\t.byte\tFINE\n", 0, "0: no .global names the song's header"},
      {"unknown directive", song("\t.hword\t3\n"), 0, "15: unknown directive '.hword'"},
      {"not a statement", song("N24 Cn3\n"), 0, "15: expected a label or a directive, found 'N24 Cn3'"},
      {"tbs out of range", song(note, "\t.equ\tsong_tbs, 3\n"), 0,
       "17: song_tbs is 3; the driver counts 24 or 48 clocks per quarter note (1 or 2)"},
      {"a track that plays too long",
       song("song_1_A:\n\t.byte\tW96\n\t.byte\tW96\n\t.byte\tGOTO\n\t .word\tsong_1_A\n"
            "\t.byte\tGOTO\n\t .word\tsong_1_A\n"), 1000, "(played)"},
  };
  // Every row shares one EXPECT, so SCOPED_TRACE names the row in any failure.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(refusal(row.text, row.loops), row.want);
  }
}

// Two tracks laid out as the converter writes them; `between` goes after
// the first track's FINE, `after` after the second's.
std::string two_tracks(const std::string& first, const std::string& second, const std::string& between = "",
                       const std::string& after = "", const std::string& order = "song_1\n\t.word\tsong_2") {
  // Unlike song(), this layout has no .include line, and the second track is labelled for channel
  // 3. `order` is the text after the header's first .word, so "song_2\n\t.word\tsong_1" lists the
  // tracks in reverse.
  return "\t.equ\tsong_mvl, 127\n\t.equ\tsong_key, 0\n\t.equ\tsong_tbs, 1\n\n"
         "\t.section .rodata\n\t.global\tsong\n\t.align\t2\n\n"
         "@**************** Track 1 (Midi-Chn.1) ****************@\n\nsong_1:\n" +
         first + "\t.byte\tFINE\n\n" + between +
         "@**************** Track 2 (Midi-Chn.3) ****************@\n\nsong_2:\n" + second +
         "\t.byte\tFINE\n" + after +
         "\nsong:\n\t.byte\t2\t@ NumTrks\n\t.byte\t0\n\t.byte\t0\n\t.byte\t0\n\t.word\tsong_grp\n\t.word\t" +
         order + "\n\t.end\n";
}

// A song in the converter's layout is played while it is read, into the
// file it gives read whole; any other is left to be read whole.
TEST(RenderPlay, TracksPlayedWhileRead) {
  const std::string first =
      "\t.byte\tTEMPO , 132*song_tbs/2\n\t.byte\t\tVOL   , 90*song_mvl/mxv\n"
      "song_1_P:\n\t.byte\t\tN24   , Cn3 , v100 , gtp1\n\t.byte\tW24\n\t.byte\tPEND\n"
      "song_1_L:\n\t.byte\tPATT\n\t .word\tsong_1_P\n\t.byte\t\tTIE   , En3 , v090\n\t.byte\tW48\n"
      "\t.byte\t\tEOT   \n\t.byte\tTEMPO , 90*song_tbs/2\n\t.byte\tGOTO\n\t .word\tsong_1_L\n";
  const std::string second =
      "\t.byte\tKEYSH , song_key+2\n\t.byte\t\tN12   , Gn2 , v070\n\t.byte\tW12\n"
      "song_2_P:\n\t.byte\t\tN12   , An2 , v070\n\t.byte\tW12\n\t.byte\tPEND\n"
      "\t.byte\tPATT\n\t .word\tsong_2_P\n";
  const std::string song_text = two_tracks(first, second);
  // For each loop count, playing the song while it is read must give what reading it whole gives.
  // An empty result here would mean the converter's layout was not recognised.
  for (int loops : {0, 2}) {
    SCOPED_TRACE(loops);
    const std::optional<std::string> as_read = render_as_read(song_text, loops);
    ASSERT_TRUE(as_read.has_value());
    EXPECT_TRUE(*as_read == render_whole(song_text, loops));
  }

  struct Row {
    const char* what;
    std::string text;
  };
  const std::string note = "\t.byte\t\tN24   , Cn3 , v100\n\t.byte\tW24\n";
  // Each row departs from the converter's layout in one way. Each must still read whole without
  // throwing, while render_as_read gives no value.
  const Row whole[] = {
      {"a tempo change after the first track", two_tracks(first, "\t.byte\tTEMPO , 100*song_tbs/2\n" + second)},
      {"tracks listed in another order", two_tracks(first, second, "", "", "song_2\n\t.word\tsong_1")},
      {"a symbol defined again after the first track",
       two_tracks(first, second, "", "\t.equ\tsong_mvl, 64\n")},
      {"the song named after the first track", two_tracks(first, second, "\t.global\tsong\n")},
      {"a call into the track before", two_tracks(first, "\t.byte\tPATT\n\t .word\tsong_1_P\n")},
      {"a call to a label not yet read",
       two_tracks(first, "\t.byte\tPATT\n\t .word\tsong_2_E\n", "", "song_2_E:\n" + note + "\t.byte\tPEND\n")},
      {"a command before the second track's label", two_tracks(first, second, "\t.byte\tW12\n")},
      {"a track the header does not list", two_tracks(first, second, "song_3:\n" + note + "\t.byte\tFINE\n")},
  };
  for (const Row& row : whole) {
    SCOPED_TRACE(row.what);
    EXPECT_NO_THROW(render_whole(row.text));
    EXPECT_FALSE(render_as_read(row.text).has_value());
  }
  // An error is left to the whole reading, which may meet another first.
  const std::string error = two_tracks(first + "\t.byte\tW25\n", second);
  EXPECT_THROW(render_whole(error), Error);
  // render_as_read gives no value here instead of throwing, so the refusal and its line come only
  // from the whole reading.
  EXPECT_FALSE(render_as_read(error).has_value());
}

// Every text cut short, at every byte, is either played or refused with a
// line number inside the text: never a crash or a hang.
TEST(RenderPlay, TruncatedTexts) {
  // The full text has a tempo, a volume, a tie, a pattern call and a GOTO back to the track's
  // start, so the cuts land inside each kind of line. With loops 2, it must play.
  const std::string full = song(
      "\t.byte\tTEMPO , 120*song_tbs/2\n\t.byte\t\tVOL   , 100*song_mvl/mxv\n"
      "\t.byte\t\tTIE   , Cn3 , v100\n\t.byte\tW96\n\t.byte\t\tEOT   \n"
      "\t.byte\tPATT\n\t .word\tsong_1_P\n\t.byte\tGOTO\n\t .word\tsong_1\n",
      "song_1_P:\n\t.byte\t\tN24   , Dn3 , v064 , gtp1\n\t.byte\tW24\n\t.byte\tPEND\n");
  ASSERT_EQ(refusal(full, 2), "(played)");
  // `lines` is the line on which the cut ends. It starts at 1 and counts the newlines before byte
  // n, because full[n] is counted only after the cut full.substr(0, n) has been tried.
  int lines = 1;
  for (size_t n = 0; n < full.size(); ++n) {
    const std::string cut = full.substr(0, n);
    try {
      play(cut, 2);
    } catch (const Error& e) {
      // A refusal may name any line up to that one, including 0, the line the no-header refusal
      // gives. A cut that plays passes as well.
      EXPECT_LE(e.line, lines) << "cut at " << n;
    }
    // Played while read, it is played alike, or left to be read whole.
    if (const std::optional<std::string> as_read = render_as_read(cut, 2)) {
      EXPECT_TRUE(*as_read == render_whole(cut, 2)) << "cut at " << n;
    }
    if (full[n] == '\n') ++lines;
  }
}

}  // namespace
}  // namespace peltrix::test
