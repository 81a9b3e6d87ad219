// The frame of the output file: symbol definitions before the first track and
// the song header after the last. Option values print as unsigned 32-bit
// numbers, so -1 reads 4294967295.
#include "asm/song_writer.h"

namespace peltrix {

namespace {

void put_equ(SongWriter& w, const char* suffix, int32_t value) {
  w.out.str("\t.equ\t").str(w.lbl).str(suffix).u(static_cast<uint32_t>(value)).nl();
}

}  // namespace

void put_symbols(SongWriter& w) {
  TextOut& o = w.out;
  const Options& opt = w.opt;
  o.str("\t.include \"SeqMacro.s\"\n\n");
  o.str("\t.equ\t").str(w.lbl).str("_grp, voicegroup").u(static_cast<uint32_t>(opt.grp), 3).nl();
  put_equ(w, "_pri, ", opt.pri);
  if (opt.rev < 0) {
    o.str("\t.equ\t").str(w.lbl).str("_rev, 0\n");
  } else {
    put_equ(w, "_rev, reverb_set+", opt.rev);
  }
  put_equ(w, "_mvl, ", opt.mvl);
  put_equ(w, "_key, ", opt.key);
  put_equ(w, "_tbs, ", opt.tbs);
  put_equ(w, "_exg, ", opt.exg);
  put_equ(w, "_cmp, ", opt.cmp);
  o.str("\n\t.section .rodata\n");
  o.str("\t.global\t").str(w.lbl).nl();
  o.str("\t.align\t2\n");
}

void put_song(SongWriter& w, int32_t track_no, int32_t blk_count) {
  TextOut& o = w.out;
  const uint32_t tracks = static_cast<uint32_t>(track_no - 1);
  const uint32_t blocks = w.opt.blk == 1 ? static_cast<uint32_t>(blk_count) : 0;
  o.str("\n@******************************************************@\n");
  o.str("\t.align\t2\n");
  o.str("\n").str(w.lbl).str(":\n");
  o.str("\t.byte\t").u(tracks).str("\t@ NumTrks\n");
  o.str("\t.byte\t").u(blocks).str("\t@ NumBlks\n");
  o.str("\t.byte\t").str(w.lbl).str("_pri\t@ Priority\n");
  o.str("\t.byte\t").str(w.lbl).str("_rev\t@ Reverb.\n");
  o.str("\n");
  o.str("\t.word\t").str(w.lbl).str("_grp\n");
  o.str("\n");
  for (uint32_t t = 1; t <= tracks; ++t) o.str("\t.word\t").str(w.lbl).chr('_').u(t).nl();
  for (uint32_t b = 1; b <= blocks; ++b) {
    o.nl();
    for (uint32_t t = 1; t <= tracks; ++t) o.str("\t.word\t").str(w.lbl).chr('_').u(t).str("_B").u(b).nl();
  }
  o.str("\n\t.end\n");
}

}  // namespace peltrix
