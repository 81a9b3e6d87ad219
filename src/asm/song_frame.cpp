// The frame of the output file: symbol definitions before the first track and
// the song header after the last. Option values print as unsigned 32-bit
// numbers, so -1 reads 4294967295.
#include "asm/song_writer.h"

namespace peltrix {

namespace {

// "\t.equ\t<label><symbol>, " and what follows it.
TextOut& put_equ(SongWriter& w, std::string_view symbol) { return w.out.str("\t.equ\t").str(w.lbl).str(symbol).str(", "); }

// This overload writes the whole line, value and newline; the one above leaves the line open for
// its caller to finish, as the voice group and reverb lines do.
void put_equ(SongWriter& w, std::string_view symbol, int32_t value) { put_equ(w, symbol).u(static_cast<uint32_t>(value)).nl(); }

}  // namespace

void put_symbols(SongWriter& w) {
  TextOut& o = w.out;
  const Options& opt = w.opt;
  o.str("\t.include \"SeqMacro.s\"\n\n");
  // The group number pads to three digits, so -G 5 writes the voice group name followed by 005.
  put_equ(w, kGroupSymbol).str(kVoiceGroupName).u(static_cast<uint32_t>(opt.grp), 3).nl();
  put_equ(w, kPrioritySymbol, opt.pri);
  // A negative reverb writes a literal 0; -R 40 instead writes the reverb name followed by +40.
  if (opt.rev < 0) {
    put_equ(w, kReverbSymbol).str("0\n");
  } else {
    put_equ(w, kReverbSymbol).str(kReverbName).chr('+').u(static_cast<uint32_t>(opt.rev)).nl();
  }
  put_equ(w, kVolumeSymbol, opt.mvl);
  put_equ(w, kKeySymbol, opt.key);
  put_equ(w, kClockSymbol, opt.tbs);
  put_equ(w, kGateSymbol, opt.exg);
  put_equ(w, kCompressSymbol, opt.cmp);
  // The ends symbol appears only with kept note ends, so other runs keep the classic list of
  // symbols.
  if (w.keep_ends) put_equ(w, kEndsSymbol, 1);
  o.str("\n\t.section .rodata\n");
  o.str("\t.global\t").str(w.lbl).nl();
  o.str("\t.align\t2\n");
}

void put_song(SongWriter& w, int32_t track_no, int32_t blk_count) {
  TextOut& o = w.out;
  // track_no is one past the last track written: 5 gives 4 tracks and the track labels 1 to 4.
  const uint32_t tracks = static_cast<uint32_t>(track_no - 1);
  // Without -B the count is 0, and the block table loop below writes nothing.
  const uint32_t blocks = w.opt.blk == 1 ? static_cast<uint32_t>(blk_count) : 0;
  o.str("\n@******************************************************@\n");
  o.str("\t.align\t2\n");
  o.str("\n").str(w.lbl).str(":\n");
  o.str("\t.byte\t").u(tracks).str("\t@ NumTrks\n");
  o.str("\t.byte\t").u(blocks).str("\t@ ").str(kBlockCountComment).nl();
  o.str("\t.byte\t").str(w.lbl).str(kPrioritySymbol).str("\t@ Priority\n");
  o.str("\t.byte\t").str(w.lbl).str(kReverbSymbol).str("\t@ Reverb.\n");
  o.str("\n");
  o.str("\t.word\t").str(w.lbl).str(kGroupSymbol).nl();
  o.str("\n");
  for (uint32_t t = 1; t <= tracks; ++t) put_label(o.str("\t.word\t"), w.lbl, t, LabelKind::kTrack).nl();
  // One group per block, one word per track in each: 2 blocks of 3 tracks give two groups of 3
  // words, each after a blank line.
  for (uint32_t b = 1; b <= blocks; ++b) {
    o.nl();
    for (uint32_t t = 1; t <= tracks; ++t) put_label(o.str("\t.word\t"), w.lbl, t, LabelKind::kBlock, b).nl();
  }
  o.str("\n\t.end\n");
}

}  // namespace peltrix
