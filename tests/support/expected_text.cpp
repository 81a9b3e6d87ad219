/*
 * Builds the expected converter output piece by piece as strings with "\n" line ends. Each
 * function takes the label `l` that every symbol, track and block name is prefixed with, and
 * returns one self-contained piece. Callers concatenate the pieces in file order: symbols, then
 * tracks, then the header.
 */
#include "support/expected_text.h"

namespace peltrix::test {

std::string symbols(const Symbols& s) {
  const std::string& l = s.lbl;
  // The _key equate is always 0. _tbs, _exg and _cmp are written from the ints, and the rest
  // verbatim, so grp "000" gives "voicegroup000".
  return "\t.include \"SeqMacro.s\"\n\n"
         "\t.equ\t" + l + "_grp, voicegroup" + s.grp + "\n"
         "\t.equ\t" + l + "_pri, " + s.pri + "\n"
         "\t.equ\t" + l + "_rev, " + s.rev + "\n"
         "\t.equ\t" + l + "_mvl, " + s.mvl + "\n"
         "\t.equ\t" + l + "_key, 0\n"
         "\t.equ\t" + l + "_tbs, " + std::to_string(s.tbs) + "\n"
         "\t.equ\t" + l + "_exg, " + std::to_string(s.exg) + "\n"
         "\t.equ\t" + l + "_cmp, " + std::to_string(s.cmp) + "\n"
         "\n\t.section .rodata\n"
         "\t.global\t" + l + "\n"
         "\t.align\t2\n";
}

std::string song_header(const std::string& l, int tracks, int blocks) {
  // The separator is "@", 54 stars and "@", followed by the song label line.
  std::string s = "\n@" + std::string(54, '*') + "@\n\t.align\t2\n\n" + l + ":\n";
  s += "\t.byte\t" + std::to_string(tracks) + "\t@ NumTrks\n";
  s += "\t.byte\t" + std::to_string(blocks) + "\t@ NumBlks\n";
  s += "\t.byte\t" + l + "_pri\t@ Priority\n";
  s += "\t.byte\t" + l + "_rev\t@ Reverb.\n\n";
  s += "\t.word\t" + l + "_grp\n\n";
  // Track words name l_1 to l_<tracks>. Each block adds a blank line and one word per track, e.g.
  // 2 tracks and 1 block give song_1, song_2, then song_1_B1, song_2_B1; 0 blocks give the track
  // words alone.
  for (int t = 1; t <= tracks; ++t) s += "\t.word\t" + l + "_" + std::to_string(t) + "\n";
  for (int b = 1; b <= blocks; ++b) {
    s += "\n";
    for (int t = 1; t <= tracks; ++t) s += "\t.word\t" + l + "_" + std::to_string(t) + "_B" + std::to_string(b) + "\n";
  }
  return s + "\n\t.end\n";
}

std::string track_head(const std::string& l, int track, int channel1, bool initial_vol) {
  std::string s = "\n@**************** Track " + std::to_string(track) + " (Midi-Chn." + std::to_string(channel1) +
                  ") ****************@\n\n" + l + "_" + std::to_string(track) + ":\n";
  // The volume line has two tabs after .byte, the running-status form; the key-shift line has one.
  if (initial_vol) s += "\t.byte\t\tVOL   , 127*" + l + "_mvl/mxv\n";
  return s + "\t.byte\tKEYSH , " + l + "_key+0\n";
}

// `n` is pasted as given, so the three digits are the caller's to supply.
std::string bar_comment(const char* n) { return std::string("@ ") + n + "   ----------------------------------------\n"; }

}  // namespace peltrix::test
