// The conversion loop. The conductor list is read once from the first track
// chunk; tempo reaches the first output track only.
#include "core/convert_tracks.h"

#include "events/passes.h"
#include "midi/conductor.h"

namespace peltrix {

void convert_tracks(MidiInput& in, Buffers& buf, SongWriter& w, Conversion& conv, std::string& console) {
  const Options& opt = w.opt;
  in.next_chunk_pos = in.first_chunk_pos;
  next_track(in);
  // The conductor list comes from the first chunk alone; the position then goes back to that chunk
  // so the loop decodes it again for its notes.
  read_conductor(in, buf.sbuf1, kConductorCapacity, opt.tbs, conv.blk_count);
  in.next_chunk_pos = in.first_chunk_pos;
  conv.track_no = 1;

  for (int t = 1; t <= in.num_tracks; ++t) {
    next_track(in);
    decode_track(in, *buf.channels);
    for (int ch = 0; ch < 16; ++ch) {
      conv.channel = static_cast<uint8_t>(ch);
      ChannelResult keys;
      read_channel(*buf.channels, conv.channel, in.name, buf.lbuf1, kWorkCapacity, keys);
      // A key_min of 255 marks a channel with no note, which uses no track number.
      if (keys.key_min == 255) continue;  // no note: no output track
      merge_lists(buf.lbuf1, buf.sbuf1, buf.lbuf2, kWorkCapacity);
      // Tempo is dropped only after track 1 has merged it, so later tracks merge the list without
      // tempo.
      if (conv.track_no == 1) drop_tempo(buf.sbuf1);
      console += "Track" + std::to_string(conv.track_no) + " = Midi-Ch." + std::to_string(ch + 1) + "\n";
      // Each pass reads one list and writes the other; fill_waits leaves lbuf2 filled, and
      // swap_lists brings it back to lbuf1.
      scale_events(buf.lbuf2, in.division, opt, in.name);
      insert_bars(buf.lbuf2, buf.lbuf1, kWorkCapacity, conv.track_no, opt.tbs);
      split_long_notes(buf.lbuf1, buf.lbuf2, kWorkCapacity);
      w.key_shift = insert_keysh(buf.lbuf2, buf.lbuf1, kWorkCapacity);
      fill_waits(buf.lbuf1, buf.lbuf2, kWorkCapacity);
      swap_lists(buf.lbuf1, buf.lbuf2);
      w.first_wait = make_deltas(buf.lbuf1);
      if (opt.cmp != 0) find_patterns(buf.lbuf1);
      w.track_no = conv.track_no;
      w.channel = conv.channel;
      put_track(w, buf.lbuf1);
      // After sixteen output tracks, later channels and chunks stay unread.
      if (++conv.track_no > 16) return;
    }
  }
}

}  // namespace peltrix
